#include "platform/win/WinFind.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "base/ClassicText.h"
#include "base/MadeAnewInChild.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinPath.h"

namespace ecwin {

namespace {

struct Search {
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

std::mutex searchMutex;
std::set<Search*> searches;
// A forked child holds no search of its parent's.
[[maybe_unused]] const bool searchesAnewInChild = forkfresh::MadeAnewInChild<searchMutex, searches>();

char Up(char c) { return classic::ToUpper(c); }

bool Glob(const char* p, const char* n) {
  // Iterative '*' matching with one back-track point.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '?' || (*p && *p != '*' && Up(*p) == Up(*n))) {
      ++p;
      ++n;
    } else if (*p == '*') {
      star = p++;
      resume = n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Fills d for the entry; false when it is left out: a name too long, or an entry gone meanwhile
// (*error stays), or one that cannot be looked at (*error: why).
bool Fill(const std::string& linuxPath, const std::string& name, WIN32_FIND_DATAA& d, DWORD* error) {
  if (name.size() >= MAX_PATH) return false;
  struct stat st;
  // A link that points nowhere is listed all the same, as the link it is.
  if (stat(linuxPath.c_str(), &st) != 0 && lstat(linuxPath.c_str(), &st) != 0) {
    if (errno != ENOENT) *error = WinDeviceError(errno, linuxPath);
    return false;
  }
  std::memset(&d, 0, sizeof d);
  d.dwFileAttributes = WinAttributesOf(linuxPath, st);
  WinTimesOf(linuxPath, st, &d.ftLastWriteTime, &d.ftCreationTime, &d.ftLastAccessTime);
  if (!S_ISDIR(st.st_mode)) {
    d.nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    d.nFileSizeLow = static_cast<DWORD>(st.st_size);
  }
  std::memcpy(d.cFileName, name.c_str(), name.size() + 1);
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s) c = Up(c);
  return s;
}

}  // namespace

bool WinMatchPattern(const std::string& pattern, const std::string& name) {
  if (pattern == "*" || pattern == "*.*") return true;
  if (Glob(pattern.c_str(), name.c_str())) return true;
  // "x.*" also matches "x", a name without an extension.
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
    return Glob(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  return false;
}

namespace {

// The entries of the opened folder whose names match mask (a name without wildcards: that one
// entry, its letter case aside), in the search's order, each looked at through the folder's own
// handle: what is listed is that one folder's, whatever its name names meanwhile (where the
// system shows its processes' descriptors; else through folder, its path). Takes fd. A folder
// that cannot be read, or an entry of it that cannot be looked at (a medium whose driver died),
// lists nothing: *error tells why.
std::vector<WIN32_FIND_DATAA> ListFolder(int fd, const std::string& folder, const std::string& mask, bool atRoot,
                                         DWORD* error) {
  std::vector<WIN32_FIND_DATAA> entries;
  *error = ERROR_SUCCESS;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    *error = WinDeviceError(errno, "", fd);
    close(fd);
    return entries;
  }
  const bool wild = HasWildcard(mask);
  std::vector<std::string> names;
  std::string exact;
  // A name standing as it is written is looked at directly; only another letter case is searched.
  struct stat st;
  if (!wild && fstatat(dirfd(dir), mask.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) exact = mask;
  const auto next = [&]() -> const dirent* {
    errno = 0;
    const dirent* e = readdir(dir);
    if (!e && errno != 0) *error = WinDeviceError(errno, "", dirfd(dir));
    return e;
  };
  for (const dirent* e = exact.empty() ? next() : nullptr; e; e = next()) {
    const std::string name = e->d_name;
    const bool dots = name == "." || name == "..";
    if (wild) {
      if (!(atRoot && dots) && WinMatchPattern(mask, name)) names.push_back(name);
    } else if (!dots && classic::SameIgnoringCase(name, mask) && (exact.empty() || name == mask)) {
      exact = name;
    }
  }
  if (!exact.empty()) names.push_back(exact);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int rank = (a == "." ? 0 : a == ".." ? 1 : 2) - (b == "." ? 0 : b == ".." ? 1 : 2);
    if (rank != 0) return rank < 0;
    const std::string ua = Upper(a), ub = Upper(b);
    return ua != ub ? ua < ub : a < b;
  });
  // The entries through the opened folder itself.
  const std::string self = "/proc/self/fd/" + std::to_string(dirfd(dir));
  const std::string through = (access(self.c_str(), F_OK) == 0 ? self : folder) + "/";
  for (size_t i = 0; i < names.size() && *error == ERROR_SUCCESS; ++i) {
    WIN32_FIND_DATAA d;
    if (Fill(through + names[i], names[i], d, error)) entries.push_back(d);
  }
  closedir(dir);
  if (*error != ERROR_SUCCESS) entries.clear();
  return entries;
}

// A search of the entries listed (error: why the listing failed): the first in *data.
HANDLE Begin(std::vector<WIN32_FIND_DATAA> entries, WIN32_FIND_DATAA* data, DWORD error = ERROR_SUCCESS) {
  if (error != ERROR_SUCCESS) return SetLastError(error), INVALID_HANDLE_VALUE;
  if (entries.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
  auto* s = new Search;
  s->entries = std::move(entries);
  *data = s->entries[0];
  s->next = 1;
  std::lock_guard<std::mutex> lock(searchMutex);
  searches.insert(s);
  return s;
}

// A search of pattern: its folder opened by open (the folder's Linux path; the descriptor, or -1
// with the Windows error), its entries listed through that handle.
template <class Open>
HANDLE Find(LPCSTR pattern, WIN32_FIND_DATAA* data, Open open) {
  if (!pattern || !data) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  std::string text = pattern;
  for (char& c : text)
    if (c == '/') c = '\\';
  size_t cut = text.rfind('\\');
  if (cut == std::string::npos && text.size() >= 2 && text[1] == ':') cut = 1;
  const std::string folderWin = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  const std::string mask = cut == std::string::npos ? text : text.substr(cut + 1);
  if (mask.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
  std::string folder;
  DWORD err = ERROR_SUCCESS;
  if (!WinToLinuxPath(folderWin.empty() ? std::string(".") : folderWin, &folder, &err))
    return SetLastError(err), INVALID_HANDLE_VALUE;
  // A search naming a removable medium's folder with none mounted answers as the folder does.
  if (const DWORD state = WinMediumState(folder + "/" + mask); state != ERROR_SUCCESS)
    return SetLastError(state), INVALID_HANDLE_VALUE;
  if (text.size() >= WIN_PATH_MAX) return SetLastError(ERROR_FILENAME_EXCED_RANGE), INVALID_HANDLE_VALUE;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const int fd = open(folder.empty() ? std::string(".") : folder, &err);
  if (fd < 0) return SetLastError(err), INVALID_HANDLE_VALUE;
  const bool atRoot = folderWin.size() == 3 && folderWin[1] == ':';
  if (mask == "." || mask == "..") {
    close(fd);
    return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
  }
  std::vector<WIN32_FIND_DATAA> entries = ListFolder(fd, folder.empty() ? "." : folder, mask, atRoot, &err);
  return Begin(std::move(entries), data, err);
}

}  // namespace

HANDLE WinFindFirstFileIn(int folder, LPCSTR mask, WIN32_FIND_DATAA* data) {
  if (folder < 0 || !mask || !*mask || !data || std::strchr(mask, '/') || std::strchr(mask, '\\'))
    return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  const int fd = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return SetLastError(WinDeviceError(errno, "", folder)), INVALID_HANDLE_VALUE;
  // Read from its start, whatever the caller's descriptor read before.
  lseek(fd, 0, SEEK_SET);
  DWORD error = ERROR_SUCCESS;
  std::vector<WIN32_FIND_DATAA> entries = ListFolder(fd, "/proc/self/fd/" + std::to_string(folder), mask, true, &error);
  return Begin(std::move(entries), data, error);
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
  return Find(pattern, data, [](const std::string& folder, DWORD* error) {
    // The folder is the caller's, as it stands; never waited on.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) *error = ERROR_PATH_NOT_FOUND;
    return fd;
  });
}

HANDLE WinFindFirstFileBelow(LPCSTR pattern, LPCSTR base, WIN32_FIND_DATAA* data) {
  std::string trusted;
  DWORD err = ERROR_INVALID_PARAMETER;
  if (!base || !WinToLinuxPath(base, &trusted, &err)) return SetLastError(err), INVALID_HANDLE_VALUE;
  return Find(pattern, data, [&](const std::string& folder, DWORD* error) {
    const int fd = WinOpenFolderBelow(folder, trusted, false, error);
    if (fd < 0 && *error == ERROR_FILE_NOT_FOUND) *error = ERROR_PATH_NOT_FOUND;
    return fd;
  });
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data) {
  std::lock_guard<std::mutex> lock(searchMutex);
  auto it = searches.find(static_cast<Search*>(search));
  if (it == searches.end() || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Search* s = *it;
  if (s->next >= s->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = s->entries[s->next++];
  return TRUE;
}

BOOL FindClose(HANDLE search) {
  std::lock_guard<std::mutex> lock(searchMutex);
  auto it = searches.find(static_cast<Search*>(search));
  if (it == searches.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete *it;
  searches.erase(it);
  return TRUE;
}

}  // namespace ecwin
