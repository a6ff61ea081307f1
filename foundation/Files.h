// Files: one open file (a Windows handle and the path it was opened from) with
// locked reads and writes, and the library's static file and folder
// operations: listing, entry information, path texts, copying, moving,
// deleting and the space tests. QorFileExcept carries the file errors 700-714.
#pragma once

#include <deque>
#include <string>

#include "foundation/QorDateTime.h"
#include "foundation/QorExcept.h"
#include "foundation/QorUtils.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFind.h"

// Texts of codes 700..714; "%s" places take the arguments in order.
extern const char* const FileErrorTexts[15];

class QorFileExcept : public QorExceptBaseArg {
 public:
  QorFileExcept(int code, const StrVector& args);
  // The table text for 700..714, else null (the generic text of the code).
  const char* GetText() const override;
};

// The library's attribute bits.
enum FileAttrFlags { faFolder = 1, faHidden = 2, faReadOnly = 4, faSystem = 8 };

// One entry of a folder.
class QorFileInfo {
 public:
  QorFileInfo();
  QorFileInfo(const QorFileInfo& other);
  // Copies every field; orderTime keeps pointing at this entry's lastWrite.
  QorFileInfo& operator=(const QorFileInfo& other);

  std::string name;      // as the search reports it
  std::string fullPath;  // the listed folder (with its backslash) + name
  qorDate::QorDateTime lastWrite;
  qorDate::QorDateTime creation;
  qorDate::QorDateTime lastAccess;
  qoULonglong size;  // 0 for folders
  int attributes = 0;  // FileAttrFlags
  qorDate::QorDateTime& orderTime;
};

using FileInfoList = std::deque<QorFileInfo>;
using FileNameList = std::deque<std::string>;

class Files {
 public:
  Files();
  // Open (path, mode, createDirs); ask IsOpen for the outcome.
  Files(const char* path, const char* mode, bool createDirs);
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Every open refuses a symbolic link and an entry that is no plain file (ERROR_ACCESS_DENIED),
  // never waits on a pipe, and never writes to a file that has another name too (CreateFileA
  // with FILE_FLAG_OPEN_REPARSE_POINT).
  // Mode letters: r open-existing (read), R open-always (read), w create-new
  // (write), W create-always (write); '+' right after a letter gives read and
  // write; s shares for reading (s+ for reading and writing). With createDirs
  // and write access a missing folder is made (QorFileExcept 709/705 thrown).
  // Failure: closed, empty path, false.
  bool Open(const char* path, const char* mode, bool createDirs);
  // 'w': open or create for read and write, shared, never emptied; any other
  // letter: open existing for reading, shared for reading. The path is kept
  // even when the open fails; a path of WIN_PATH_MAX characters or more is refused
  // (false, ERROR_FILENAME_EXCED_RANGE, empty path).
  bool OpenSimple(const char* path, char mode);
  // True when nothing is open; false (still open) when the system refuses.
  bool Close();
  bool IsOpen() const;
  std::string GetFileName() const;
  // Low 32 bits of the size; 0 when closed, all ones when the system fails.
  unsigned GetSize() const;

  // Reads len bytes at offset under a byte-range lock; the count read, 0 on
  // any failure (a range locked elsewhere included).
  int Read(void* buf, int len, int offset);
  // Writes at the end under a byte-range lock; the offset written at, or -1
  // when the lock is refused or the write fails (a partial write is cut off).
  int Append(const void* buf, int len);
  // Write at the end, or at offset; the Windows error number of the first
  // failing step, 0 on success; throwOnError: QorExceptSys with the path.
  int Write(const void* buf, int len, int* written, bool throwOnError);
  int Write(const void* buf, int offset, int len, int* written, bool throwOnError);
  // Writes the file's data through to the disk; false when that fails.
  bool Flush();
  // Opens (mode "w+") a file of its own beside path, a WinUniqueName with suffix, held as written
  // until it is closed (WinCreateHeld); *name: the name it was made (or last tried) under. Failure
  // as Open.
  bool CreateHeld(const std::string& path, const char* suffix, bool createDirs, std::string* name);
  // Whether an entry stands at path that is no plain file (a link, even a dangling one, a
  // folder, a pipe, a device).
  static bool IsForeignEntry(const std::string& path);

  // Listing (depth first: a folder's matches, then each sub-folder's). Entries
  // are appended to out; true when the search found something and out is not
  // empty. Never throws for a missing folder.
  static bool ListEntries(std::string dir, const std::string& mask, FileInfoList* out, bool recursive,
                          bool includeFolders);
  static bool List(std::string dir, const std::string& mask, FileInfoList* out, bool recursive);
  static bool ListFileNames(std::string dir, const std::string& mask, FileNameList* out, bool recursive);

  // One entry.
  static bool GetFileInfo(std::string path, QorFileInfo* out);
  static bool FileExists(const std::string& path, bool throwOnError);  // 705
  static bool DirectoryExists(const std::string& path, bool throwOnError);  // 705
  // Makes the folders of path that are missing. Below base (a leading part of path; all of a path
  // not within it) each folder entered or made is one of its own: a link, a file or a pipe
  // standing at one is refused, named (711), and nothing is made through it. What leads to base
  // is the caller's (the station's, the settings') choice.
  static bool ForceDirectories(std::string path, const std::string& base, bool throwOnError);  // 709, 711
  // A configured folder and the folders missing on its way: what holds it is the settings'
  // choice, the folder itself is entered or made only as a folder of its own (711).
  static bool ForceOwnFolder(const std::string& folder, bool throwOnError);  // 709, 711
  // Sets or clears FileAttrFlags; returns the flags before; 705 when missing.
  static int SetAttributes(std::string path, int flags, bool set);
  static DWORD ToWinAttributes(int flags);
  // INVALID_FILE_ATTRIBUTES gives 0xFFFF.
  static int FromWinAttributes(DWORD attributes);
  // The file time as a date-time (universal time; read it with tz for local time).
  static qorDate::QorDateTime FileTimeToDateTime(const FILETIME& ft);

  // Path texts.
  static std::string ExtractFileName(const std::string& path);
  static std::string ExtractFilePath(const std::string& path, bool keepSeparator);
  static std::string ExpandFileName(const std::string& path, bool throwOnError);
  static std::string ChangeFileExt(std::string path, std::string ext);
  static std::string IncludeTrailingBackslash(std::string path);
  static std::string ExcludeTrailingBackslash(std::string path);

  // Copying, moving, deleting. mode (ExistingTargetMode): 0 refuse, 2 replace
  // unless read-only, 3 replace always, other values keep the target. A target
  // is replaced in one step only once the new file is complete.
  static bool DeleteFile(const std::string& path, bool force, bool throwOnError);
  static bool MoveFile(const std::string& src, const std::string& dst, char mode, bool throwOnError);
  // The same into a folder below base, made when missing: each folder of dst below base is entered
  // or made only as one of its own (a link, a file or a pipe at one named, 711; with throwOnError
  // thrown, else false), and the file takes its name in the folder so entered, never through a
  // link swapped in after the check (WinMoveFileBelow). Within one file system.
  static bool MoveFile(const std::string& src, const std::string& dst, const std::string& base, char mode,
                       bool throwOnError);
  // True only when every file copied (moved); a skipped target is no failure.
  static bool CopyFiles(std::string srcDir, std::string dstDir, std::string mask, std::string ext, char mode,
                        bool recursive);
  static bool MoveFiles(std::string srcDir, std::string dstDir, std::string mask, std::string ext, char mode,
                        bool recursive);
  // True only when every entry was deleted; 705 when dir is missing, 708 for a
  // read-only entry without force.
  static bool DeleteFiles(std::string dir, std::string mask, bool force, bool recursive);
  static bool RemoveFolder(std::string path, bool recursive, bool force, bool throwOnError);
  static bool TargetsExist(const FileNameList& paths, std::string dstDir, std::string ext, bool all, std::string* name);
  static bool TargetsExist(const FileInfoList& list, std::string dstDir, std::string ext, bool all, std::string* name);
  // 705 (src missing), 707 (folder not writable), 706 (not enough space).
  static void CheckSpace(std::string src, std::string dst, bool recursive);
  static void CheckSpaceForList(const FileInfoList& list, std::string dst);
  static bool WriteTest(std::string dir);
  static void GetDiskSpace(std::string dir, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree);
  static qoULonglong GetFreeSpace(std::string dir);
  static qoULonglong GetFolderSize(std::string dir, bool recursive);
  static qoULonglong GetTotalSize(const FileInfoList& list);
  // "%d Gb + %d Kb" or "%d Kb": the Kb cut down, or with roundUp rounded up to whole Kb (a size
  // needed: a 73-byte file needs 1 Kb, never 0).
  static std::string AsString(qoULonglong size, bool roundUp = false);

 private:
  // MoveFile; base empty: the plain move, across file systems too.
  static bool Relocate(const std::string& src, const std::string& dst, const std::string& base, char mode,
                       bool throwOnError);
  static bool Transfer(std::string srcDir, std::string dstDir, const std::string& mask, const std::string& ext,
                       char mode, bool recursive, bool move);
  static void CheckFolderSpace(const qoULonglong& needed, const std::string& folder);
  static QorFileInfo MakeInfo(const std::string& folder, const WIN32_FIND_DATAA& data);
  // ForceDirectories: the folders of path beyond its first trusted characters are checked.
  static bool MakeFolders(std::string path, size_t trusted, bool throwOnError);
  // The error number; throws QorExceptSys with the path when asked.
  int Report(DWORD error, bool throwOnError) const;
  void ClearPath();
  void SetPath(const char* p);

  HANDLE handle;
  char path[WIN_PATH_MAX];
};
