// Windows file calls over Linux, with the semantics the module relies on.
//
// Paths are Windows path texts (WinPath.h). Errors are Windows error numbers
// through GetLastError. Promises beyond plain POSIX:
// - Share modes: an open is refused (ERROR_SHARING_VIOLATION) when another
//   open handle of this process on the same file denies the access asked for,
//   or when the new share mode denies the access of an open handle. Other
//   processes are not checked.
// - Byte-range locks are open file description locks (F_OFD_SETLK): exclusive
//   on a handle opened for writing, shared on a read-only handle; not waiting
//   (ERROR_LOCK_VIOLATION at once). They hold between handles and processes.
//   ReadFile and WriteFile refuse a range that another handle has locked, as on
//   Windows. A handle cannot lock a range overlapping one it holds; UnlockFile
//   needs exactly a locked range (else ERROR_NOT_LOCKED). Zero-length locks
//   succeed and lock nothing.
// - The read-only attribute is the absence of every write permission bit, and
//   it is honoured for every user, root included: writing, truncating, deleting
//   or replacing a read-only file gives ERROR_ACCESS_DENIED. Hidden, system and
//   archive live in the extended attribute "user.winattr" (where the file
//   system keeps extended attributes); names starting with '.' are hidden too.
// - A write, or the making of a file or folder, that the system refuses with EPERM where the file
//   system has no room left for it (a full FAT stick's driver over FUSE) is ERROR_DISK_FULL, as
//   ENOSPC is (WinWriteErrno, WinPath.h); with room left it stays ERROR_ACCESS_DENIED.
// - A fault hook lets tests make any call fail with a chosen error number.
#pragma once

#include <sys/stat.h>

#include <cerrno>

#include <functional>
#include <string>

#include "platform/win/WinBase.h"
#include "platform/win/WinPath.h"
#include "platform/win/WinTime.h"

inline namespace ecwin {

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;  // only null is accepted
using LPOVERLAPPED = OVERLAPPED*;
using LPDWORD = DWORD*;
using PLONG = LONG*;

enum : DWORD {
  GENERIC_READ = 0x80000000,
  GENERIC_WRITE = 0x40000000,
  FILE_APPEND_DATA = 0x0004,
  FILE_SHARE_READ = 1,
  FILE_SHARE_WRITE = 2,
  FILE_SHARE_DELETE = 4,
  CREATE_NEW = 1,
  CREATE_ALWAYS = 2,
  OPEN_EXISTING = 3,
  OPEN_ALWAYS = 4,
  TRUNCATE_EXISTING = 5,
  FILE_ATTRIBUTE_READONLY = 0x1,
  FILE_ATTRIBUTE_HIDDEN = 0x2,
  FILE_ATTRIBUTE_SYSTEM = 0x4,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_DEVICE = 0x40,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
  FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000,
  FILE_FLAG_RANDOM_ACCESS = 0x10000000,
  FILE_FLAG_WRITE_THROUGH = 0x80000000,
  FILE_BEGIN = 0,
  FILE_CURRENT = 1,
  FILE_END = 2,
  INVALID_FILE_SIZE = 0xFFFFFFFF,
  INVALID_SET_FILE_POINTER = 0xFFFFFFFF,
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
  MOVEFILE_REPLACE_EXISTING = 0x1,
  MOVEFILE_COPY_ALLOWED = 0x2,
  MOVEFILE_WRITE_THROUGH = 0x8,
};

// Opens or creates a file. disposition is one of CREATE_NEW .. TRUNCATE_EXISTING
// (anything else: ERROR_INVALID_PARAMETER). CREATE_ALWAYS and OPEN_ALWAYS on an
// existing file succeed with ERROR_ALREADY_EXISTS as last error. The attribute
// bits of flags (read-only, hidden, system, archive) are given to a new file.
// A folder cannot be opened (ERROR_ACCESS_DENIED). With FILE_FLAG_OPEN_REPARSE_POINT a
// symbolic link is never followed: opening one, or an entry that is no file (a pipe, a
// device), is refused (ERROR_ACCESS_DENIED); the open then never waits on a pipe or a device,
// and what it opened is checked on the handle (an entry swapped in meanwhile is refused, and a
// truncation asked for happens only after that check); a handle that may write is never given
// on a file that has another name too (a hard link to another file: ERROR_ACCESS_DENIED).
// FILE_APPEND_DATA writes every WriteFile at the end of the file, as it stands then.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// Closes a file handle (its locks go with it).
BOOL CloseHandle(HANDLE h);
// Reads up to n bytes at the file pointer; TRUE with *read 0 at the end.
BOOL ReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD read, LPOVERLAPPED overlapped);
// Writes n bytes at the file pointer; FALSE when not all were written.
BOOL WriteFile(HANDLE h, const void* buf, DWORD n, LPDWORD written, LPOVERLAPPED overlapped);
// Moves the file pointer; returns its new low 32 bits (high in *distHigh when
// given), INVALID_SET_FILE_POINTER with an error number on failure.
DWORD SetFilePointer(HANDLE h, LONG dist, PLONG distHigh, DWORD method);
// The size's low 32 bits (high in *high when given); INVALID_FILE_SIZE with an
// error number on failure.
DWORD GetFileSize(HANDLE h, LPDWORD high);
// The times of the opened file (each pointer may be null); its last-write time is that of the
// data the handle reads, whatever entry the name shows now.
BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* access, FILETIME* write);

// What the opened file is: its volume and index (the same pair names the same file), its names
// (0 once the last one was taken from it) and times, as the handle finds them now.
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info);

// GetFileInformationByHandleEx: only FileBasicInfo. Times are file times as 64-bit counts; the
// change time moves with every change of the file's data or of its entry (a write, a rename, a
// time set), and no writer can set it.
enum FILE_INFO_BY_HANDLE_CLASS { FileBasicInfo = 0 };
struct FILE_BASIC_INFO {
  int64_t CreationTime;
  int64_t LastAccessTime;
  int64_t LastWriteTime;
  int64_t ChangeTime;
  DWORD FileAttributes;
};
BOOL GetFileInformationByHandleEx(HANDLE h, FILE_INFO_BY_HANDLE_CLASS type, void* info, DWORD size);
BOOL LockFile(HANDLE h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
BOOL UnlockFile(HANDLE h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh);
// Writes the file's data through to the disk (fsync).
BOOL FlushFileBuffers(HANDLE h);
// Cuts (or extends) the file at the file pointer; needs write access.
BOOL SetEndOfFile(HANDLE h);

// Deletes a file; a folder or a read-only file gives ERROR_ACCESS_DENIED.
BOOL DeleteFileA(LPCSTR path);
// DeleteFileA in a folder entered without following a link: base (a leading folder of path) is
// trusted, each folder of path below it is opened as a folder of its own (a link, a file or a
// pipe there: ERROR_DIRECTORY), and the entry is removed from the folder so opened, so a link
// swapped in after any check never leads the deletion elsewhere. A path not below base:
// ERROR_INVALID_PARAMETER. The fault hook sees it as DeleteFileA.
BOOL WinDeleteFileBelow(LPCSTR path, LPCSTR base);
// Moves a file or folder; an existing target gives ERROR_ALREADY_EXISTS. Across
// file systems a file is copied into a file of the call's own beside the target
// (WinUniqueName, created new; the fault hook sees it as "CreateFileA" of that
// name and each read of the source as "ReadFile"), flushed and named, and only then
// is the source deleted (the fault hook sees that deletion as "DeleteFileA" of the
// source: failed there, the copy stands and so does the source); a symbolic link is
// not moved there (ERROR_ACCESS_DENIED), never copied through. A source that changed
// while it was copied, or before its deletion, stays and the copy goes
// (ERROR_SHARING_VIOLATION: it is still being written).
// An entry at the target that is neither a plain file nor a folder (a link, a pipe, a
// device) is never replaced (ERROR_ACCESS_DENIED).
BOOL MoveFileA(LPCSTR src, LPCSTR dst);
// MOVEFILE_REPLACE_EXISTING replaces a target file in one step (rename), never
// a folder or a read-only file; MOVEFILE_WRITE_THROUGH flushes the folder too.
BOOL MoveFileExA(LPCSTR src, LPCSTR dst, DWORD flags);
// MoveFileExA into a folder entered without following a link: base (a leading folder of dst) is
// trusted, and each folder of dst below it is opened as a folder of its own (never through a
// link, a link, a file or a pipe there giving ERROR_DIRECTORY), checked on the opened handle; the
// entry takes its name in the folder so opened, so a link swapped in after any check is never
// followed. A dst not below base: ERROR_INVALID_PARAMETER. Within one file system only
// (ERROR_NOT_SAME_DEVICE). The fault hook sees it as MoveFileExA (MoveFileA without flags).
BOOL WinMoveFileBelow(LPCSTR src, LPCSTR dst, LPCSTR base, DWORD flags);
// Copies a file with its last-write time and read-only attribute. An existing
// target: ERROR_FILE_EXISTS when failIfExists, ERROR_ACCESS_DENIED when it is
// read-only or no plain file (a link, a pipe: never written through). The copy is written beside the target and renamed over it once
// complete and flushed, so a copy that fails leaves the old target intact.
BOOL CopyFileA(LPCSTR src, LPCSTR dst, BOOL failIfExists);
// ERROR_ALREADY_EXISTS when the entry exists, ERROR_PATH_NOT_FOUND when the
// parent is missing.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
// ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY (not a folder), ERROR_ACCESS_DENIED
// (read-only folder).
BOOL RemoveDirectoryA(LPCSTR path);
// Attribute bits of an entry; INVALID_FILE_ATTRIBUTES when it does not exist. A symbolic
// link carries FILE_ATTRIBUTE_REPARSE_POINT beside the bits of what it points at; an entry
// that is neither a file nor a folder (a pipe, a socket, a device) FILE_ATTRIBUTE_DEVICE.
DWORD GetFileAttributesA(LPCSTR path);
// Sets read-only, hidden, system and archive; other bits are ignored. A symbolic link or
// another entry that is no plain file or folder: ERROR_ACCESS_DENIED (what a link points at
// is never changed). The entry is opened without following a link or waiting, and changed
// through that handle: one swapped in after the check is never changed.
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);
// Bytes free for the caller, total bytes and free bytes of the volume holding
// the folder; each pointer may be null.
BOOL GetDiskFreeSpaceExA(LPCSTR folder, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree);

// A name beside path (a Windows or a Linux path) that no other process uses at the same time:
// path + ".~w<process>-<sequence>-<random>-<process start>-<machine>-<boot>" + suffix (decimal
// numbers; random, machine and boot eight hex digits: machine marks this machine across its
// restarts, boot the running system on it). Created with CREATE_NEW (exclusively) it is the
// caller's own, held as written (WinHoldAsWriter) from its creation until it has taken its final
// name by a rename or been removed.
std::string WinUniqueName(const std::string& path, const char* suffix);
// The longest text WinUniqueName puts between the name and the suffix: ".~w" and its numbers at
// their widest (a process number of at most 7 digits, the system's largest).
inline constexpr size_t kWinUniqueTailMax = 69;
// The suffix of the file a copy or a whole write makes beside its target (WinUniqueName).
inline constexpr const char* kWinCopySuffix = ".~copy";

// Holds the file of fd, a WinUniqueName file just created, as written: an open file description
// lock (F_OFD_SETLK, a write lock from 2^62 on, beyond any data, so that no reader's range lock
// meets it once the file has its name) that the kernel lets go when the last
// descriptor of that description closes, also when the writer is killed; a rename keeps it. The
// writer keeps the descriptor open until the file has its final name or is removed. False (errno
// ENOENT), never waiting, only when a clean-up took the file for a leftover before it was held
// (WinRemoveLeftover): it is gone or going. Where the file system refuses the lock the file is
// written unheld (the judge sees no lock there either, or keeps the file).
// A child the host forks without exec closes its copy of every handle's descriptor
// (CreateFileA's), whatever it held at the fork, and of a held descriptor that is no handle's (a
// print's temporary file), so that a hold or a range lock (LockFile), taken before the fork or
// by the parent after it, ends with the process that took it; a handle answers
// ERROR_INVALID_HANDLE there. A hold is recorded in the step that takes it, and a handle's
// descriptor in the step that makes it and in the one that closes it (under the lock a fork
// takes first).
// A fork from a signal handler that interrupted the same thread inside this layer goes on (the
// lock is recursive).
bool WinHoldAsWriter(int fd);
// Closes a held descriptor that is no handle's (WinHoldAsWriter): close's result.
int WinCloseHeld(int fd);

// Holds off forks of the process for its lifetime: a descriptor made and held within it is in
// no child unrecorded. Nests.
class WinForkGuard {
 public:
  WinForkGuard();
  ~WinForkGuard();
  WinForkGuard(const WinForkGuard&) = delete;
  WinForkGuard& operator=(const WinForkGuard&) = delete;
};

// Makes a file of the caller's own beside path, held as written: create(name) makes it new under
// name (WinUniqueName(path, suffix)) and gives its descriptor, or -1 (nothing made; its error
// stands); a file a clean-up took before it was held is closed by drop(descriptor) and made anew
// under another name, a few times at most (then -1, errno EBUSY). The held descriptor; *name
// the name it was made under.
template <class Create, class Drop>
int WinCreateHeld(const std::string& path, const char* suffix, std::string* name, Create create, Drop drop) {
  for (int tries = 0; tries < 5; ++tries) {
    *name = WinUniqueName(path, suffix);
    const WinForkGuard noFork;  // made and held in one step
    const int fd = create(*name);
    if (fd < 0 || WinHoldAsWriter(fd)) return fd;
    drop(fd);
  }
  errno = EBUSY;
  return -1;
}

// Who writes the entry at path (a Windows or a Linux path) named as WinUniqueName names with
// suffix: Foreign when its name is not exactly such a name. A name of the present form ("~w"
// before the process) is judged by the entry: opened without following a link or waiting and
// asked for a lock (F_OFD_GETLK), Running while a writer holds one, Ended when none does, whatever
// process numbers, sandboxes, machine names or restarts say; an entry that is no plain file (a
// link, a pipe) was made by no writer: Ended, its kind left to the caller's own check. Unknown
// when the entry cannot be opened (gone, not readable), and when it lies on a file system shared
// across machines (WinSharedAcrossMachines, whose locks this system does not see) and its machine
// is not this one. A name of the earlier forms, whose writers held no lock, is judged by its
// name: Unknown when its writer ran on another machine or the name does not tell its start;
// Running when that process still runs here; Ended when it is known to have ended (this machine
// before its restart, or here no such process or another one under its number). The form without
// the machine ("-<start>-<system>") is judged only when its system is the running one.
enum class WinWriter { Foreign, Unknown, Running, Ended };
WinWriter WinUniqueNameWriter(const std::string& path, const char* suffix);
// The same for the entry name in the opened folder.
WinWriter WinUniqueNameWriter(int folder, const std::string& name, const char* suffix);
// The same for an entry whose name must be one WinUniqueName makes for base (without a folder):
// Foreign for any other.
WinWriter WinUniqueNameWriter(const std::string& path, const std::string& base, const char* suffix);

// Removes the entry when its writer is known to have ended (WinUniqueNameWriter's Ended) and it is
// a plain file, under the name that still names the file so judged; the judgement. A file of the
// present form is removed under a lock of the clean-up's own (a read lock of its open file
// description), so a writer that created it but had not held it yet never takes it meanwhile
// (WinHoldAsWriter tells it gone). Nothing else is removed.
WinWriter WinRemoveLeftover(const std::string& path, const char* suffix);
WinWriter WinRemoveLeftover(int folder, const std::string& name, const char* suffix);
WinWriter WinRemoveLeftover(const std::string& path, const std::string& base, const char* suffix);

// This process's mark, by which a record names the process that wrote it:
// "<process>-<process start>-<machine>-<boot>" (decimal numbers; machine and boot eight hex
// digits, as in WinUniqueName); at most 49 characters.
std::string WinProcessMark();
// Whose mark is mark: Running while its process runs here; Ended when it is known to have
// ended (this machine before its restart, or here no such process or another one under its
// number); Unknown for another machine's (another workstation); Foreign when mark is not
// exactly one WinProcessMark makes.
WinWriter WinProcessMarkWriter(const std::string& mark);

// Writes a whole file under its final name: the bytes go to a file of the call's own beside it
// (WinUniqueName, created new without following a link), which takes the name once complete and
// flushed (MoveFileA where nothing stands there; else MoveFileExA, replacing a plain file of that
// name, even a read-only one). An entry of another kind at the name (a link, a pipe, a device, a
// folder) is left as it is (ERROR_ACCESS_DENIED). On a failure no temporary file is left and
// what stands at the name stays; on success the last error is ERROR_SUCCESS. created, when
// given, tells whether the temporary file was made. With base (a leading folder of path) the
// folders of path below it are entered only as folders of their own (ERROR_DIRECTORY before
// anything is made), and the file takes its name in the folder so entered (WinMoveFileBelow): a
// link swapped in meanwhile is never followed.
BOOL WinWriteWholeFile(LPCSTR path, const void* data, DWORD size, bool* created = nullptr, LPCSTR base = nullptr);

// Gives the entry from of the folder fromFolder the name to in the folder toFolder (one file
// system; AT_FDCWD: paths), never over an entry standing there (EEXIST) and never through a link:
// 0, or the errno. In one step (renameat2's RENAME_NOREPLACE) where the file system takes it;
// where it does not (FAT and exFAT over FUSE, network folders: EINVAL), the name is first claimed
// by an empty file of the call's own, created new there (O_EXCL, without following a link) and
// held as written (WinHoldAsWriter), and the entry is renamed over the claim only while the name
// still names that claim, a plain file still empty; a claim not taken over is removed while it is
// the call's. A folder is moved in one step only (else the system's EINVAL). Where no entry is
// free for a claim (a full root folder of FAT, whose entry the rename frees and takes again:
// ENOSPC, or EPERM from fusefat for a name in ASCII), the name is given only where nothing stands
// at it just before, and only within one folder onto a name of no more long-name slots than the
// old one (else that error); a name the file system refuses is never renamed onto (fusefat's
// rename loses the file then). Left open: a process
// that renames or removes the claim and puts an entry of its own at the name between that check
// and the rename (two calls; without a claim, one that takes the free name then) has its entry
// replaced, as locks keep no rename off a name; and a process ended between the claim and the
// rename leaves the empty claim standing at the name.
int WinRenameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to);

// Appends the bytes at the end of the file at path, creating it when missing; never through a
// link, never waiting on a pipe, only to a plain file with no other name (else ERROR_ACCESS_DENIED,
// the entry left as it is). On success the last error is ERROR_SUCCESS.
BOOL WinAppendToFile(LPCSTR path, const void* data, DWORD size);

// Reads the whole plain file at path into *data when it holds at most limit bytes: never through a
// link, never waiting on a pipe or a device, the opened handle checked for a plain file (else
// ERROR_ACCESS_DENIED, the entry left as it is); a longer file: ERROR_INSUFFICIENT_BUFFER. *data is
// changed only on success. The fault hook sees the open as "CreateFileA".
BOOL WinReadWholeFile(LPCSTR path, std::string* data, size_t limit);

// For the platform's own calls (openat and the like): the folder (a Linux path) opened, base (a
// leading folder of it, or the folder itself) as it stands, each folder below base only as a folder
// of its own, one by one, never through a link (a link, a file, a pipe or ".." there:
// ERROR_DIRECTORY), checked on the opened handle, so a link swapped in after any check is never
// followed. With make, a missing folder is made: below base in the folder opened before it, base
// and what leads to it as they come. The descriptor (the caller closes it), or -1 with the Windows
// error in *error (when given); folder not within base: ERROR_INVALID_PARAMETER. The fault hook
// sees each folder made below base as "CreateDirectoryA" of its Windows path.
int WinOpenFolderBelow(const std::string& folder, const std::string& base, bool make, DWORD* error);

// A folder opened once for the work in it, above all a removable medium's (WinSetMediaFolders):
// what is written, renamed, read, deleted and listed there goes through this descriptor
// (openat, renameat, unlinkat, fdopendir), never again through its name, so a medium taken out
// meanwhile never leads the work onto the station's disk beneath it.
class WinFolder {
 public:
  WinFolder() = default;
  ~WinFolder();
  WinFolder(const WinFolder&) = delete;
  WinFolder& operator=(const WinFolder&) = delete;

  // Opens the folder (a Windows path; a link leading to it is followed, the folder being the
  // caller's choice) without waiting. FALSE with the Windows error: ERROR_NOT_READY when it lies
  // on a removable medium with none mounted, or was opened on the station's disk beneath one
  // (WinMediumOfFolder); ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY (no folder) and the like.
  BOOL Open(LPCSTR folder);
  // The descriptor (-1 before a successful Open).
  int Descriptor() const { return fd_; }
  // The Windows path it was opened by, for texts and the fault hook.
  const std::string& Path() const { return path_; }
  // Whether it is still reached as it was opened: FALSE with ERROR_NOT_READY once its medium was
  // taken out (or another one put in); always TRUE for a folder on no removable medium.
  BOOL Reached() const;
  // The volume of the folder as GetFileInformationByHandle tells a file's: a file read from it
  // has it.
  DWORD Volume() const { return volume_; }
  // The number of the first name aside a deletion here tries (WinDeleteFileInIf): the names before
  // it were found taken, so each is looked at once while the folder is held.
  int& AsideFrom() const { return asideFrom_; }

 private:
  int fd_ = -1;
  std::string path_;
  DWORD volume_ = 0;
  WinMedium medium_;
  mutable int asideFrom_ = 0;
};

// What the calls below tell is what the system did on the folder's descriptor: a medium still
// there (WinFolder::Reached) is asked for before a step that changes it, and the step's own result
// decides, so a medium taken out after it never undoes what was told. A step failed on a medium
// no longer there is ERROR_NOT_READY. A write or a deletion in a folder whose file system is
// mounted read-only (a write-protected medium) is refused before anything, ERROR_WRITE_PROTECT,
// whatever its driver would say.

// Writes a whole file under name in the opened folder: the bytes go to a file of the call's own
// there (WinUniqueName(name, ".~copy"), created new, held as written), which is flushed and, on a
// folder still reached, renamed onto the name (replacing a plain file, even a read-only one; an
// entry of another kind there stays, ERROR_ACCESS_DENIED); then the file under name is read back
// through the folder and must hold exactly the bytes, and the folder is flushed: TRUE exactly
// when all of these were done, the bytes then standing whole on the medium opened. A failure
// before the rename removes the temporary file; one after it (a read-back that differs, a folder
// flush that fails) leaves the file named and is told as failed. created, when given, tells
// whether the temporary file was made. The fault hook sees "CreateFileA", "WriteFile",
// "FlushFileBuffers" and "MoveFileA" (nothing at the name) or "MoveFileExA" (a file replaced) of
// the temporary file, "ReadFile" of the file read back (Windows paths below the folder's) and
// "FlushFileBuffers" of the folder's own path.
BOOL WinWriteFileIn(const WinFolder& folder, const std::string& name, const void* data, DWORD size,
                    bool* created = nullptr);
// Reads the whole plain file name of the opened folder when it holds at most limit bytes (as
// WinReadWholeFile: never through a link, never waiting), when the folder is still reached as it
// is opened (else ERROR_NOT_READY). The fault hook sees the open as "CreateFileA".
BOOL WinReadFileIn(const WinFolder& folder, const std::string& name, std::string* data, size_t limit);
// Deletes the entry name of the opened folder (a read-only file too when readOnlyToo; never a
// folder: ERROR_ACCESS_DENIED) when the folder is still reached, then flushes the folder: TRUE
// exactly when the system removed the entry, also when the medium is taken out right after and
// when the flush then fails (it undoes no removal). A missing entry: ERROR_FILE_NOT_FOUND. The
// fault hook sees "DeleteFileA" of the entry and "FlushFileBuffers" of the folder's own path.
BOOL WinDeleteFileIn(const WinFolder& folder, const std::string& name, bool readOnlyToo);
// The names a deletion in an opened folder moves a file aside to (WinDeleteFileInIf): "~ECDL", three
// digits and ".DEL", an 8.3 name in capitals (one directory entry on any FAT, also in a full root
// folder once the file's own entry is freed), of no message's extension, never longer however often
// a deletion is cut short. A user may name a file so too: only the caller's own record tells a file
// it moved aside (WinDeleteFileInIf's before).
inline constexpr const char* kWinAsideMask = "~ECDL???.DEL";
// Whether name is such a name (letter case aside).
bool WinAsideName(const std::string& name);

// How a WinDeleteFileInIf went besides its result.
struct WinDeletion {
  // Why the file could not be moved aside (a root folder without a free entry): it was looked at
  // and, when meant, deleted under its own name. ERROR_SUCCESS when it was moved aside.
  DWORD asideError = ERROR_SUCCESS;
  // The name aside a file stays under, its own name taken meanwhile or not given back (empty: none).
  std::string keptAside;
};

// Deletes the entry name of the opened folder only while it is the file the caller means: it is
// first moved aside within the folder, under a free name of kWinAsideMask (never over an entry
// there: the first free one from WinFolder::AsideFrom on, those of other entries passed), and
// removed from there only when meant(the Windows path it stands at aside) answers true; otherwise it
// takes its name back, never over an entry that took the name meanwhile (then it stays aside, told
// in how->keptAside). So a file put at the name after any check of the caller's is never removed in
// the one meant's place. before (when given) is told each name aside before the file is moved to
// it, so the caller records the move first (one cut short between the two leaves the record and no
// file aside); false there stops the deletion, nothing moved or removed, with the error before set.
// Where the move aside fails (a full root folder), the file is looked at under its name (meant of
// its own path) and removed there only when meant, told in how->asideError. TRUE exactly when the
// system removed the file meant: the folder is flushed after it, and a flush that fails then (the
// medium pulled) does not undo the removal; ERROR_FILE_NOT_FOUND when no entry stood at the name;
// ERROR_FILE_EXISTS when what stood there could be read and was not the file meant; the reason it
// could not be looked at otherwise (ERROR_NOT_READY when the medium is no longer there). The fault
// hook sees "DeleteFileA" of the entry, "MoveFileA" of the name aside, "DeleteFileA" of that (or
// of the entry's, where it was not moved aside) and "FlushFileBuffers" of the folder's own path.
BOOL WinDeleteFileInIf(const WinFolder& folder, const std::string& name, bool readOnlyToo,
                       const std::function<bool(const std::string& aside)>& meant, WinDeletion* how = nullptr,
                       const std::function<bool(const std::string& aside)>& before = nullptr);
// WinFindFirstFileIn (WinFind.h) of the opened folder; the fault hook sees "FindFirstFileA" of
// the folder's path joined with mask.
HANDLE WinFindFirstFileIn(const WinFolder& folder, LPCSTR mask, struct WIN32_FIND_DATAA* data);

// The Linux path of a file handle (empty for an invalid handle).
std::string WinHandlePath(HANDLE h);

// The descriptor of a file handle (-1 for an invalid handle), for the platform's own calls.
int WinHandleDescriptor(HANDLE h);

// Test hook: called with the call's name ("CreateFileA", "WriteFile",
// "FlushFileBuffers", "LockFile", "ReadFile", "DeleteFileA", "MoveFileA",
// "MoveFileExA", "CopyFileA", "CreateDirectoryA", "RemoveDirectoryA",
// "SetFileAttributesA", "GetDiskFreeSpaceExA", "FindFirstFileA" of an opened
// folder) and the Windows path it concerns
// (for handle calls the path it was opened with); a non-zero answer makes the
// call fail with that error number before it touches anything. Empty: none.
using WinFaultHook = std::function<DWORD(const std::string& call, const std::string& path)>;
void WinSetFaultHook(WinFaultHook hook);

// Windows attribute bits of a Linux entry (shared with the folder search).
DWORD WinAttributesOf(const std::string& linuxPath, const struct stat& st);
// Last-write, creation and last-access times of a Linux entry.
void WinTimesOf(const std::string& linuxPath, const struct stat& st, FILETIME* write, FILETIME* creation, FILETIME* access);
// The error number for an errno that concerns a path: ENOENT with a missing
// parent folder is ERROR_PATH_NOT_FOUND.
DWORD WinPathError(int err, const std::string& linuxPath);

}  // namespace ecwin
