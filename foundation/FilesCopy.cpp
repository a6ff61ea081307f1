// Copying, moving and deleting files and folders, and the space tests.
#include "foundation/Files.h"

namespace {

const char kProbeName[] = "qorWTest";
constexpr char kModeRefuse = 0;
constexpr char kModeReplace = 2;
constexpr char kModeReplaceAlways = 3;

bool ReplacesTarget(char mode) { return mode == kModeReplace || mode == kModeReplaceAlways; }

bool IsReadOnly(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

// Whether a symbolic link stands at path: a link to a folder is an entry of its own, removed as
// one, never emptied through.
bool IsLink(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

constexpr DWORD kReplaceFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;

}  // namespace

bool Files::DeleteFile(const std::string& path, bool force, bool throwOnError) {
  if (!FileExists(path, false)) return true;
  if (force) SetAttributes(path, faReadOnly, false);
  const bool ok = DeleteFileA(path.c_str());
  if (!ok && throwOnError) throw QorFileExcept(708, StrVector(path));
  return ok;
}

bool Files::MoveFile(const std::string& src, const std::string& dst, char mode, bool throwOnError) {
  return Relocate(src, dst, "", mode, throwOnError);
}

bool Files::MoveFile(const std::string& src, const std::string& dst, const std::string& base, char mode,
                     bool throwOnError) {
  if (base.empty() || !ForceDirectories(ExtractFilePath(dst, false), base, throwOnError)) return false;
  return Relocate(src, dst, base, mode, throwOnError);
}

bool Files::Relocate(const std::string& src, const std::string& dst, const std::string& base, char mode,
                     bool throwOnError) {
  const auto move = [&](DWORD flags) {
    return base.empty() ? MoveFileExA(src.c_str(), dst.c_str(), flags)
                        : WinMoveFileBelow(src.c_str(), dst.c_str(), base.c_str(), flags);
  };
  CheckSpace(src, dst, false);
  if (!FileExists(dst, false)) {
    if (move(0)) return true;
    // A target made meanwhile (another workstation's save) is dealt with as one found.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  if (!ReplacesTarget(mode)) return false;
  // The target is replaced in one step; it is never deleted before the new file is in place.
  if (IsReadOnly(dst)) {
    if (mode == kModeReplaceAlways)
      SetAttributes(dst, faReadOnly, false);
    else
      return DeleteFile(dst, false, throwOnError);  // refused: false, or 708
  }
  return move(kReplaceFlags);
}

bool Files::Transfer(std::string srcDir, std::string dstDir, const std::string& mask, const std::string& ext,
                     char mode, bool recursive, bool move) {
  dstDir = IncludeTrailingBackslash(dstDir);
  FileInfoList list;
  if (!ListEntries(srcDir, mask, &list, recursive, false)) return false;
  CheckSpaceForList(list, dstDir);
  std::string existing;
  if (mode == kModeRefuse && TargetsExist(list, dstDir, ext, false, &existing))
    throw QorFileExcept(704, StrVector(existing));
  const std::string srcFull = IncludeTrailingBackslash(ExpandFileName(srcDir, true));
  bool result = true;
  for (const QorFileInfo& file : list) {
    std::string folder = dstDir;
    if (recursive) {
      const std::string fileFolder = ExtractFilePath(file.fullPath, true);
      if (fileFolder != srcFull && fileFolder.size() > srcFull.size())
        folder = dstDir + ExcludeTrailingBackslash(fileFolder).substr(srcFull.size()) + "\\";
      ForceDirectories(folder, dstDir, true);  // below the target folder only folders of its own
    }
    std::string target = folder + file.name;
    if (!ext.empty()) target = ChangeFileExt(target, ext);
    if (FileExists(target, false)) {
      if (!ReplacesTarget(mode)) continue;
      if (IsReadOnly(target)) {
        if (mode == kModeReplaceAlways)
          SetAttributes(target, faReadOnly, false);
        else if (move)
          throw QorFileExcept(708, StrVector(target));
        else
          continue;
      }
    }
    const bool ok = move ? MoveFileExA(file.fullPath.c_str(), target.c_str(), kReplaceFlags)
                         : CopyFileA(file.fullPath.c_str(), target.c_str(), FALSE);
    result = result && ok;
  }
  return result;
}

bool Files::CopyFiles(std::string srcDir, std::string dstDir, std::string mask, std::string ext, char mode,
                      bool recursive) {
  return Transfer(srcDir, dstDir, mask, ext, mode, recursive, false);
}

bool Files::MoveFiles(std::string srcDir, std::string dstDir, std::string mask, std::string ext, char mode,
                      bool recursive) {
  return Transfer(srcDir, dstDir, mask, ext, mode, recursive, true);
}

bool Files::DeleteFiles(std::string dir, std::string mask, bool force, bool recursive) {
  DirectoryExists(dir, true);
  FileInfoList list;
  if (!ListEntries(dir, mask, &list, false, true)) return false;
  bool result = true;
  for (const QorFileInfo& entry : list) {
    if (IsLink(entry.fullPath)) {
      result = DeleteFileA(entry.fullPath.c_str()) && result;
      continue;
    }
    if (entry.attributes & faReadOnly) {
      if (!force) throw QorFileExcept(708, StrVector(entry.fullPath));
      SetAttributes(entry.fullPath, faReadOnly, false);
    }
    if (entry.attributes & faFolder) {
      if (recursive) result = RemoveFolder(entry.fullPath, true, force, true) && result;
    } else {
      result = DeleteFileA(entry.fullPath.c_str()) && result;
    }
  }
  return result;
}

bool Files::RemoveFolder(std::string path, bool recursive, bool force, bool throwOnError) {
  path = ExcludeTrailingBackslash(path);
  bool result = true;
  FileInfoList entries;
  if (IsLink(path))
    result = false;  // no folder of its own: what it points at is never emptied
  else if (ListEntries(path, "*.*", &entries, false, true))
    result = recursive && DeleteFiles(path, "*.*", force, true);
  if (result) {
    if (force) SetAttributes(path, faReadOnly, false);
    result = RemoveDirectoryA(path.c_str());
  }
  if (!result && throwOnError) throw QorFileExcept(710, StrVector(path));
  return result;
}

bool Files::TargetsExist(const FileNameList& paths, std::string dstDir, std::string ext, bool all, std::string* name) {
  dstDir = IncludeTrailingBackslash(dstDir);
  for (const std::string& p : paths) {
    std::string target = dstDir + ExtractFileName(p);
    if (!ext.empty()) target = ChangeFileExt(target, ext);
    const bool exists = FileExists(target, false);
    if (exists && !all) {
      if (name) *name = target;
      return true;
    }
    if (!exists && all) return false;
  }
  return all;
}

bool Files::TargetsExist(const FileInfoList& list, std::string dstDir, std::string ext, bool all, std::string* name) {
  FileNameList paths;
  for (const QorFileInfo& info : list) paths.push_back(info.fullPath);
  return TargetsExist(paths, dstDir, ext, all, name);
}

namespace {

// Removes the probes a test interrupted (the process ended) left in the folder: plain files of
// the probe's names only, whose writer is known to have ended (WinRemoveLeftover); another
// workstation's probe and one still being tested with stay.
void RemoveProbes(const std::string& dir) {
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA((dir + kProbeName + ".~*.tmp").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    WinRemoveLeftover(dir + data.cFileName, kProbeName, ".tmp");
  } while (FindNextFileA(search, &data));
  FindClose(search);
}

}  // namespace

bool Files::WriteTest(std::string dir) {
  RemoveProbes(IncludeTrailingBackslash(dir));
  // A probe of its own (created new, never through an entry standing there): workstations testing
  // the same folder at once never meet each other's.
  Files f;
  std::string probe;
  if (!f.CreateHeld(IncludeTrailingBackslash(dir) + kProbeName, ".tmp", false, &probe)) return false;
  // Our own plain file, never read-only, which no one else removes: held until it is gone.
  const bool deleted = DeleteFileA(probe.c_str());
  f.Close();
  if (deleted) return true;
  throw QorFileExcept(708, StrVector(probe));
}

void Files::CheckFolderSpace(const qoULonglong& needed, const std::string& folder) {
  if (!WriteTest(folder)) throw QorFileExcept(707, StrVector(folder));
  const qoULonglong free = GetFreeSpace(folder);
  // What is needed rounded up, what is free cut down: the box never shows the need as met.
  if (needed > free) throw QorFileExcept(706, StrVector(folder) << AsString(needed, true) << AsString(free));
}

void Files::CheckSpace(std::string src, std::string dst, bool recursive) {
  if (!FileExists(src, false)) throw QorFileExcept(705, StrVector(src));
  qoULonglong needed;
  QorFileInfo info;
  if (GetFileInfo(src, &info)) needed = (info.attributes & faFolder) ? GetFolderSize(src, recursive) : info.size;
  CheckFolderSpace(needed, ExtractFilePath(ExpandFileName(dst, true), true));
}

void Files::CheckSpaceForList(const FileInfoList& list, std::string dst) {
  CheckFolderSpace(GetTotalSize(list), ExtractFilePath(dst, true));
}

void Files::GetDiskSpace(std::string dir, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree) {
  uint64_t a = 0, b = 0, c = 0;
  if (!GetDiskFreeSpaceExA(IncludeTrailingBackslash(dir).c_str(), &a, &b, &c)) a = b = c = 0;
  if (freeToCaller) *freeToCaller = a;
  if (total) *total = b;
  if (totalFree) *totalFree = c;
}

qoULonglong Files::GetFreeSpace(std::string dir) {
  uint64_t free = 0;
  GetDiskSpace(dir, &free, nullptr, nullptr);
  return qoULonglong(static_cast<uint32_t>(free), static_cast<uint32_t>(free >> 32));
}

qoULonglong Files::GetFolderSize(std::string dir, bool recursive) {
  FileInfoList list;
  List(dir, "*.*", &list, recursive);
  return GetTotalSize(list);
}

qoULonglong Files::GetTotalSize(const FileInfoList& list) {
  qoULonglong total;
  for (const QorFileInfo& info : list) total += info.size;
  return total;
}

std::string Files::AsString(qoULonglong size, bool roundUp) {
  if (size.High() > 4294967295u / 4)
    throw QorExceptBaseArg(12, QOR_POS("Files::AsString"), StrVector() << size.High() << size.Low());
  const uint64_t value = roundUp ? (size.Value() + 1023) / 1024 * 1024 : size.Value();
  const uint64_t gib = value >> 30;
  const uint64_t kib = (value & ((1ULL << 30) - 1)) / 1024;
  std::string text;
  if (gib > 0) text = qoString().Format("%d Gb + ", static_cast<int>(gib));
  return text + qoString().Format("%d Kb", static_cast<int>(kib));
}
