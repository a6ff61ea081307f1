#include "platform/win/WinPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "base/ClassicText.h"
#include "base/MadeAnewInChild.h"

namespace ecwin {

namespace {

std::mutex driveMutex;
std::map<char, std::string> drives = {{'C', "/"}};

bool HasDrive(const std::string& p) { return p.size() >= 2 && p[1] == ':' && classic::IsAlpha(p[0]); }

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string LinuxCwd() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Joins a Linux folder and a rest that may start with a separator.
std::string JoinLinux(std::string folder, const std::string& rest) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t i = 0;
  while (i < rest.size() && IsSep(rest[i])) ++i;
  if (i == rest.size()) return folder;
  return (folder == "/" ? "" : folder) + "/" + rest.substr(i);
}

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Fixes the case of the components that exist under another case.
std::string ResolveCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string cur = path[0] == '/' ? "/" : "";
  size_t pos = path[0] == '/' ? 1 : 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string comp = path.substr(pos, next - pos);
    if (!comp.empty()) {
      std::string base = cur.empty() ? "" : (cur == "/" ? "/" : cur + "/");
      if (comp != "." && comp != ".." && !Exists(base + comp)) {
        bool found = false;
        if (DIR* d = opendir(cur.empty() ? "." : cur.c_str())) {
          while (dirent* e = readdir(d)) {
            if (classic::SameIgnoringCase(e->d_name, comp)) {
              comp = e->d_name;
              found = true;
              break;
            }
          }
          closedir(d);
        }
        if (!found) return base + path.substr(pos);
      }
      cur = base + comp;
    }
    if (next == path.size()) break;
    pos = next + 1;
  }
  if (path.back() == '/' && cur.back() != '/') cur += '/';
  return cur;
}

// The Windows form of the current folder, and its drive prefix ("C:" or "").
std::string CwdWin() { return LinuxToWinPath(LinuxCwd()); }

std::string DrivePrefix(const std::string& win) { return HasDrive(win) ? win.substr(0, 2) : std::string(); }

// The absolute Windows text of a path, not yet normalised.
std::string AbsoluteWin(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') return p;
  if (HasDrive(p)) {
    if (p.size() > 2 && p[2] == '\\') return p;
    std::string cwd = CwdWin();
    if (DrivePrefix(cwd).size() == 2 && classic::ToUpper(cwd[0]) == classic::ToUpper(p[0]))
      return cwd + "\\" + p.substr(2);
    return p.substr(0, 2) + "\\" + p.substr(2);
  }
  if (!p.empty() && p[0] == '\\') return DrivePrefix(CwdWin()) + p;
  return CwdWin() + "\\" + p;
}

// Resolves ".", ".." and doubled separators; keeps a trailing separator.
std::string Normalise(const std::string& abs) {
  std::string prefix;
  size_t pos = 0;
  if (abs.size() >= 2 && abs[0] == '\\' && abs[1] == '\\') {
    // \\server\share
    size_t s = abs.find('\\', 2);
    s = s == std::string::npos ? abs.size() : abs.find('\\', s + 1);
    if (s == std::string::npos) s = abs.size();
    prefix = abs.substr(0, s);
    pos = s;
  } else if (HasDrive(abs)) {
    prefix = abs.substr(0, 2);
    pos = 2;
  }
  std::vector<std::string> parts;
  while (pos < abs.size()) {
    size_t next = abs.find('\\', pos);
    if (next == std::string::npos) next = abs.size();
    std::string comp = abs.substr(pos, next - pos);
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    pos = next + 1;
  }
  std::string out = prefix + "\\";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
  const bool trailing = !abs.empty() && abs.back() == '\\';
  if (trailing && !parts.empty()) out += "\\";
  return out;
}

// The removable media's folders (WinSetMediaFolders), as lexical absolute Linux paths.
std::mutex mediaMutex;
std::vector<std::string> media;
std::atomic<bool> anyMedia{false};
// A forked child keeps the drives and media set.
[[maybe_unused]] const bool pathLocksAnewInChild = forkfresh::MadeAnewInChild<driveMutex, mediaMutex>();

// The absolute form of a Linux path with ".", ".." and doubled slashes resolved by their text.
std::string Lexical(const std::string& path) {
  const std::string absolute = !path.empty() && path[0] == '/' ? path : LinuxCwd() + "/" + path;
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= absolute.size()) {
    size_t next = absolute.find('/', pos);
    if (next == std::string::npos) next = absolute.size();
    const std::string comp = absolute.substr(pos, next - pos);
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!comp.empty() && comp != ".") {
      parts.push_back(comp);
    }
    pos = next + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Whether path is folder or lies below it (ASCII letters compared as Windows names are).
bool Within(const std::string& path, const std::string& folder) {
  if (path.size() < folder.size() || !classic::SameIgnoringCase(path.substr(0, folder.size()), folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

// A mount point field of /proc/self/mountinfo as a path: "\040" and the like are octal bytes.
std::string Unescaped(const char* field, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    const auto octal = [&](size_t at) { return at < size && field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Whether /proc/self/mountinfo lists path as a mount point.
bool ListedMountPoint(const std::string& path) {
  std::FILE* file = std::fopen("/proc/self/mountinfo", "re");
  if (!file) return false;
  bool listed = false;
  char line[8192];
  while (!listed && std::fgets(line, sizeof line, file)) {
    // "<id> <parent> <major:minor> <root> <mount point> <options> ...": the fifth field.
    const char* field = line;
    for (int skipped = 0; skipped < 4 && field; ++skipped) {
      field = std::strchr(field, ' ');
      if (field) ++field;
    }
    if (!field) continue;
    const char* end = std::strchr(field, ' ');
    listed = end && Unescaped(field, static_cast<size_t>(end - field)) == path;
  }
  std::fclose(file);
  return listed;
}

// The real path of an absolute path: its links resolved along the longest part of it that
// exists, the rest joined as written.
std::string RealPath(const std::string& absolute) {
  std::string existing = absolute, rest;
  for (;;) {
    if (char* real = realpath(existing.c_str(), nullptr)) {
      const std::string resolved = real;
      std::free(real);
      return rest.empty() ? resolved : JoinLinux(resolved, rest);
    }
    if (existing == "/") return absolute;
    const size_t slash = existing.rfind('/');
    rest = existing.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
}

// The folder holding a real path ("/" for the root).
std::string Parent(const std::string& real) {
  const size_t slash = real.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : real.substr(0, slash);
}

// The mount of an entry (a path, or the descriptor itself when path is empty), as the system
// numbers its mounts; 0 where it does not tell.
uint64_t MountOf(int fd, const std::string& path) {
  struct statx sx {};
  if (statx(fd, path.c_str(), path.empty() ? AT_EMPTY_PATH : 0, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
    return 0;
  return sx.stx_mnt_id;
}

// Whether a medium is mounted at folder (a real path): it is a folder whose device differs from
// its parent's, or the mount table lists it (a mount of the same file system keeps the device).
bool Mounted(const std::string& folder) {
  struct stat here {}, parent {};
  if (stat(folder.c_str(), &here) != 0 || !S_ISDIR(here.st_mode)) return false;
  if (stat(Parent(folder).c_str(), &parent) == 0 && parent.st_dev != here.st_dev) return true;
  return ListedMountPoint(folder);
}

// The real folder of the listed medium that the real path lies at or under; empty for none.
std::string MediumHolding(const std::string& real) {
  std::vector<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(mediaMutex);
    folders = media;
  }
  for (const std::string& folder : folders)
    if (const std::string listed = RealPath(folder); Within(real, listed)) return listed;
  return "";
}

}  // namespace

DWORD WinMediumState(const std::string& linuxPath) {
  if (!anyMedia.load(std::memory_order_acquire)) return ERROR_SUCCESS;
  // A folder is known by its real path, however it or the listed folder is written.
  const std::string medium = MediumHolding(RealPath(Lexical(linuxPath)));
  return medium.empty() || Mounted(medium) ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_NOT_READY);
}

DWORD WinMediumOfFolder(int fd, const std::string& linuxPath, WinMedium* medium) {
  *medium = WinMedium{};
  if (!anyMedia.load(std::memory_order_acquire)) return ERROR_SUCCESS;
  // On a medium by the path it was opened by, or by what it is (its real path now).
  std::string listed = MediumHolding(RealPath(Lexical(linuxPath)));
  if (listed.empty()) {
    char real[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real, sizeof real - 1);
    if (n > 0 && real[0] == '/') listed = MediumHolding(std::string(real, static_cast<size_t>(n)));
  }
  if (listed.empty()) return ERROR_SUCCESS;
  struct stat st {};
  if (fstat(fd, &st) != 0) return ERROR_NOT_READY;
  medium->folder = listed;
  medium->mount = MountOf(fd, "");
  medium->device = static_cast<uint64_t>(st.st_dev);
  return WinMediumReached(*medium) ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_NOT_READY);
}

bool WinMediumReached(const WinMedium& medium) {
  if (medium.folder.empty()) return true;
  // The mount the descriptor was opened on is the one there now: not the station's disk beneath
  // it, nor a medium taken out since (its mount detached) or another one put in.
  const uint64_t there = MountOf(AT_FDCWD, medium.folder), beneath = MountOf(AT_FDCWD, Parent(medium.folder));
  if (medium.mount != 0 && there != 0 && beneath != 0) return medium.mount == there && there != beneath;
  // Where the system does not number its mounts: by the device.
  struct stat here {}, parent {};
  return Mounted(medium.folder) && stat(medium.folder.c_str(), &here) == 0 && stat(Parent(medium.folder).c_str(), &parent) == 0 &&
         static_cast<uint64_t>(here.st_dev) == medium.device && here.st_dev != parent.st_dev;
}

namespace {

// The Linux path of a Windows path text through the drive map (WinToLinuxPath without the
// removable media).
bool Convert(const std::string& winPath, std::string* linuxPath, DWORD* error) {
  DWORD err = ERROR_SUCCESS;
  std::string out;
  if (winPath.empty()) {
    err = ERROR_PATH_NOT_FOUND;
  } else if (winPath.size() >= WIN_PATH_MAX) {
    err = ERROR_FILENAME_EXCED_RANGE;
  } else if (winPath.size() >= 2 && IsSep(winPath[0]) && IsSep(winPath[1])) {
    err = ERROR_PATH_NOT_FOUND;  // network paths are not served
  } else if (HasDrive(winPath)) {
    const std::string root = WinGetDrive(winPath[0]);
    const std::string rest = winPath.substr(2);
    if (root.empty()) {
      err = ERROR_PATH_NOT_FOUND;
    } else if (!rest.empty() && IsSep(rest[0])) {
      out = JoinLinux(root, rest);
    } else {
      const std::string cwd = CwdWin();
      const bool onDrive = HasDrive(cwd) && classic::ToUpper(cwd[0]) ==
                                               classic::ToUpper(winPath[0]);
      out = JoinLinux(onDrive ? LinuxCwd() : root, rest);
    }
  } else {
    out = winPath;
  }
  if (err != ERROR_SUCCESS) {
    if (error) *error = err;
    return false;
  }
  for (char& c : out)
    if (c == '\\') c = '/';
  *linuxPath = ResolveCase(out);
  if (error) *error = ERROR_SUCCESS;
  return true;
}

DWORD CopyOut(const std::string& s, DWORD n, LPSTR buf) {
  if (!buf || n <= s.size()) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buf, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

}  // namespace

void WinSetDrive(char letter, const std::string& linuxFolder) {
  const char d = classic::ToUpper(letter);
  std::lock_guard<std::mutex> lock(driveMutex);
  if (linuxFolder.empty())
    drives.erase(d);
  else
    drives[d] = linuxFolder;
}

std::string WinGetDrive(char letter) {
  std::lock_guard<std::mutex> lock(driveMutex);
  auto it = drives.find(classic::ToUpper(letter));
  return it == drives.end() ? std::string() : it->second;
}

void WinResetDrives() {
  std::lock_guard<std::mutex> lock(driveMutex);
  drives = {{'C', "/"}};
}

void WinSetMediaFolders(const std::vector<std::string>& winFolders) {
  std::vector<std::string> folders;
  for (const std::string& winFolder : winFolders) {
    std::string folder;
    if (!Convert(winFolder, &folder, nullptr)) continue;
    folder = Lexical(folder);
    if (folder != "/") folders.push_back(folder);
  }
  std::lock_guard<std::mutex> lock(mediaMutex);
  media = std::move(folders);
  anyMedia.store(!media.empty(), std::memory_order_release);
}

std::vector<std::string> WinGetMediaFolders() {
  std::lock_guard<std::mutex> lock(mediaMutex);
  return media;
}

namespace {

// Whether a file system of this kind is one of removable media.
bool RemovableKind(const struct statfs& fs) {
  constexpr unsigned long kKinds[] = {
      0x4d44,      // FAT (msdos, vfat)
      0x2011BAB0,  // exFAT
      0x9660,      // ISO 9660
      0x15013346,  // UDF
      0x65735546,  // FUSE (fusefat, exfat-fuse, ntfs-3g)
  };
  for (const unsigned long kind : kKinds)
    if (static_cast<unsigned long>(fs.f_type) == kind) return true;
  return false;
}

// Whether the file system of fd, or of linuxPath (its nearest existing folder), is of removable
// media or no longer answers.
bool MediumFileSystem(const std::string& linuxPath, int fd) {
  struct statfs fs;
  if (fd >= 0) {
    if (fstatfs(fd, &fs) == 0) return RemovableKind(fs);
    if (WinDeviceGone(errno)) return true;
  }
  if (linuxPath.empty()) return false;
  for (std::string at = Lexical(linuxPath);;) {
    if (statfs(at.c_str(), &fs) == 0) return RemovableKind(fs);
    if (WinDeviceGone(errno)) return true;
    if (at == "/" || (errno != ENOENT && errno != ENOTDIR)) return false;
    const size_t slash = at.rfind('/');
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
}

}  // namespace

bool WinOnMedium(const std::string& linuxPath, int fd) {
  std::string path = linuxPath.empty() ? std::string() : Lexical(linuxPath);
  if (path.empty() && fd >= 0) {
    char real[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real, sizeof real - 1);
    if (n > 0 && real[0] == '/') path.assign(real, static_cast<size_t>(n));
  }
  if (!path.empty() && anyMedia.load(std::memory_order_acquire)) {
    std::vector<std::string> folders;
    {
      std::lock_guard<std::mutex> lock(mediaMutex);
      folders = media;
    }
    // By the text first: a medium whose driver died cannot resolve a link.
    for (const std::string& folder : folders)
      if (Within(path, folder)) return true;
    if (!MediumHolding(RealPath(path)).empty()) return true;
  }
  return MediumFileSystem(linuxPath, fd);
}

DWORD WinDeviceError(int err, const std::string& linuxPath, int fd) {
  if (WinDeviceGone(err) && WinOnMedium(linuxPath, fd)) return ERROR_NOT_READY;
  return WinErrorFromErrno(err);
}

int WinWriteErrno(int err, int fd, const std::string& linuxPath, uint64_t needed) {
  if (err != EPERM) return err;
  struct statvfs room;
  bool looked = fd >= 0 && fstatvfs(fd, &room) == 0;
  // A file or folder not made yet: the folder that was to hold it.
  for (std::string at = linuxPath.empty() ? std::string() : Lexical(linuxPath); !looked && !at.empty();) {
    looked = statvfs(at.c_str(), &room) == 0;
    if (looked || at == "/" || (errno != ENOENT && errno != ENOTDIR)) break;
    const size_t slash = at.rfind('/');
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
  if (!looked) return err;
  const uint64_t free = static_cast<uint64_t>(room.f_bavail) * room.f_frsize;
  return room.f_bavail == 0 || free < needed ? ENOSPC : err;
}

bool WinToLinuxPath(const std::string& winPath, std::string* linuxPath, DWORD* error) {
  std::string out;
  if (!Convert(winPath, &out, error)) return false;
  if (const DWORD state = WinMediumState(out); state != ERROR_SUCCESS) {
    if (error) *error = state;
    return false;
  }
  if (linuxPath) *linuxPath = std::move(out);
  return true;
}

std::string LinuxToWinPath(const std::string& linuxPath) {
  char best = 0;
  size_t bestLen = 0;
  {
    std::lock_guard<std::mutex> lock(driveMutex);
    for (const auto& [letter, root] : drives) {
      std::string r = root;
      while (r.size() > 1 && r.back() == '/') r.pop_back();
      const bool inside = r == "/" ? !linuxPath.empty() && linuxPath[0] == '/'
                                   : linuxPath == r || linuxPath.compare(0, r.size() + 1, r + "/") == 0;
      const size_t len = r == "/" ? 1 : r.size();
      if (inside && (best == 0 || len > bestLen)) {
        best = letter;
        bestLen = len;
      }
    }
  }
  std::string rest = best ? linuxPath.substr(bestLen == 1 ? 1 : bestLen) : linuxPath;
  for (char& c : rest)
    if (c == '/') c = '\\';
  if (!best) return rest;
  if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
  return std::string(1, best) + ":\\" + rest;
}

DWORD GetFullPathNameA(LPCSTR path, DWORD n, LPSTR buf, LPSTR* filePart) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const std::string full = Normalise(AbsoluteWin(path));
  const DWORD r = CopyOut(full, n, buf);
  if (filePart && buf && r < n) {
    const size_t slash = full.rfind('\\');
    *filePart = slash == std::string::npos || slash + 1 == full.size() ? nullptr : buf + slash + 1;
  }
  return r;
}

DWORD GetCurrentDirectoryA(DWORD n, LPSTR buf) { return CopyOut(CwdWin(), n, buf); }

BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::string target;
  DWORD err;
  if (!path || !WinToLinuxPath(path, &target, &err)) {
    SetLastError(path ? err : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (chdir(target.c_str()) != 0) {
    SetLastError(WinDeviceError(errno, target));
    return FALSE;
  }
  return TRUE;
}

}  // namespace ecwin
