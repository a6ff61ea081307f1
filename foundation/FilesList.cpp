// Listing, entry information and path texts of Files.
#include <unistd.h>

#include <utility>
#include <vector>

#include "foundation/Files.h"
#include "platform/win/WinPath.h"

// orderTime starts from this object's own lastWrite, as it does in the copy constructor.
QorFileInfo::QorFileInfo() : orderTime(lastWrite) {}

// Written out by hand because orderTime has to come from the new object's lastWrite; a defaulted
// copy would initialise it from other.orderTime instead.
QorFileInfo::QorFileInfo(const QorFileInfo& other)
    : name(other.name),
      fullPath(other.fullPath),
      lastWrite(other.lastWrite),
      creation(other.creation),
      lastAccess(other.lastAccess),
      size(other.size),
      attributes(other.attributes),
      orderTime(lastWrite) {}

// orderTime is left out of the assignment on purpose of the same tie to lastWrite: it is set up
// once, at construction, from the object's own member. A member added to the class must be added
// here and in the copy constructor.
QorFileInfo& QorFileInfo::operator=(const QorFileInfo& other) {
  if (this == &other) return *this;
  name = other.name;
  fullPath = other.fullPath;
  lastWrite = other.lastWrite;
  creation = other.creation;
  lastAccess = other.lastAccess;
  size = other.size;
  attributes = other.attributes;
  return *this;
}

namespace {

// A folder search also returns the folder itself and its parent under these names. ListEntries
// skips them, since following them would search the same folder again or climb out of it.
bool IsDotEntry(const char* name) { return std::string(name) == "." || std::string(name) == ".."; }

// Runs a search and calls each(data) for every entry; false when nothing was found.
template <class Each>
bool Search(const std::string& pattern, Each each) {
  WIN32_FIND_DATAA data;
  // The pattern may also be a plain path without wildcards; FileExists and IsForeignEntry use it
  // that way to look up one entry.
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  // FindFirstFileA has already filled data with the first entry, so the callback runs before the
  // next one is asked for.
  do each(data);
  while (FindNextFileA(h, &data));
  FindClose(h);
  return true;
}

}  // namespace

// The universal time of the file time is stored directly: the same value as
// going through local time and back, without the doubt of the repeated hour of
// the autumn change.
qorDate::QorDateTime Files::FileTimeToDateTime(const FILETIME& ft) {
  SYSTEMTIME utc;
  // A time that cannot be converted, or one past the year 9999, gives a default-built QorDateTime,
  // so one odd file stamp does not end a listing.
  if (!FileTimeToSystemTime(&ft, &utc) || utc.wYear > 9999) return qorDate::QorDateTime();
  return qorDate::QorDateTime(static_cast<short>(utc.wYear), static_cast<short>(utc.wMonth),
                              static_cast<short>(utc.wDay), static_cast<short>(utc.wHour),
                              static_cast<short>(utc.wMinute), static_cast<short>(utc.wSecond), false);
}

// The folder must end with its separator, because the name is appended directly: "C:\data\" and
// "a.txt" give "C:\data\a.txt".
QorFileInfo Files::MakeInfo(const std::string& folder, const WIN32_FIND_DATAA& data) {
  QorFileInfo info;
  info.name = data.cFileName;
  info.fullPath = folder + info.name;
  info.lastWrite = FileTimeToDateTime(data.ftLastWriteTime);
  info.creation = FileTimeToDateTime(data.ftCreationTime);
  info.lastAccess = FileTimeToDateTime(data.ftLastAccessTime);
  // A folder gets a default-built size; a file's size is put together from its two 32-bit halves,
  // the low one first.
  info.size = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? qoULonglong()
                                                                  : qoULonglong(data.nFileSizeLow, data.nFileSizeHigh);
  info.attributes = FromWinAttributes(data.dwFileAttributes);
  return info;
}

// Matches are appended to out, which is not cleared first, and the recursive calls share the same
// list. Entries of a folder come before those of its sub-folders.
bool Files::ListEntries(std::string dir, const std::string& mask, FileInfoList* out, bool recursive,
                        bool includeFolders) {
  if (dir.empty() || !out) return false;
  dir = IncludeTrailingBackslash(dir);
  bool result = false;
  if (Search(dir + mask, [&](const WIN32_FIND_DATAA& d) {
        // Files pass whenever the mask matches; folders need includeFolders as well.
        const bool folder = d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (!folder || (includeFolders && !IsDotEntry(d.cFileName))) out->push_back(MakeInfo(dir, d));
      }))
    result = !out->empty();
  // Sub-folders need a second search because the mask may not fit their names: with "*.txt" a
  // folder "old" would not turn up in the first one.
  if (recursive) {
    // The names are gathered first and entered afterwards, so this folder's search handle is
    // closed before the recursion goes deeper.
    std::vector<std::string> subs;
    // Sub-folders of its own only: a link to a folder is never searched through.
    Search(dir + "*.*", [&](const WIN32_FIND_DATAA& d) {
      if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
          !IsDotEntry(d.cFileName))
        subs.push_back(d.cFileName);
    });
    // The recursive call stands left of the || so that it runs for each sub-folder; the other way
    // round, the first hit would stop the remaining ones from being searched.
    for (const std::string& sub : subs) result = ListEntries(dir + sub + "\\", mask, out, true, includeFolders) || result;
  }
  return result;
}

bool Files::List(std::string dir, const std::string& mask, FileInfoList* out, bool recursive) {
  // The last argument keeps folders out of the list, while recursion still goes through them.
  return ListEntries(dir, mask, out, recursive, false);
}

bool Files::ListFileNames(std::string dir, const std::string& mask, FileNameList* out, bool recursive) {
  FileInfoList list;
  // The search runs even when out is null, so the return value still tells whether something was
  // found.
  const bool result = List(dir, mask, &list, recursive);
  if (out)
    for (const QorFileInfo& info : list) out->push_back(info.fullPath);
  return result;
}

bool Files::GetFileInfo(std::string path, QorFileInfo* out) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(path.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Closed before MakeInfo is reached, because ExtractFilePath may throw and the handle would then
  // stay open.
  FindClose(h);
  // The folder comes from the expanded path, so a relative "a.txt" gets a full path in fullPath.
  // With wildcards in the path, the first match is the one described.
  const QorFileInfo info = MakeInfo(ExtractFilePath(path, true), data);
  if (out) *out = info;
  return true;
}

bool Files::FileExists(const std::string& path, bool throwOnError) {
  // An entry of whatever kind counts, a folder included; use DirectoryExists to tell them apart.
  if (Search(path, [](const WIN32_FIND_DATAA&) {})) return true;
  if (throwOnError) throw QorFileExcept(705, StrVector(path));
  return false;
}

bool Files::IsForeignEntry(const std::string& path) {
  DWORD attributes = 0;
  // A missing entry is not foreign, so false means either a plain file or nothing there;
  // ReadFileText asks FileExists afterwards to tell the two apart.
  if (!Search(path, [&](const WIN32_FIND_DATAA& d) { attributes = d.dwFileAttributes; })) return false;
  return attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE);
}

bool Files::DirectoryExists(const std::string& path, bool throwOnError) {
  QorFileInfo info;
  if (GetFileInfo(path, &info) && (info.attributes & faFolder)) return true;
  if (throwOnError) throw QorFileExcept(705, StrVector(path));
  return false;
}

bool Files::ForceOwnFolder(const std::string& folder, bool throwOnError) {
  // The parent serves as the trusted base, so just the last folder is held to the stricter rules:
  // for "C:\data\logs\" the base is "C:\data" and "logs" is the part checked.
  return ForceDirectories(folder, ExtractFilePath(ExcludeTrailingBackslash(folder), false), throwOnError);
}

bool Files::ForceDirectories(std::string path, const std::string& base, bool throwOnError) {
  const std::string trusted = ExcludeTrailingBackslash(base);
  // The backslash test makes the base end on a whole folder name: "C:\data" covers "C:\data\x" but
  // not "C:\database". The size test comes first so that the index stays inside the path. When the
  // path is not below the base, the trusted length is 0 and each existing folder is checked by
  // name.
  const bool within = !trusted.empty() && path.size() > trusted.size() && path[trusted.size()] == '\\' &&
                      path.compare(0, trusted.size(), trusted) == 0;
  return MakeFolders(std::move(path), within ? trusted.size() : 0, throwOnError);
}

// trusted is the length of the leading part of path that is taken as given, not a count of
// folders. The folders are made from the outermost inwards, and the first one refused or failed
// ends the work.
bool Files::MakeFolders(std::string path, size_t trusted, bool throwOnError) {
  if (path.empty()) return false;
  path = ExcludeTrailingBackslash(path);
  // Below the trusted part a folder is entered or made only as a folder of its own: a link there
  // (even a dangling one) would lead what is written elsewhere, so it, a file or a pipe is refused.
  // Below a trusted folder each is entered from it by handle, made in the folder so entered: a
  // link swapped in after a check is never followed.
  std::string trustedLinux;
  // Without a trusted part, or when it has no Linux path, the folders are checked and made by name
  // instead.
  const bool byHandle = trusted > 0 && WinToLinuxPath(path.substr(0, trusted), &trustedLinux, nullptr);
  std::string refused, failed;
  const auto own = [&](const std::string& folder) {
    DWORD attributes = 0;
    // A folder inside the trusted part is not looked at, and a missing one passes because it is
    // about to be made.
    if (folder.size() <= trusted || !Search(folder, [&](const WIN32_FIND_DATAA& d) { attributes = d.dwFileAttributes; }))
      return true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
      return true;
    refused = folder;
    return false;
  };
  const auto make = [&](const std::string& folder) {
    if (!byHandle || folder.size() <= trusted) {
      // The order matters: own must run first, since FileExists alone would accept a link or a
      // file as a folder already there.
      if (own(folder) && !FileExists(folder, false) && !CreateDirectoryA(folder.c_str(), nullptr)) failed = folder;
      return;
    }
    std::string linux;
    // Stands as the error when the path cannot be translated and no other reason is given.
    DWORD error = ERROR_PATH_NOT_FOUND;
    const int fd = WinToLinuxPath(folder, &linux, &error) ? WinOpenFolderBelow(linux, trustedLinux, true, &error) : -1;
    // The descriptor is needed just to prove that the folder could be entered or made, so it is
    // closed at once.
    if (fd >= 0)
      close(fd);
    else if (error == ERROR_DIRECTORY)
      refused = folder;
    else
      failed = folder;
  };
  size_t pos = 0;
  // A path that starts with a backslash skips this loop, so for it only the last folder is made.
  while (path[0] != '\\' && failed.empty() && refused.empty()) {
    size_t sep = path.find('\\', pos);
    // The separator after a drive is stepped over, so "C:" is not made as a folder. For "C:\a\b"
    // the loop makes "C:\a", and the call after it makes "C:\a\b".
    if (sep != std::string::npos && sep > 0 && path[sep - 1] == ':') sep = path.find('\\', sep + 1);
    if (sep == std::string::npos) break;
    make(path.substr(0, sep));
    pos = sep + 1;
  }
  if (refused.empty() && failed.empty()) make(path);
  // Code 711 tells of an entry that may not be used as a folder, 709 of one that could not be
  // made.
  if (!refused.empty()) {
    if (throwOnError) throw QorFileExcept(711, StrVector(refused));
    return false;
  }
  if (failed.empty()) return true;
  if (throwOnError) throw QorFileExcept(709, StrVector(failed));
  return false;
}

// Returns the flags as they were before the change, so a caller can put them back.
int Files::SetAttributes(std::string path, int flags, bool set) {
  const int old = FromWinAttributes(GetFileAttributesA(path.c_str()));
  // 0xFFFF is the mark FromWinAttributes gives when the attributes could not be read.
  if (old == 0xFFFF) throw QorFileExcept(705, StrVector(path));
  const int now = set ? (old | flags) : (old & ~flags);
  SetFileAttributesA(path.c_str(), ToWinAttributes(now));
  return old;
}

namespace {

// Read in both directions by the two functions below; an attribute without a row here is dropped
// by both.
const struct {
  int flag;
  DWORD win;
} kAttributeMap[] = {{faFolder, FILE_ATTRIBUTE_DIRECTORY},
                     {faHidden, FILE_ATTRIBUTE_HIDDEN},
                     {faReadOnly, FILE_ATTRIBUTE_READONLY},
                     {faSystem, FILE_ATTRIBUTE_SYSTEM}};

}  // namespace

DWORD Files::ToWinAttributes(int flags) {
  DWORD win = 0;
  for (const auto& a : kAttributeMap)
    if (flags & a.flag) win |= a.win;
  return win;
}

int Files::FromWinAttributes(DWORD attributes) {
  // Tested first because the invalid value has all bits set and would otherwise read as a file
  // with all four flags.
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0xFFFF;
  int flags = 0;
  for (const auto& a : kAttributeMap)
    if (attributes & a.win) flags |= a.flag;
  return flags;
}

std::string Files::ExtractFileName(const std::string& path) {
  size_t p = path.rfind('\\');
  // A drive path without a backslash is split at the colon, so "C:a.txt" gives "a.txt". A path
  // ending in a backslash gives an empty name.
  if (p == std::string::npos) p = path.rfind(':');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string Files::ExtractFilePath(const std::string& path, bool keepSeparator) {
  // The path is made full first, so a bare file name gives its current folder; a path that cannot
  // be expanded throws 705.
  const std::string s = ExpandFileName(path, true);
  size_t p = s.rfind('\\');
  if (p == std::string::npos) p = s.rfind(':');
  if (p == std::string::npos) return std::string();
  return s.substr(0, keepSeparator ? p + 1 : p);
}

std::string Files::ExpandFileName(const std::string& path, bool throwOnError) {
  // With no buffer the call returns the length needed; the second call fills a buffer of that
  // size. Nothing here asks whether the file exists.
  const DWORD n = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (n != 0) {
    std::vector<char> buf(n + 1, '\0');
    if (GetFullPathNameA(path.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr) != 0) return buf.data();
  }
  if (!throwOnError) return path;
  std::string program = qorutils::ModuleFileName(nullptr);
  // ExtractFileName splits at backslashes, so a Linux program path has to be turned into the
  // Windows form first.
  if (!program.empty() && program[0] == '/') program = LinuxToWinPath(program);
  // Cutting off the name keeps the separator: "C:\app\x.exe" is 12 characters less 5, which leaves
  // "C:\app\" ready for the path to follow.
  const std::string folder = program.substr(0, program.size() - ExtractFileName(program).size());
  throw QorFileExcept(705, StrVector(folder + path));
}

std::string Files::ChangeFileExt(std::string path, std::string ext) {
  if (ext == ".") ext.clear();
  if (!ext.empty() && ext[0] != '.') ext.insert(0, ".");
  const size_t dot = path.rfind('.');
  const size_t sep = path.rfind('\\');
  // A dot counts only after the last backslash: in "C:\v1.2\log" the dot is at 5 and the backslash
  // at 7, so "tmp" is appended and gives "C:\v1.2\log.tmp".
  const bool hasExt = dot != std::string::npos && (sep == std::string::npos || dot > sep);
  if (hasExt) return path.substr(0, dot) + ext;
  return path + ext;
}

std::string Files::IncludeTrailingBackslash(std::string path) {
  // An empty path stays empty; adding a backslash would turn it into the root.
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path;
}

std::string Files::ExcludeTrailingBackslash(std::string path) {
  // One backslash at most is removed, and a root such as "C:\" becomes "C:".
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}
