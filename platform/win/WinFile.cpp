#include "platform/win/WinFile.h"

#include "base/MadeAtLoad.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/StandardStreams.h"
#include "platform/win/WinFind.h"
#include "platform/win/WinPath.h"
#include "platform/win/WinWriters.h"

namespace ecwin {

namespace {

const char kAttrName[] = "user.winattr";
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

struct FileObj {
  int fd = -1;
  DWORD access = 0;
  DWORD share = 0;
  bool appends = false;  // FILE_APPEND_DATA: every write at the end
  dev_t dev = 0;
  ino_t ino = 0;
  std::string winPath;
  std::string linuxPath;
  std::vector<std::pair<uint64_t, uint64_t>> locks;  // offset, length
  bool heldAsWriter = false;  // its file is held as written (WinHoldAsWriter)
};

// CreateFileA of entry in the opened folder (AT_FDCWD: entry is a path); target: its path,
// path: the Windows path the fault hook and the handle are told.
HANDLE CreateIn(int folder, const std::string& entry, const std::string& target, LPCSTR path, DWORD access, DWORD share,
                DWORD disposition, DWORD flags);
// Moves srcEntry of the opened folder src (AT_FDCWD: srcEntry is a path; from: its path) to to,
// its name taken in to's folder entered below trusted (OpenFolderBelow), as WinMoveFileBelow
// without the fault hook; the Windows error.
DWORD MoveBelow(int src, const std::string& srcEntry, const std::string& from, const std::string& to,
                const std::string& trusted, DWORD flags);

// Recursive: a fork from a signal handler that interrupted this thread inside it goes on.
std::recursive_mutex registryMutex;
std::set<FileObj*> handles;
// Descriptors held as written (WinHoldAsWriter) that are no handle's (a print's temporary file),
// with the file each holds: a number closed without WinCloseHeld and used again is no hold.
std::map<int, std::pair<dev_t, ino_t>> heldDescriptors;
WinFaultHook faultHook;

// A child the host forks (without exec) shares the open file descriptions of the handles: a
// range lock or a writer's hold, taken before the fork or by the parent after it, would stay
// with the child after this process ended (a temporary file judged written still, a range
// refused). The child closes the descriptor of every handle, and the held descriptors of no
// handle, at once; a handle answers ERROR_INVALID_HANDLE there, and its number is never read,
// written or closed again. A handle's descriptor is made and recorded, and closed and forgotten,
// in one step under the registry's lock, which the fork takes first; so is a hold taken and
// recorded.
void LetHoldsGoInChild() {
  for (FileObj* f : handles)
    if (f->fd >= 0) {
      close(f->fd);
      f->fd = -1;
    }
  for (const auto& [fd, file] : heldDescriptors) {
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_dev == file.first && st.st_ino == file.second) close(fd);
  }
  heldDescriptors.clear();
  std::construct_at(&registryMutex);  // held by the forking thread
}
[[maybe_unused]] const bool forkHandled =
    pthread_atfork([] { registryMutex.lock(); }, [] { registryMutex.unlock(); }, LetHoldsGoInChild) == 0;

FileObj* Obj(HANDLE h) {
  const std::lock_guard lock(registryMutex);
  auto it = handles.find(static_cast<FileObj*>(h));
  return it == handles.end() ? nullptr : *it;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool Faulted(const char* call, const std::string& path) {
  WinFaultHook hook;
  {
    const std::lock_guard lock(registryMutex);
    hook = faultHook;
  }
  if (!hook) return false;
  const DWORD err = hook(call, path);
  if (err == 0) return false;
  SetLastError(err);
  return true;
}

// The Linux path of a call's path argument; false with the last error set.
bool ToLinux(LPCSTR path, std::string* out) {
  DWORD err = ERROR_INVALID_PARAMETER;
  if (!path || !WinToLinuxPath(path, out, &err)) {
    SetLastError(err);
    return false;
  }
  return true;
}

bool ReadOnlyMode(const struct stat& st) { return (st.st_mode & 0222) == 0; }

DWORD StoredAttributes(const std::string& linuxPath) {
  char buf[16] = {};
  const ssize_t n = getxattr(linuxPath.c_str(), kAttrName, buf, sizeof buf - 1);
  return n > 0 ? static_cast<DWORD>(std::strtoul(buf, nullptr, 10)) & kKeptAttributes : 0;
}

void StoreAttributes(const std::string& linuxPath, DWORD attributes) {
  const std::string text = std::to_string(attributes & kKeptAttributes);
  setxattr(linuxPath.c_str(), kAttrName, text.data(), text.size(), 0);  // ignored where unsupported
}

// The path through which the system reaches exactly the entry a descriptor holds (even one
// opened with O_PATH), whatever its name names now.
std::string SelfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Sets the read-only bit and the kept attributes of the entry at linuxPath itself: opened without
// following a link and without opening what it is (a pipe or a device is never waited on), and
// changed only when the opened entry is a plain file or a folder (else ERROR_ACCESS_DENIED), through
// the opened entry, so one swapped in after the check is never changed.
DWORD SetAttributesOf(const std::string& linuxPath, DWORD attributes) {
  const int fd = open(linuxPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return WinPathError(errno, linuxPath);
  struct stat st;
  DWORD error = ERROR_SUCCESS;
  if (fstat(fd, &st) != 0) {
    error = WinErrorFromErrno(errno);
  } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    error = ERROR_ACCESS_DENIED;
  } else {
    const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    const mode_t mode = readOnly ? (st.st_mode & 07777 & ~0222) : ((st.st_mode & 07777) | S_IWUSR);
    if (chmod(SelfPath(fd).c_str(), mode) != 0) error = WinErrorFromErrno(errno);
    else StoreAttributes(SelfPath(fd), attributes);
  }
  close(fd);
  return error;
}

bool Overlaps(uint64_t a, uint64_t alen, uint64_t b, uint64_t blen) { return a < b + blen && b < a + alen; }

// Whether another open file description holds a lock on [offset, offset+len)
// that the access conflicts with.
bool RangeLockedByOther(const FileObj& f, uint64_t offset, uint64_t len, bool write) {
  if (len == 0) return false;
  struct flock fl {};
  fl.l_type = write ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(len);
  if (fcntl(f.fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool ShareConflict(const FileObj& open, DWORD access, DWORD share) {
  if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return true;
  if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return true;
  if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
  if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  return false;
}

// A handle of the parent's, closed in a forked child (LetHoldsGoInChild), shares nothing there.
bool SharingViolation(const struct stat& st, DWORD access, DWORD share) {
  const std::lock_guard lock(registryMutex);
  for (FileObj* f : handles)
    if (f->fd >= 0 && f->dev == st.st_dev && f->ino == st.st_ino && ShareConflict(*f, access, share)) return true;
  return false;
}

// Copies what in holds to out, counting the bytes into *total. hookPath: the fault hook's look
// at each read.
bool CopyData(int in, int out, const std::string& hookPath, off_t* total) {
  std::vector<char> buf(1 << 16);
  *total = 0;
  for (;;) {
    if (Faulted("ReadFile", hookPath)) return errno = EIO, false;
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    *total += n;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) errno = WinWriteErrno(errno, out, "", static_cast<uint64_t>(n - done));
      if (w <= 0) return false;
      done += w;
    }
  }
}

// Whether the entry is what was opened and has not changed since st was taken of it.
bool Unchanged(const struct stat& st, const struct stat& now) {
  // The change time too: a writer may set the last-write time back, never the change time.
  return now.st_dev == st.st_dev && now.st_ino == st.st_ino && now.st_size == st.st_size &&
         now.st_mtim.tv_sec == st.st_mtim.tv_sec && now.st_mtim.tv_nsec == st.st_mtim.tv_nsec &&
         now.st_ctim.tv_sec == st.st_ctim.tv_sec && now.st_ctim.tv_nsec == st.st_ctim.tv_nsec;
}

// Opens an entry for reading without waiting (a pipe or a device never blocks the open) and
// keeps it only when the opened handle is a plain file; -1 with the Windows error otherwise. Unless
// follow, a symbolic link is refused (ERROR_ACCESS_DENIED), never read through.
int OpenPlainForReading(const std::string& path, bool follow, struct stat* st, DWORD* error, int folder = AT_FDCWD) {
  const int fd =
      stdstreams::OffStandardStreams(openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW)));
  if (fd < 0) {
    *error = errno == ELOOP ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : WinPathError(errno, path);
    return -1;
  }
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(fd);
    *error = ERROR_ACCESS_DENIED;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Reads what fd holds from where it stands into *bytes, at most limit bytes (more:
// ERROR_INSUFFICIENT_BUFFER); the Windows error.
DWORD ReadAll(int fd, size_t limit, std::string* bytes) {
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WinDeviceError(errno, "", fd);
    if (n == 0) return ERROR_SUCCESS;
    if (bytes->size() + static_cast<size_t>(n) > limit) return ERROR_INSUFFICIENT_BUFFER;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

// Copies a regular file's data, mode and times into a file of its own beside dst (created new,
// never through an entry standing there), which takes dst's name once complete and flushed. The
// source is read from one handle; a source that changed while it was read is not copied
// (ERROR_SHARING_VIOLATION: it is still being written). A partial copy is removed. Unless follow,
// a symbolic link at src is refused (ERROR_ACCESS_DENIED), never read through. *copied: the
// source as it was copied.
DWORD CopyRegular(const std::string& src, const std::string& dst, bool follow, struct stat* copied = nullptr) {
  struct stat st;
  DWORD openError = ERROR_SUCCESS;
  const int in = OpenPlainForReading(src, follow, &st, &openError);
  if (in < 0) return openError;
  const std::string hookPath = LinuxToWinPath(src);
  // Held from its creation until it has its name or is gone. The fault hook sees the copy's
  // creation as "CreateFileA" of its temporary name.
  std::string part;
  bool refused = false;
  DWORD hookError = ERROR_SUCCESS;
  const auto create = [&](const std::string& made) {
    refused = Faulted("CreateFileA", LinuxToWinPath(made));
    hookError = refused ? GetLastError() : static_cast<DWORD>(ERROR_SUCCESS);
    if (refused) return -1;
    const int fd = stdstreams::OffStandardStreams(open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd < 0) errno = WinWriteErrno(errno, -1, made);
    return fd;
  };
  const int out = WinCreateHeld(dst, kWinCopySuffix, &part, create, WinCloseHeld);
  if (out < 0) {
    const DWORD failure = refused ? hookError : WinPathError(errno, dst);
    close(in);
    return failure;
  }
  off_t total = 0;
  bool ok = CopyData(in, out, hookPath, &total);
  int err = ok ? 0 : errno;
  // The copy is checked against the original: every byte of it, from a source that stood still.
  struct stat after;
  if (ok && (Faulted("ReadFile", hookPath) || fstat(in, &after) != 0 || !Unchanged(st, after) || total != st.st_size)) {
    ok = false;
    err = EBUSY;
  }
  if (ok && fsync(out) != 0) {
    ok = false;
    err = errno;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out, times);
  // The attributes go with the copy before it takes the name: never set on what the name shows.
  if (const DWORD kept = StoredAttributes(SelfPath(in))) StoreAttributes(SelfPath(out), kept);
  fchmod(out, st.st_mode & 07777);
  close(in);
  if (ok && rename(part.c_str(), dst.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) unlink(part.c_str());
  // Held until it has its name or is gone; flushed before, so the close changes nothing of it.
  WinCloseHeld(out);
  if (!ok) {
    if (err == EBUSY) return ERROR_SHARING_VIOLATION;
    return err ? WinErrorFromErrno(err) : static_cast<DWORD>(ERROR_WRITE_FAULT);
  }
  if (copied) *copied = st;
  return ERROR_SUCCESS;
}

// Whether an entry stands at the path that is neither a plain file nor a folder (a link, a pipe,
// a device, a socket): nothing is written or renamed over it.
bool ForeignEntry(const std::string& entry, int folder = AT_FDCWD) {
  struct stat st;
  return fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void SyncFolderOf(const std::string& linuxPath) {
  const size_t slash = linuxPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : linuxPath.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// The handle's object when a read or write of n bytes at the file pointer may
// go on; null with the last error set otherwise.
FileObj* BeginTransfer(HANDLE h, LPOVERLAPPED overlapped, DWORD need, const char* call, DWORD n) {
  FileObj* f = Obj(h);
  DWORD error = ERROR_SUCCESS;
  if (!f || overlapped)
    error = f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
  else if (!(f->access & need))
    error = ERROR_ACCESS_DENIED;
  else if (Faulted(call, f->winPath))
    return nullptr;
  else if (RangeLockedByOther(*f, static_cast<uint64_t>(lseek(f->fd, 0, f->appends && need == GENERIC_WRITE ? SEEK_END : SEEK_CUR)),
                              n, need == GENERIC_WRITE))
    error = ERROR_LOCK_VIOLATION;
  if (error == ERROR_SUCCESS) return f;
  SetLastError(error);
  return nullptr;
}

}  // namespace

DWORD WinPathError(int err, const std::string& linuxPath) {
  if (err == ENOENT) {
    const size_t slash = linuxPath.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st;
      if (stat(linuxPath.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    }
    return ERROR_FILE_NOT_FOUND;
  }
  if (err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  return WinDeviceError(err, linuxPath);
}

DWORD WinAttributesOf(const std::string& linuxPath, const struct stat& st) {
  DWORD a = StoredAttributes(linuxPath);
  struct stat entry;
  if (lstat(linuxPath.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) a |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) a |= FILE_ATTRIBUTE_DEVICE;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (ReadOnlyMode(st)) a |= FILE_ATTRIBUTE_READONLY;
  const size_t slash = linuxPath.rfind('/');
  const std::string name = slash == std::string::npos ? linuxPath : linuxPath.substr(slash + 1);
  if (name.size() > 1 && name[0] == '.' && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

void WinTimesOf(const std::string& linuxPath, const struct stat& st, FILETIME* write, FILETIME* creation,
                FILETIME* access) {
  if (write) *write = WinUnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (access) *access = WinUnixToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  if (creation) {
    struct statx sx {};
    if (statx(AT_FDCWD, linuxPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
      *creation = WinUnixToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    else
      *creation = WinUnixToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  }
}

namespace {

// The start of process pid in clock ticks since the boot (field 22 of /proc/<pid>/stat); 0 when
// it cannot be read (no such process).
unsigned long long ProcessStart(long pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
  if (!file) return 0;
  char text[1024];
  const size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[n] = '\0';
  const char* at = std::strrchr(text, ')');  // the command name may hold anything but ends there
  unsigned long long start = 0;
  if (!at || std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                         &start) != 1)
    return 0;
  return start;
}

unsigned Hashed(const std::string& text) {
  unsigned hash = 2166136261u;  // FNV-1a
  for (const unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// The first line of a small system file; empty when it cannot be read.
std::string FirstLine(const char* path) {
  std::string line;
  if (std::FILE* file = std::fopen(path, "re")) {
    char text[128] = {};
    if (std::fgets(text, sizeof text, file)) line = text;
    std::fclose(file);
  }
  return line;
}

// This running system's mark: the boot and the process-number space, hashed. Two writers of one
// mark number their processes alike; a writer of another mark (another workstation, the same
// one before its restart, another container) cannot be looked up here.
unsigned BootMark() {
  static const unsigned mark = [] {
    char space[64] = {};
    const bool spaced = readlink("/proc/self/ns/pid", space, sizeof space - 1) > 0;
    return Hashed(FirstLine("/proc/sys/kernel/random/boot_id") + (spaced ? space : ""));
  }();
  return mark;
}

// This machine's mark, the same across its restarts: its machine id and its name, hashed. Where
// neither can be read the machine is not told apart from another, and its mark is that of the
// running system (nothing of an earlier boot is then known as its own).
unsigned MachineMark() {
  static const unsigned mark = [] {
    std::string seen = FirstLine("/etc/machine-id");
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) seen += std::string("\n") + host;
    return seen.size() > 1 ? Hashed(seen) : BootMark();
  }();
  return mark;
}

// The letter before the process of a WinUniqueName whose writer holds it (WinHoldAsWriter).
constexpr char kHeldForm = 'w';
// Where a writer's lock starts (reaching to the end): far beyond any byte a file holds, so that
// it meets no range a reader locks (LockFile) once the file has its name.
constexpr off_t kWriterMark = off_t{1} << 62;

// A process as the marks tell it: its number and start, its machine and the boot it runs in.
struct ProcessMark {
  long pid = 0;
  unsigned long long started = 0;
  unsigned machine = 0, boot = 0;
};

// This process's mark (a forked child is a process of its own).
ProcessMark OwnMark() {
  static std::atomic<long> startedPid{0};
  static std::atomic<unsigned long long> started{0};
  const long pid = static_cast<long>(getpid());
  if (startedPid != pid) {
    started = ProcessStart(pid);
    startedPid = pid;
  }
  return {pid, started.load(), MachineMark(), BootMark()};
}

// Whether the process of mark runs: another machine's cannot be looked up here; this machine
// before its restart runs none of its processes any more.
WinWriter WriterOf(const ProcessMark& mark) {
  if (mark.machine != MachineMark()) return WinWriter::Unknown;
  if (mark.boot != BootMark()) return WinWriter::Ended;
  if (mark.pid <= 0 || mark.started == 0) return WinWriter::Unknown;
  return ProcessStart(mark.pid) == mark.started ? WinWriter::Running : WinWriter::Ended;
}

// The parts of text between its dashes.
std::vector<std::string> DashParts(const std::string& text) {
  std::vector<std::string> parts(1);
  for (const char c : text)
    if (c == '-')
      parts.emplace_back();
    else
      parts.back() += c;
  return parts;
}

bool IsDigits(const std::string& text, const char* allowed, size_t size) {
  return !text.empty() && text.size() <= size && text.find_first_not_of(allowed) == std::string::npos;
}
bool IsDecimal(const std::string& text, size_t size) { return IsDigits(text, "0123456789", size); }
bool IsEightHex(const std::string& text) { return text.size() == 8 && IsDigits(text, "0123456789abcdef", 8); }
unsigned HexValue(const std::string& text) { return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16)); }

// The mark of a process number (decimal, at most 9 digits), start (decimal), machine and boot
// (eight hex digits each); false when a part is not of its form.
bool ReadMark(const std::string& pid, const std::string& started, const std::string& machine, const std::string& boot,
              ProcessMark* mark) {
  if (!IsDecimal(pid, 9) || !IsDecimal(started, 19) || !IsEightHex(machine) || !IsEightHex(boot)) return false;
  *mark = {std::strtol(pid.c_str(), nullptr, 10), std::strtoull(started.c_str(), nullptr, 10), HexValue(machine),
           HexValue(boot)};
  return true;
}

}  // namespace

std::string WinProcessMark() {
  const ProcessMark mark = OwnMark();
  char text[64];
  std::snprintf(text, sizeof text, "%ld-%llu-%08x-%08x", mark.pid, mark.started, mark.machine, mark.boot);
  return text;
}

namespace {
// The marks and the names' salt made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool marksMadeAtLoad = forkfresh::MadeAtLoad([] { WinUniqueName(std::string(), ""); });
}  // namespace

WinWriter WinProcessMarkWriter(const std::string& mark) {
  const std::vector<std::string> parts = DashParts(mark);
  ProcessMark read;
  if (parts.size() != 4 || !ReadMark(parts[0], parts[1], parts[2], parts[3], &read)) return WinWriter::Foreign;
  return WriterOf(read);
}

std::string WinUniqueName(const std::string& path, const char* suffix) {
  static std::atomic<unsigned> sequence{0};
  static const unsigned salt = [] {
    std::random_device device;
    return static_cast<unsigned>(device());
  }();
  const ProcessMark own = OwnMark();
  char unique[112];
  std::snprintf(unique, sizeof unique, ".~%c%ld-%u-%08x-%llu-%08x-%08x", kHeldForm, own.pid, ++sequence,
                salt ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()), own.started,
                own.machine, own.boot);
  return path + unique + suffix;
}

bool WinHoldAsWriter(int fd) {
  struct flock mark {};
  mark.l_type = F_WRLCK;
  mark.l_whence = SEEK_SET;
  mark.l_start = kWriterMark;
  {
    const std::lock_guard lock(registryMutex);
    if (fcntl(fd, F_OFD_SETLK, &mark) != 0) {
      // A clean-up holds it to remove it (WinRemoveLeftover): it is no longer the writer's.
      if (errno == EAGAIN || errno == EACCES) return errno = ENOENT, false;
      return true;
    }
    bool ofHandle = false;
    for (FileObj* f : handles)
      if (f->fd == fd) ofHandle = f->heldAsWriter = true;
    struct stat st;
    if (!ofHandle && fstat(fd, &st) == 0) heldDescriptors[fd] = {st.st_dev, st.st_ino};
  }
  // Held; but a clean-up may have removed it before: then it is gone.
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (st.st_nlink == 0) return errno = ENOENT, false;
  return true;
}

int WinCloseHeld(int fd) {
  const std::lock_guard lock(registryMutex);
  heldDescriptors.erase(fd);
  return close(fd);
}

WinForkGuard::WinForkGuard() { registryMutex.lock(); }
WinForkGuard::~WinForkGuard() { registryMutex.unlock(); }

namespace {

// Whether a writer holds the entry (a name or a path in the opened folder) of a name of the
// held form made on machine. With remove, an entry no writer holds is removed under a read lock
// of its own, so that no writer takes it meanwhile (WinHoldAsWriter then finds it gone), and only
// while its name still names the file so judged.
WinWriter HeldWriter(int folder, const std::string& entry, unsigned machine, bool remove) {
  const WinForkGuard noFork;  // the clean-up's lock never stays with a child
  const int fd = openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? WinWriter::Ended : WinWriter::Unknown;
  struct stat st, named;
  WinWriter writer = WinWriter::Unknown;
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    writer = WinWriter::Ended;
  } else if (machine == MachineMark() || !WinSharedAcrossMachines(fd)) {
    struct flock whole {};
    whole.l_type = remove ? F_RDLCK : F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (!remove) {
      if (fcntl(fd, F_OFD_GETLK, &whole) == 0) writer = whole.l_type == F_UNLCK ? WinWriter::Ended : WinWriter::Running;
    } else if (fcntl(fd, F_OFD_SETLK, &whole) == 0) {
      writer = WinWriter::Ended;
      if (fstatat(folder, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
          named.st_ino == st.st_ino)
        unlinkat(folder, entry.c_str(), 0);
    } else if (errno == EAGAIN || errno == EACCES) {
      writer = WinWriter::Running;
    }
  }
  close(fd);  // the clean-up's lock goes with it
  return writer;
}

// The writer of the entry (in the opened folder; null: none can be opened) named name, as
// WinUniqueNameWriter tells it; with remove, a plain file of a writer known to have ended is
// removed (WinRemoveLeftover).
WinWriter UniqueNameWriter(int folder, const std::string* entry, const std::string& name, const char* suffix,
                           bool remove) {
  const std::string end = suffix ? suffix : "";
  if (name.size() <= end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0) return WinWriter::Foreign;
  const size_t at = name.rfind(".~", name.size() - end.size() - 1);
  if (at == std::string::npos || at == 0) return WinWriter::Foreign;
  // Exactly the pattern WinUniqueName makes: the process, decimal, eight hex digits, its start,
  // the machine, its boot. Without the held form's letter the writer held no lock, and is told by
  // its process. Five parts were written before the machine was marked apart from its boot: the
  // last one is the running system's mark, and a name of another is nobody's known here.
  const bool held = name.size() > at + 2 && name[at + 2] == kHeldForm;
  const size_t from = at + 2 + (held ? 1 : 0);
  const std::vector<std::string> parts = DashParts(name.substr(from, name.size() - end.size() - from));
  if (!(parts.size() == 6 || (parts.size() == 5 && !held)) || !IsDecimal(parts[1], 10) || !IsEightHex(parts[2]))
    return WinWriter::Foreign;
  const bool earlier = parts.size() == 5;
  ProcessMark mark;
  if (!ReadMark(parts[0], parts[3], parts[4], parts.back(), &mark)) return WinWriter::Foreign;
  if (held) return entry ? HeldWriter(folder, *entry, mark.machine, remove) : WinWriter::Unknown;
  if (earlier) {
    if (mark.boot != BootMark()) return WinWriter::Unknown;
    mark.machine = MachineMark();
  }
  const WinWriter writer = WriterOf(mark);
  struct stat st;
  if (remove && entry && writer == WinWriter::Ended &&
      fstatat(folder, entry->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
    unlinkat(folder, entry->c_str(), 0);
  return writer;
}

// The last part of a path (a Windows or a Linux one).
std::string EntryName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether name is one WinUniqueName makes for base (without a folder).
bool NamedForBase(const std::string& name, const std::string& base) {
  return name.size() > base.size() + 2 && name.compare(0, base.size(), base) == 0 &&
         name.compare(base.size(), 2, ".~") == 0 && name.find(".~", base.size() + 2) == std::string::npos;
}

// The writer of the entry at path (a Windows or a Linux path), for base when given.
WinWriter PathWriter(const std::string& path, const std::string* base, const char* suffix, bool remove) {
  const std::string name = EntryName(path);
  if (base && !NamedForBase(name, *base)) return WinWriter::Foreign;
  std::string target;
  const bool here = WinToLinuxPath(path, &target, nullptr);
  return UniqueNameWriter(AT_FDCWD, here ? &target : nullptr, name, suffix, remove);
}

WinWriter FolderWriter(int folder, const std::string& name, const char* suffix, bool remove) {
  if (name.find('/') != std::string::npos) return WinWriter::Foreign;
  return UniqueNameWriter(folder, &name, name, suffix, remove);
}

}  // namespace

WinWriter WinUniqueNameWriter(const std::string& path, const char* suffix) {
  return PathWriter(path, nullptr, suffix, false);
}

WinWriter WinUniqueNameWriter(int folder, const std::string& name, const char* suffix) {
  return FolderWriter(folder, name, suffix, false);
}

WinWriter WinUniqueNameWriter(const std::string& path, const std::string& base, const char* suffix) {
  return PathWriter(path, &base, suffix, false);
}

WinWriter WinRemoveLeftover(const std::string& path, const char* suffix) { return PathWriter(path, nullptr, suffix, true); }

WinWriter WinRemoveLeftover(int folder, const std::string& name, const char* suffix) {
  return FolderWriter(folder, name, suffix, true);
}

WinWriter WinRemoveLeftover(const std::string& path, const std::string& base, const char* suffix) {
  return PathWriter(path, &base, suffix, true);
}

namespace {

// Makes what is missing of a folder the caller trusts (each folder leading to it as it stands).
void MakeTrustedFolder(const std::string& folder) {
  for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    mkdir(folder.substr(0, at).c_str(), 0777);  // what stands stays
    if (at == std::string::npos) return;
  }
}

// folder opened as folders: trusted (a leading folder of it, or folder itself) as it stands, each
// part below it as a folder of its own, one by one without following a link, checked on the opened
// handle; with make, a missing one is made in the folder opened before it. -1 with the Windows
// error otherwise.
int OpenFolders(const std::string& folder, const std::string& trusted, bool make, DWORD* error) {
  const std::string base = trusted.size() > 1 && trusted.back() == '/' ? trusted.substr(0, trusted.size() - 1) : trusted;
  const bool within = !base.empty() && folder.compare(0, base.size(), base) == 0 &&
                      (folder.size() == base.size() || base == "/" || folder[base.size()] == '/');
  if (!within) {
    *error = ERROR_INVALID_PARAMETER;
    return -1;
  }
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // the trusted folder may be a link
  if (fd < 0 && errno == ENOENT && make) {
    MakeTrustedFolder(base);
    fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    *error = WinPathError(errno, base);
    return -1;
  }
  for (size_t at = base == "/" ? 1 : base.size() + 1; at < folder.size();) {
    const size_t end = std::min(folder.find('/', at), folder.size());
    const std::string part = folder.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    const auto enter = [&] { return openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
    int next = part == ".." ? -1 : enter();
    // The fault hook sees a folder made as "CreateDirectoryA" of its path.
    if (next < 0 && part != ".." && errno == ENOENT && make) {
      if (Faulted("CreateDirectoryA", LinuxToWinPath(folder.substr(0, end)))) {
        *error = GetLastError();
        close(fd);
        return -1;
      }
      if (mkdirat(fd, part.c_str(), 0777) == 0 || errno == EEXIST) next = enter();
      else errno = WinWriteErrno(errno, fd);
    }
    struct stat st;
    const bool own = next >= 0 && fstat(next, &st) == 0 && S_ISDIR(st.st_mode);
    const int err = errno;
    close(fd);
    if (!own) {
      if (next >= 0) close(next);
      *error = part == ".." || err == ELOOP || err == ENOTDIR ? static_cast<DWORD>(ERROR_DIRECTORY)
               : err == ENOENT                                 ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND)
                                                               : WinErrorFromErrno(err);
      return -1;
    }
    fd = next;
  }
  return fd;
}

// The folder of linuxPath below trusted (a leading folder of it) opened as folders of their own
// (OpenFolders); -1 with the Windows error otherwise. *name: the last part.
int OpenFolderBelow(const std::string& linuxPath, const std::string& trusted, std::string* name, DWORD* error) {
  const size_t last = linuxPath.rfind('/');
  if (last == std::string::npos || last + 1 >= linuxPath.size()) {
    *error = ERROR_INVALID_PARAMETER;
    return -1;
  }
  *name = linuxPath.substr(last + 1);
  const std::string folder = last == 0 ? "/" : linuxPath.substr(0, last);
  const std::string base = trusted.size() > 1 && trusted.back() == '/' ? trusted.substr(0, trusted.size() - 1) : trusted;
  // The file itself is never the trusted folder.
  if (folder.size() < base.size()) {
    *error = ERROR_INVALID_PARAMETER;
    return -1;
  }
  return OpenFolders(folder, base, false, error);
}

}  // namespace

BOOL WinWriteWholeFile(LPCSTR path, const void* data, DWORD size, bool* created, LPCSTR base) {
  if (created) *created = false;
  std::string target, trusted;
  if (!ToLinux(path, &target) || (base && !ToLinux(base, &trusted))) return FALSE;
  if (target.find('/') == std::string::npos) target = "./" + target;
  const size_t slash = target.rfind('/');
  const std::string parent = slash == 0 ? "/" : target.substr(0, slash);
  if (!base) trusted = parent;
  // The folder is held while the file is written in it: below base it is entered as a folder of
  // its own, and the temporary file is made in the folder so entered, never through a link.
  std::string name;
  DWORD error = ERROR_SUCCESS;
  const int folder = OpenFolderBelow(target, trusted, &name, &error);
  if (folder < 0) return Fail(error);
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    close(folder);
    return Fail(ERROR_ACCESS_DENIED);
  }
  // Held from its creation until it has its name or is gone: closed last.
  std::string tempName, temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  const auto create = [&](const std::string& made) {
    temp = path + made.substr(name.size());  // as the fault hook and the handle see it
    file = CreateIn(folder, made, parent + "/" + made, temp.c_str(), GENERIC_WRITE, 0, CREATE_NEW,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE);
    return file == INVALID_HANDLE_VALUE ? -1 : Obj(file)->fd;
  };
  if (WinCreateHeld(name, ".tmp", &tempName, create, [&](int) { CloseHandle(file); }) < 0) {
    error = file == INVALID_HANDLE_VALUE ? GetLastError() : static_cast<DWORD>(ERROR_SHARING_VIOLATION);
    close(folder);
    return Fail(error);
  }
  if (created) *created = true;
  const struct Closing {
    HANDLE file;
    ~Closing() { CloseHandle(file); }
  } closing{file};
  // Takes the name in the folder as path names it now, entered as before: a link swapped in
  // meanwhile is never followed.
  const auto takeName = [&](DWORD flags) {
    if (Faulted((flags ? "MoveFileExA" : "MoveFileA"), temp)) return false;
    const DWORD moved = MoveBelow(folder, tempName, parent + "/" + tempName, target, trusted, flags);
    if (moved != ERROR_SUCCESS) SetLastError(moved);
    return moved == ERROR_SUCCESS;
  };
  DWORD count = 0;
  bool ok = (size == 0 || WriteFile(file, data, size, &count, nullptr)) && FlushFileBuffers(file);
  error = ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
  if (ok) {
    // The name is taken where nothing stands, or a plain file there replaced (its read-only
    // attribute cleared first); an entry of another kind swapped in meanwhile stays.
    bool moved = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && takeName(0);
    if (moved) {
      fsync(folder);
    } else if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(st.st_mode) && ReadOnlyMode(st))
        SetFileAttributesA(path, GetFileAttributesA(path) & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      moved = takeName(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!moved) ok = false, error = GetLastError();
  }
  if (!ok) unlinkat(folder, tempName.c_str(), 0);
  close(folder);
  if (ok) return SetLastError(ERROR_SUCCESS), TRUE;
  return Fail(error);
}

namespace {

// Whether the entry name of the folder is still the claim open as fd: that file, plain and empty.
bool StillClaimed(int folder, const std::string& name, int fd) {
  struct stat named, held;
  return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &held) == 0 &&
         S_ISREG(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
         named.st_size == 0 && held.st_size == 0;
}

// Whether a rename of from onto to, where no entry is free for a claim, takes only the entries it
// frees: the same folder, and a name of no more long-name slots (13 characters each). fusefat
// frees the old entry first and loses the file when the new name needs more. Counted so that a
// doubt refuses: the old name's characters, the new name's bytes.
bool TakesOnlyEntriesFreed(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  const auto split = [](const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::pair<std::string, std::string>(".", path);
    return std::pair<std::string, std::string>(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
  };
  const auto [fromParent, fromName] = split(from);
  const auto [toParent, toName] = split(to);
  struct stat a, b;
  if (fstatat(fromFolder, fromParent.c_str(), &a, 0) != 0 || fstatat(toFolder, toParent.c_str(), &b, 0) != 0 ||
      a.st_dev != b.st_dev || a.st_ino != b.st_ino)
    return false;
  const size_t characters = static_cast<size_t>(std::count_if(
      fromName.begin(), fromName.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  return (toName.size() + 12) / 13 <= (characters + 12) / 13;
}

}  // namespace

int WinRenameNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  if (renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int refused = errno;
  if (refused != EINVAL && refused != ENOSYS && refused != EOPNOTSUPP) return refused;
  struct stat source;
  if (fstatat(fromFolder, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(source.st_mode)) return refused;
  // No such flag here: the name claimed by a file of our own, made new and held in one step.
  int claim = -1, unclaimed = 0;
  {
    const WinForkGuard noFork;
    claim = stdstreams::OffStandardStreams(
        openat(toFolder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (claim < 0) {
      unclaimed = errno;
    } else if (!WinHoldAsWriter(claim)) {
      WinCloseHeld(claim);
      return EEXIST;  // another holds it: no longer ours to take over
    }
  }
  const bool plain = std::all_of(to.begin(), to.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (unclaimed == ENOSPC || (unclaimed == EPERM && plain)) {
    // No entry free for a claim (a full root folder of FAT; fusefat tells EPERM, as for a name
    // beyond ASCII, onto which its rename loses the file): named where nothing stands now.
    struct stat standing;
    if (fstatat(toFolder, to.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    if (!TakesOnlyEntriesFreed(fromFolder, from, toFolder, to)) return unclaimed;
    return renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
  }
  if (claim < 0) return unclaimed;
  int error = EEXIST;  // the claim taken from us meanwhile: what stands there now stays
  if (StillClaimed(toFolder, to, claim))
    error = renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
  if (error != 0 && StillClaimed(toFolder, to, claim)) unlinkat(toFolder, to.c_str(), 0);
  WinCloseHeld(claim);
  return error;
}

BOOL WinAppendToFile(LPCSTR path, const void* data, DWORD size) {
  const HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  const bool ok = size == 0 || WriteFile(file, data, size, &written, nullptr);
  const DWORD error = ok ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
  if (!CloseHandle(file)) return FALSE;
  if (!ok) return Fail(error);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

int WinOpenFolderBelow(const std::string& folder, const std::string& base, bool make, DWORD* error) {
  DWORD failure = ERROR_SUCCESS;
  const int fd = OpenFolders(folder, base, make, &failure);
  if (error) *error = failure;
  return fd;
}

BOOL WinReadWholeFile(LPCSTR path, std::string* data, size_t limit) {
  std::string target;
  if (!ToLinux(path, &target) || Faulted("CreateFileA", path)) return FALSE;
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  DWORD error = ERROR_SUCCESS;
  const int fd = OpenPlainForReading(target, false, &st, &error);
  if (fd < 0) return Fail(error);
  std::string bytes;
  error = ReadAll(fd, limit, &bytes);
  close(fd);
  if (error != ERROR_SUCCESS) return Fail(error);
  *data = std::move(bytes);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

WinFolder::~WinFolder() {
  if (fd_ >= 0) close(fd_);
}

BOOL WinFolder::Open(LPCSTR folder) {
  std::string linux;
  if (fd_ >= 0 || !ToLinux(folder, &linux)) return fd_ >= 0 ? Fail(ERROR_INVALID_PARAMETER) : FALSE;
  const int fd = open(linux.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return Fail(errno == ENOTDIR  ? static_cast<DWORD>(ERROR_DIRECTORY)
                : errno == ENOENT ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND)
                                  : WinPathError(errno, linux));
  WinMedium medium;
  struct stat st;
  const DWORD state = fstat(fd, &st) != 0 ? WinDeviceError(errno, linux, fd) : WinMediumOfFolder(fd, linux, &medium);
  if (state != ERROR_SUCCESS) {
    close(fd);
    return Fail(state);
  }
  fd_ = fd;
  path_ = folder;
  medium_ = medium;
  const auto volume = static_cast<uint64_t>(st.st_dev);
  volume_ = static_cast<DWORD>(volume ^ (volume >> 32));
  return TRUE;
}

BOOL WinFolder::Reached() const {
  if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
  return WinMediumReached(medium_) ? TRUE : Fail(ERROR_NOT_READY);
}

namespace {

// The Windows path of an entry of an opened folder.
std::string PathIn(const WinFolder& folder, const std::string& name) {
  const std::string& path = folder.Path();
  return path + (!path.empty() && (path.back() == '\\' || path.back() == '/') ? "" : "\\") + name;
}

// The error of a step that failed in an opened folder: ERROR_NOT_READY once it is no longer
// reached (its medium taken out) or when a device of a medium stopped answering, else the step's
// own.
DWORD FailureIn(const WinFolder& folder, DWORD error) {
  if (!folder.Reached()) return ERROR_NOT_READY;
  if ((error == ERROR_IO_DEVICE || error == ERROR_DEV_NOT_EXIST) && WinOnMedium("", folder.Descriptor()))
    return ERROR_NOT_READY;
  return error;
}

// Whether the opened folder's file system is mounted read-only (a write-protected medium): a
// write or a deletion there is refused as such, whatever its driver would say (EROFS or EACCES).
bool WriteProtected(const WinFolder& folder) {
  struct statvfs volume;
  return fstatvfs(folder.Descriptor(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
}

// Flushes the opened folder's entries (a name taken or removed) to its medium; the Windows error
// (the fault hook sees "FlushFileBuffers" of the folder's path). A file system that keeps no sync
// of its folders (EINVAL) has nothing to flush.
DWORD SyncFolder(const WinFolder& folder) {
  if (Faulted("FlushFileBuffers", folder.Path())) return GetLastError();
  if (fsync(folder.Descriptor()) == 0 || errno == EINVAL) return ERROR_SUCCESS;
  return WinDeviceError(errno, "", folder.Descriptor());
}

}  // namespace

BOOL WinWriteFileIn(const WinFolder& folder, const std::string& name, const void* data, DWORD size, bool* created) {
  if (created) *created = false;
  const int at = folder.Descriptor();
  if (at < 0) return Fail(ERROR_INVALID_HANDLE);
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Fail(ERROR_INVALID_NAME);
  if (WriteProtected(folder)) return Fail(FailureIn(folder, ERROR_WRITE_PROTECT));
  const std::string path = PathIn(folder, name);
  struct stat st;
  // Held from its creation until it has its name or is gone: closed last.
  std::string temp, tempPath;
  DWORD error = ERROR_SUCCESS;
  const auto create = [&](const std::string& made) {
    tempPath = path + made.substr(name.size());  // as the fault hook sees it
    if (Faulted("CreateFileA", tempPath)) return error = GetLastError(), -1;
    const int fd = stdstreams::OffStandardStreams(openat(at, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd < 0) error = WinErrorFromErrno(WinWriteErrno(errno, at));
    return fd;
  };
  const int out = WinCreateHeld(name, kWinCopySuffix, &temp, create, WinCloseHeld);
  if (out < 0) return Fail(FailureIn(folder, error == ERROR_SUCCESS ? ERROR_SHARING_VIOLATION : error));
  if (created) *created = true;
  const auto step = [&](const char* call, const std::string& hooked, const auto& work) {
    if (error != ERROR_SUCCESS) return;
    errno = 0;
    if (Faulted(call, hooked)) {
      error = GetLastError();
    } else if (!work()) {
      error = errno ? WinErrorFromErrno(errno) : static_cast<DWORD>(ERROR_WRITE_FAULT);
    }
  };
  step("WriteFile", tempPath, [&] {
    for (DWORD done = 0; done < size;) {
      const ssize_t n = write(out, static_cast<const char*>(data) + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) errno = WinWriteErrno(errno, out, "", size - done);
      if (n <= 0) return false;
      done += static_cast<DWORD>(n);
    }
    return true;
  });
  step("FlushFileBuffers", tempPath, [&] { return fsync(out) == 0; });
  // The name is taken where nothing stands or a plain file stands; another entry stays.
  if (error == ERROR_SUCCESS && fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    error = ERROR_ACCESS_DENIED;
  // Named only on what is still the folder opened: the fault hook sees "MoveFileA" where nothing
  // stands at the name, "MoveFileExA" where a file is replaced.
  const bool replaces = error == ERROR_SUCCESS && fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  step(replaces ? "MoveFileExA" : "MoveFileA", tempPath, [&] {
    if (!folder.Reached()) return false;  // told as ERROR_NOT_READY (FailureIn)
    return renameat(at, temp.c_str(), at, name.c_str()) == 0;
  });
  const bool renamed = error == ERROR_SUCCESS;
  if (!renamed) unlinkat(at, temp.c_str(), 0);
  WinCloseHeld(out);
  if (!renamed) return Fail(FailureIn(folder, error));
  // Done once the name holds the bytes, read back through the folder's descriptor, and the folder
  // is flushed: then they stand on the medium opened, whatever becomes of it afterwards.
  std::string standing;
  if (Faulted("ReadFile", path)) {
    error = GetLastError();
  } else if (const int in = OpenPlainForReading(name, false, &st, &error, at); in >= 0) {
    error = ReadAll(in, size, &standing);
    close(in);
  }
  if (error == ERROR_SUCCESS && standing != std::string(static_cast<const char*>(data), size)) error = ERROR_WRITE_FAULT;
  if (error == ERROR_SUCCESS) error = SyncFolder(folder);
  if (error != ERROR_SUCCESS) return Fail(FailureIn(folder, error));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WinReadFileIn(const WinFolder& folder, const std::string& name, std::string* data, size_t limit) {
  const int at = folder.Descriptor();
  if (at < 0 || !data) return Fail(at < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Fail(ERROR_INVALID_NAME);
  if (Faulted("CreateFileA", PathIn(folder, name))) return FALSE;
  // Read only from a medium still there; what the descriptor then reads is the medium's own.
  if (!folder.Reached()) return FALSE;
  struct stat st;
  DWORD error = ERROR_SUCCESS;
  const int fd = OpenPlainForReading(name, false, &st, &error, at);
  if (fd < 0) return Fail(FailureIn(folder, error));
  std::string bytes;
  error = ReadAll(fd, limit, &bytes);
  close(fd);
  if (error != ERROR_SUCCESS) return Fail(FailureIn(folder, error));
  *data = std::move(bytes);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// Checks a deletion of NAME in FOLDER before anything is taken: FALSE with the error set when it
// is refused (a bad name, no such file, a folder, a read-only file unless readOnlyToo, a
// write-protected medium, the medium gone).
BOOL DeletionAllowed(const WinFolder& folder, const std::string& name, bool readOnlyToo) {
  const int at = folder.Descriptor();
  if (at < 0) return Fail(ERROR_INVALID_HANDLE);
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Fail(ERROR_INVALID_NAME);
  if (Faulted("DeleteFileA", PathIn(folder, name))) return FALSE;
  struct stat st;
  DWORD error = ERROR_SUCCESS;
  if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    error = errno == ENOENT ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : WinErrorFromErrno(errno);
  else if (S_ISDIR(st.st_mode) || (!readOnlyToo && ReadOnlyMode(st)))
    error = ERROR_ACCESS_DENIED;
  else if (WriteProtected(folder))
    error = ERROR_WRITE_PROTECT;
  else if (!folder.Reached())
    error = ERROR_NOT_READY;
  if (error != ERROR_SUCCESS) return Fail(FailureIn(folder, error));
  return TRUE;
}

// Removes the entry name of the folder at (AT_FDCWD: name is a path): 0, or the errno. A file system driver in user space
// (FUSE) lets go of a file a moment after the close that ended its last use returns, and until
// then it refuses the removal where it cannot hide the open file instead (a FAT stick's full
// root folder): tried again there for about a second, while the driver catches up. fusefat takes
// the entry all the same while it refuses: an entry gone after a refusal is removed.
int UnlinkIn(int at, const std::string& name) {
  constexpr long kFuseMagic = 0x65735546;
  if (unlinkat(at, name.c_str(), 0) == 0) return 0;
  int err = errno;
  struct statfs fs {};
  const auto refused = [&err] { return err == EACCES || err == EPERM || err == EBUSY; };
  const auto slash = name.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  const int looked = at != AT_FDCWD ? fstatfs(at, &fs) : statfs(parent.c_str(), &fs);
  if (!refused() || looked != 0 || fs.f_type != kFuseMagic) return err;
  for (int ms = 1;; ms *= 2) {
    struct stat st;
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return 0;
    if (ms > 512) return err;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    err = unlinkat(at, name.c_str(), 0) == 0 ? 0 : errno;
    if (!refused()) return err == ENOENT ? 0 : err;
  }
}

}  // namespace

BOOL WinDeleteFileIn(const WinFolder& folder, const std::string& name, bool readOnlyToo) {
  if (!DeletionAllowed(folder, name, readOnlyToo)) return FALSE;
  // Taken from the medium opened once the system removed the entry, whatever becomes of the medium
  // afterwards: the flush that follows brings it there, and one that fails undoes nothing.
  if (const int err = UnlinkIn(folder.Descriptor(), name); err != 0)
    return Fail(FailureIn(folder, err == ENOENT ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : WinErrorFromErrno(err)));
  SyncFolder(folder);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

bool WinAsideName(const std::string& name) {
  return name.size() == 12 && WinMatchPattern(kWinAsideMask, name) &&
         std::all_of(name.begin() + 5, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// Renames from to to in the folder at, never over an entry there: 0, or the errno.
int RenameNoReplace(int at, const std::string& from, const std::string& to) {
  return WinRenameNoReplace(at, from, at, to);
}

constexpr int kAsideNames = 1000;

// Moves name aside to the first free name of kWinAsideMask from the folder's AsideFrom on (the
// names of other entries passed, each looked at once while the folder is held): the Windows error
// (ERROR_SUCCESS with *aside the name taken). before (when given) is told each free name before
// the move to it; false there: *refused, its error. The fault hook sees "MoveFileA" of each name
// tried.
DWORD MoveAside(const WinFolder& folder, const std::string& name,
                const std::function<bool(const std::string&)>& before, std::string* aside, bool* refused) {
  int& from = folder.AsideFrom();
  for (int tried = 0; tried < kAsideNames; ++tried) {
    const int n = (from + tried) % kAsideNames;
    char candidate[24];
    std::snprintf(candidate, sizeof candidate, "~ECDL%03d.DEL", n);
    struct stat st;
    if (fstatat(folder.Descriptor(), candidate, &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (errno != ENOENT) return WinErrorFromErrno(errno);
    from = n;
    if (before && !before(candidate)) {
      *refused = true;
      return GetLastError() == ERROR_SUCCESS ? static_cast<DWORD>(ERROR_WRITE_FAULT) : GetLastError();
    }
    if (Faulted("MoveFileA", PathIn(folder, candidate))) return GetLastError();
    const int err = RenameNoReplace(folder.Descriptor(), name, candidate);
    if (err == EEXIST) continue;
    if (err == 0) *aside = candidate, from = (n + 1) % kAsideNames;
    return err == 0 ? static_cast<DWORD>(ERROR_SUCCESS) : err == ENOENT ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND)
                                                                        : WinErrorFromErrno(err);
  }
  return ERROR_ALREADY_EXISTS;
}

// Why the entry name of the folder was not the file meant: ERROR_FILE_EXISTS when it can be read
// by its path, as the caller looks at it (another file, or another kind of entry), else the reason
// it cannot (never told as another file).
DWORD NotMeant(const WinFolder& folder, const std::string& name) {
  std::string bytes;
  if (WinReadWholeFile(PathIn(folder, name).c_str(), &bytes, 1 << 20)) return ERROR_FILE_EXISTS;
  const DWORD error = GetLastError();
  if (error == ERROR_INSUFFICIENT_BUFFER || error == ERROR_ACCESS_DENIED) return ERROR_FILE_EXISTS;
  return FailureIn(folder, error);
}

// Removes the entry name of the folder and flushes the folder: the Windows error of the removal.
// The fault hook sees "DeleteFileA" of its path.
DWORD Remove(const WinFolder& folder, const std::string& name) {
  if (Faulted("DeleteFileA", PathIn(folder, name))) return GetLastError();
  if (const int err = UnlinkIn(folder.Descriptor(), name); err != 0)
    return err == ENOENT ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : WinErrorFromErrno(err);
  // Removed: the flush that follows brings that to the medium, and one that fails (the medium
  // pulled right after) undoes nothing the system did.
  SyncFolder(folder);
  return ERROR_SUCCESS;
}

}  // namespace

BOOL WinDeleteFileInIf(const WinFolder& folder, const std::string& name, bool readOnlyToo,
                       const std::function<bool(const std::string& aside)>& meant, WinDeletion* how,
                       const std::function<bool(const std::string& aside)>& before) {
  WinDeletion done;
  const auto told = [&](DWORD error) {
    if (how) *how = done;
    if (error == ERROR_SUCCESS) return SetLastError(ERROR_SUCCESS), TRUE;
    return Fail(FailureIn(folder, error));
  };
  if (!DeletionAllowed(folder, name, readOnlyToo)) return told(GetLastError());
  const int at = folder.Descriptor();
  // Whatever stands at the name is moved aside in one step: only what is looked at there goes.
  std::string aside;
  bool refused = false;  // by before: nothing moved
  const DWORD moved = MoveAside(folder, name, before, &aside, &refused);
  if (refused || moved == ERROR_FILE_NOT_FOUND || FailureIn(folder, moved) == ERROR_NOT_READY) return told(moved);
  if (moved != ERROR_SUCCESS) {
    // No entry free for the name aside: looked at and removed under its own name.
    done.asideError = moved;
    if (!meant(PathIn(folder, name))) return told(NotMeant(folder, name));
    return told(Remove(folder, name));
  }
  DWORD error = meant(PathIn(folder, aside)) ? Remove(folder, aside) : NotMeant(folder, aside);
  // Removed, or gone otherwise: nothing to give back.
  struct stat st;
  if (error == ERROR_SUCCESS || fstatat(at, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return told(error);
  if (RenameNoReplace(at, aside, name) != 0) done.keptAside = aside;
  return told(error);
}

HANDLE WinFindFirstFileIn(const WinFolder& folder, LPCSTR mask, WIN32_FIND_DATAA* data) {
  if (Faulted("FindFirstFileA", PathIn(folder, mask ? mask : ""))) return INVALID_HANDLE_VALUE;
  return WinFindFirstFileIn(folder.Descriptor(), mask, data);
}

void WinSetFaultHook(WinFaultHook hook) {
  const std::lock_guard lock(registryMutex);
  faultHook = std::move(hook);
}

std::string WinHandlePath(HANDLE h) {
  FileObj* f = Obj(h);
  return f ? f->linuxPath : std::string();
}

int WinHandleDescriptor(HANDLE h) {
  FileObj* f = Obj(h);
  return f ? f->fd : -1;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
  std::string target;
  if (!ToLinux(path, &target)) return INVALID_HANDLE_VALUE;
  return CreateIn(AT_FDCWD, target, target, path, access, share, disposition, flags);
}

namespace {

HANDLE CreateIn(int folder, const std::string& entry, const std::string& target, LPCSTR path, DWORD access, DWORD share,
                DWORD disposition, DWORD flags) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (Faulted("CreateFileA", path)) return INVALID_HANDLE_VALUE;
  const bool appends = access & FILE_APPEND_DATA;
  if (appends) access |= GENERIC_WRITE;
  const bool noFollow = flags & FILE_FLAG_OPEN_REPARSE_POINT;
  struct stat st;
  if (noFollow && ForeignEntry(entry, folder)) return SetLastError(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
  const bool existed = fstatat(folder, entry.c_str(), &st, 0) == 0;
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (existed) {
    if (S_ISDIR(st.st_mode)) return SetLastError(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
    if (disposition == CREATE_NEW) return SetLastError(ERROR_FILE_EXISTS), INVALID_HANDLE_VALUE;
    if (ReadOnlyMode(st) && ((access & GENERIC_WRITE) || truncates))
      return SetLastError(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
    if (SharingViolation(st, access | (truncates ? static_cast<DWORD>(GENERIC_WRITE) : 0u), share))
      return SetLastError(ERROR_SHARING_VIOLATION), INVALID_HANDLE_VALUE;
  }
  // Without following: the open itself never waits on a pipe or a device, and what was opened is
  // checked on the handle, so an entry swapped in after the checks above is neither read nor
  // written.
  int oflags = O_CLOEXEC | (noFollow ? O_NOFOLLOW | O_NONBLOCK : 0) | (appends ? O_APPEND : 0);
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE))
    oflags |= O_RDWR;
  else if (access & GENERIC_WRITE)
    oflags |= O_WRONLY;
  else
    oflags |= O_RDONLY;
  // A truncation waits for the handle's check (below): what the open found is never cut first.
  switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | (noFollow ? 0 : O_TRUNC); break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: oflags |= noFollow ? 0 : O_TRUNC; break;
    default: break;
  }
  if (truncates && !(access & GENERIC_WRITE)) {
    // Truncating needs a writable descriptor even for a handle without write access.
    oflags = (oflags & ~O_ACCMODE) | O_RDWR;
  }
  const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // Made and recorded in one step: no child of a fork has the handle's descriptor unrecorded.
  const std::lock_guard lock(registryMutex);
  const int fd = stdstreams::OffStandardStreams(openat(folder, entry.c_str(), oflags, mode));
  if (fd < 0) {
    if (!existed && (oflags & O_CREAT)) errno = WinWriteErrno(errno, folder, target);
    SetLastError(errno == EEXIST                   ? static_cast<DWORD>(ERROR_FILE_EXISTS)
                 : errno == ELOOP || errno == ENXIO ? static_cast<DWORD>(ERROR_ACCESS_DENIED)
                                                    : WinPathError(errno, target));
    return INVALID_HANDLE_VALUE;
  }
  if (noFollow) {
    // A file with another name too is another file's: never written through this one (a file
    // another process unlinked meanwhile has none, and harms nobody).
    const bool writes = (access & GENERIC_WRITE) || truncates;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (writes && st.st_nlink > 1) ||
        (truncates && ftruncate(fd, 0) != 0)) {
      close(fd);
      return SetLastError(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  fstat(fd, &st);
  if (!existed && (flags & kKeptAttributes)) StoreAttributes(SelfPath(fd), flags);
  auto* f = new FileObj;
  f->fd = fd;
  f->access = access;
  f->share = share;
  f->appends = appends;
  f->dev = st.st_dev;
  f->ino = st.st_ino;
  f->winPath = path;
  f->linuxPath = target;
  handles.insert(f);
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return f;
}

}  // namespace

BOOL CloseHandle(HANDLE h) {
  FileObj* f;
  int r;
  {
    // Closed and forgotten in one step: no child of a fork keeps a descriptor no handle records.
    const std::lock_guard lock(registryMutex);
    auto it = handles.find(static_cast<FileObj*>(h));
    if (it == handles.end()) return Fail(ERROR_INVALID_HANDLE);
    f = *it;
    handles.erase(it);
    r = f->fd >= 0 ? close(f->fd) : 0;  // none in a fork's child
  }
  delete f;
  return r == 0 ? TRUE : Fail(WinErrorFromErrno(errno));
}

BOOL ReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  FileObj* f = BeginTransfer(h, overlapped, GENERIC_READ, "ReadFile", n);
  if (!f) return FALSE;
  DWORD done = 0;
  while (done < n) {
    const ssize_t r = ::read(f->fd, static_cast<char*>(buf) + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Fail(WinDeviceError(errno, "", f->fd));
    if (r == 0) break;
    done += static_cast<DWORD>(r);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE h, const void* buf, DWORD n, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  FileObj* f = BeginTransfer(h, overlapped, GENERIC_WRITE, "WriteFile", n);
  if (!f) return FALSE;
  DWORD done = 0;
  while (done < n) {
    const ssize_t w = ::write(f->fd, static_cast<const char*>(buf) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (written) *written = done;
      return Fail(w < 0 ? WinDeviceError(WinWriteErrno(errno, f->fd, "", n - done), "", f->fd)
                        : static_cast<DWORD>(ERROR_DISK_FULL));
    }
    done += static_cast<DWORD>(w);
  }
  if (written) *written = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG dist, PLONG distHigh, DWORD method) {
  FileObj* f = Obj(h);
  if (!f) return SetLastError(ERROR_INVALID_HANDLE), INVALID_SET_FILE_POINTER;
  const int64_t move = distHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distHigh)) << 32) |
                                                       static_cast<uint32_t>(dist))
                                : dist;
  int whence = SEEK_SET;
  if (method == FILE_CURRENT)
    whence = SEEK_CUR;
  else if (method == FILE_END)
    whence = SEEK_END;
  else if (method != FILE_BEGIN)
    return SetLastError(ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
  const off_t base = whence == SEEK_SET ? 0 : lseek(f->fd, 0, whence);
  if (base + move < 0) return SetLastError(ERROR_NEGATIVE_SEEK), INVALID_SET_FILE_POINTER;
  const off_t pos = lseek(f->fd, static_cast<off_t>(base + move), SEEK_SET);
  if (pos < 0) return SetLastError(WinErrorFromErrno(errno)), INVALID_SET_FILE_POINTER;
  if (distHigh) *distHigh = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos);
}

DWORD GetFileSize(HANDLE h, LPDWORD high) {
  FileObj* f = Obj(h);
  struct stat st;
  if (!f) return SetLastError(ERROR_INVALID_HANDLE), INVALID_FILE_SIZE;
  if (fstat(f->fd, &st) != 0) return SetLastError(WinDeviceError(errno, "", f->fd)), INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(st.st_size);
}

BOOL GetFileTime(HANDLE h, FILETIME* creation, FILETIME* access, FILETIME* write) {
  FileObj* f = Obj(h);
  struct stat st;
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  if (fstat(f->fd, &st) != 0) return Fail(WinDeviceError(errno, "", f->fd));
  WinTimesOf(f->linuxPath, st, write, creation, access);
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  FileObj* f = Obj(h);
  struct stat st;
  if (!f || !info) return Fail(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  if (fstat(f->fd, &st) != 0) return Fail(WinDeviceError(errno, "", f->fd));
  *info = BY_HANDLE_FILE_INFORMATION{};
  info->dwFileAttributes = WinAttributesOf(f->linuxPath, st);
  WinTimesOf(f->linuxPath, st, &info->ftLastWriteTime, &info->ftCreationTime, &info->ftLastAccessTime);
  const auto volume = static_cast<uint64_t>(st.st_dev), index = static_cast<uint64_t>(st.st_ino);
  info->dwVolumeSerialNumber = static_cast<DWORD>(volume ^ (volume >> 32));
  info->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
  info->nFileSizeLow = static_cast<DWORD>(st.st_size);
  info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  info->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  info->nFileIndexLow = static_cast<DWORD>(index);
  return TRUE;
}

BOOL GetFileInformationByHandleEx(HANDLE h, FILE_INFO_BY_HANDLE_CLASS type, void* info, DWORD size) {
  FileObj* f = Obj(h);
  struct stat st;
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  if (type != FileBasicInfo || !info || size < sizeof(FILE_BASIC_INFO)) return Fail(ERROR_INVALID_PARAMETER);
  if (fstat(f->fd, &st) != 0) return Fail(WinDeviceError(errno, "", f->fd));
  const auto count = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  FILETIME write, creation, access;
  WinTimesOf(f->linuxPath, st, &write, &creation, &access);
  FILE_BASIC_INFO basic{};
  basic.CreationTime = count(creation);
  basic.LastAccessTime = count(access);
  basic.LastWriteTime = count(write);
  basic.ChangeTime = count(WinUnixToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec));
  basic.FileAttributes = WinAttributesOf(f->linuxPath, st);
  *static_cast<FILE_BASIC_INFO*>(info) = basic;
  return TRUE;
}

BOOL LockFile(HANDLE h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
  FileObj* f = Obj(h);
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  if (Faulted("LockFile", f->winPath)) return FALSE;
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  const uint64_t length = (static_cast<uint64_t>(lengthHigh) << 32) | lengthLow;
  if (length == 0) return TRUE;
  const std::lock_guard lock(registryMutex);  // taken and recorded in one step
  for (const auto& [o, l] : f->locks)
    if (Overlaps(o, l, offset, length)) return Fail(ERROR_LOCK_VIOLATION);
  struct flock fl {};
  fl.l_type = (f->access & GENERIC_WRITE) ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  if (fcntl(f->fd, F_OFD_SETLK, &fl) != 0)
    return Fail(errno == EAGAIN || errno == EACCES ? static_cast<DWORD>(ERROR_LOCK_VIOLATION) : WinErrorFromErrno(errno));
  f->locks.emplace_back(offset, length);
  return TRUE;
}

BOOL UnlockFile(HANDLE h, DWORD offsetLow, DWORD offsetHigh, DWORD lengthLow, DWORD lengthHigh) {
  FileObj* f = Obj(h);
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  const uint64_t length = (static_cast<uint64_t>(lengthHigh) << 32) | lengthLow;
  if (length == 0) return TRUE;
  const std::lock_guard lock(registryMutex);
  for (auto it = f->locks.begin(); it != f->locks.end(); ++it) {
    if (it->first != offset || it->second != length) continue;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (fcntl(f->fd, F_OFD_SETLK, &fl) != 0) return Fail(WinErrorFromErrno(errno));
    f->locks.erase(it);
    return TRUE;
  }
  return Fail(ERROR_NOT_LOCKED);
}

BOOL FlushFileBuffers(HANDLE h) {
  FileObj* f = Obj(h);
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  if (Faulted("FlushFileBuffers", f->winPath)) return FALSE;
  return fsync(f->fd) == 0 ? TRUE : Fail(WinDeviceError(errno, "", f->fd));
}

BOOL SetEndOfFile(HANDLE h) {
  FileObj* f = Obj(h);
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  if (!(f->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
  const off_t pos = lseek(f->fd, 0, SEEK_CUR);
  return pos >= 0 && ftruncate(f->fd, pos) == 0 ? TRUE : Fail(WinDeviceError(errno, "", f->fd));
}

namespace {

// Deletes the entry name of the opened folder (AT_FDCWD: name is a path): never a folder or a
// read-only file. linuxPath: the entry's path, for the error.
BOOL DeleteEntry(int folder, const std::string& name, const std::string& linuxPath) {
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(WinPathError(errno, linuxPath));
  if (S_ISDIR(st.st_mode) || ReadOnlyMode(st)) return Fail(ERROR_ACCESS_DENIED);
  const int err = UnlinkIn(folder, name);
  return err == 0 ? TRUE : Fail(WinPathError(err, linuxPath));
}

}  // namespace

BOOL DeleteFileA(LPCSTR path) {
  std::string target;
  if (!ToLinux(path, &target) || Faulted("DeleteFileA", path)) return FALSE;
  return DeleteEntry(AT_FDCWD, target, target);
}

BOOL WinDeleteFileBelow(LPCSTR path, LPCSTR base) {
  std::string target, trusted, name;
  if (!ToLinux(path, &target) || !ToLinux(base, &trusted) || Faulted("DeleteFileA", path)) return FALSE;
  DWORD error = ERROR_SUCCESS;
  const int folder = OpenFolderBelow(target, trusted, &name, &error);
  if (folder < 0) return Fail(error);
  const BOOL deleted = DeleteEntry(folder, name, target);
  const DWORD result = GetLastError();
  close(folder);
  return deleted ? TRUE : Fail(result);
}

BOOL MoveFileExA(LPCSTR src, LPCSTR dst, DWORD flags) {
  std::string from, to;
  if (!ToLinux(src, &from) || !ToLinux(dst, &to)) return FALSE;
  if (Faulted((flags ? "MoveFileExA" : "MoveFileA"), src)) return FALSE;
  struct stat sst, dstst;
  if (lstat(from.c_str(), &sst) != 0) return Fail(WinPathError(errno, from));
  const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  const bool sameEntry = lstat(to.c_str(), &dstst) == 0 && dstst.st_dev == sst.st_dev && dstst.st_ino == sst.st_ino;
  if (lstat(to.c_str(), &dstst) == 0 && !sameEntry) {
    if (!replace) return Fail(ERROR_ALREADY_EXISTS);
    if (!S_ISREG(dstst.st_mode) || S_ISDIR(sst.st_mode) || ReadOnlyMode(dstst)) return Fail(ERROR_ACCESS_DENIED);
    if (SharingViolation(dstst, GENERIC_WRITE, 0)) return Fail(ERROR_SHARING_VIOLATION);
  }
  const int renamed = replace ? (renameat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0 ? 0 : errno)
                               : WinRenameNoReplace(AT_FDCWD, from, AT_FDCWD, to);
  errno = renamed;
  if (renamed == 0) {
    if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
    return TRUE;
  }
  if (errno != EXDEV) return Fail(errno == EEXIST ? static_cast<DWORD>(ERROR_ALREADY_EXISTS) : WinPathError(errno, to));
  // Another file system: copy, and delete the source only after a complete copy.
  if (S_ISDIR(sst.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
  struct stat copied;
  const DWORD err = CopyRegular(from, to, false, &copied);  // a move moves the entry, never what a link points at
  if (err != ERROR_SUCCESS) return Fail(err);
  if (Faulted("DeleteFileA", src)) return FALSE;  // the source's deletion is a write of its own
  // A source written to after its copy stays, and the copy that no longer matches it goes.
  struct stat now;
  if (lstat(from.c_str(), &now) != 0 || !Unchanged(copied, now)) {
    unlink(to.c_str());
    return Fail(ERROR_SHARING_VIOLATION);
  }
  if (const int gone = UnlinkIn(AT_FDCWD, from); gone != 0) return Fail(WinPathError(gone, from));
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
  return TRUE;
}

BOOL MoveFileA(LPCSTR src, LPCSTR dst) { return MoveFileExA(src, dst, 0); }

BOOL WinMoveFileBelow(LPCSTR src, LPCSTR dst, LPCSTR base, DWORD flags) {
  std::string from, to, trusted;
  if (!ToLinux(src, &from) || !ToLinux(dst, &to) || !ToLinux(base, &trusted)) return FALSE;
  if (Faulted((flags ? "MoveFileExA" : "MoveFileA"), src)) return FALSE;
  const DWORD error = MoveBelow(AT_FDCWD, from, from, to, trusted, flags);
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

namespace {

DWORD MoveBelow(int src, const std::string& srcEntry, const std::string& from, const std::string& to,
                const std::string& trusted, DWORD flags) {
  struct stat sst, dstst;
  if (fstatat(src, srcEntry.c_str(), &sst, AT_SYMLINK_NOFOLLOW) != 0) return WinPathError(errno, from);
  std::string name;
  DWORD error = ERROR_SUCCESS;
  const int folder = OpenFolderBelow(to, trusted, &name, &error);
  if (folder < 0) return error;
  const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  if (fstatat(folder, name.c_str(), &dstst, AT_SYMLINK_NOFOLLOW) == 0 &&
      !(dstst.st_dev == sst.st_dev && dstst.st_ino == sst.st_ino)) {
    if (!replace) error = ERROR_ALREADY_EXISTS;
    else if (!S_ISREG(dstst.st_mode) || S_ISDIR(sst.st_mode) || ReadOnlyMode(dstst)) error = ERROR_ACCESS_DENIED;
    else if (SharingViolation(dstst, GENERIC_WRITE, 0)) error = ERROR_SHARING_VIOLATION;
  }
  const int renamed = error != ERROR_SUCCESS ? 0
                      : replace ? (renameat(src, srcEntry.c_str(), folder, name.c_str()) == 0 ? 0 : errno)
                                : WinRenameNoReplace(src, srcEntry, folder, name);
  if (renamed != 0)
    error = renamed == EXDEV ? static_cast<DWORD>(ERROR_NOT_SAME_DEVICE)
            : renamed == EEXIST ? static_cast<DWORD>(ERROR_ALREADY_EXISTS) : WinPathError(renamed, to);
  if (error == ERROR_SUCCESS && (flags & MOVEFILE_WRITE_THROUGH)) fsync(folder);
  close(folder);
  return error;
}

}  // namespace

BOOL CopyFileA(LPCSTR src, LPCSTR dst, BOOL failIfExists) {
  std::string from, to;
  if (!ToLinux(src, &from) || !ToLinux(dst, &to) || Faulted("CopyFileA", src)) return FALSE;
  struct stat sst, dstst;
  if (stat(from.c_str(), &sst) != 0) return Fail(WinPathError(errno, from));
  if (lstat(to.c_str(), &dstst) == 0) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (!S_ISREG(dstst.st_mode) || ReadOnlyMode(dstst)) return Fail(ERROR_ACCESS_DENIED);
    if (dstst.st_dev == sst.st_dev && dstst.st_ino == sst.st_ino) return Fail(ERROR_SHARING_VIOLATION);
    if (SharingViolation(dstst, GENERIC_WRITE, 0)) return Fail(ERROR_SHARING_VIOLATION);
  }
  const DWORD err = CopyRegular(from, to, true);
  return err == ERROR_SUCCESS ? TRUE : Fail(err);
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::string target;
  if (!ToLinux(path, &target) || Faulted("CreateDirectoryA", path)) return FALSE;
  if (mkdir(target.c_str(), 0777) == 0) return TRUE;
  errno = WinWriteErrno(errno, -1, target);
  return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? static_cast<DWORD>(ERROR_PATH_NOT_FOUND) : WinPathError(errno, target));
}

BOOL RemoveDirectoryA(LPCSTR path) {
  std::string target;
  if (!ToLinux(path, &target) || Faulted("RemoveDirectoryA", path)) return FALSE;
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) return Fail(WinPathError(errno, target));
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (ReadOnlyMode(st)) return Fail(ERROR_ACCESS_DENIED);
  if (rmdir(target.c_str()) == 0) return TRUE;
  return Fail(errno == ENOTEMPTY || errno == EEXIST ? static_cast<DWORD>(ERROR_DIR_NOT_EMPTY) : WinPathError(errno, target));
}

DWORD GetFileAttributesA(LPCSTR path) {
  std::string target;
  if (!ToLinux(path, &target)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return SetLastError(WinPathError(errno, target)), INVALID_FILE_ATTRIBUTES;
  return WinAttributesOf(target, st);
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::string target;
  if (!ToLinux(path, &target) || Faulted("SetFileAttributesA", path)) return FALSE;
  const DWORD error = SetAttributesOf(target, attributes);  // never what a link points at
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL GetDiskFreeSpaceExA(LPCSTR folder, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree) {
  std::string target;
  if (!ToLinux(folder, &target) || Faulted("GetDiskFreeSpaceExA", folder)) return FALSE;
  struct statvfs vfs;
  if (statvfs(target.c_str(), &vfs) != 0) return Fail(WinPathError(errno, target));
  if (freeToCaller) *freeToCaller = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (total) *total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  if (totalFree) *totalFree = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
  return TRUE;
}

}  // namespace ecwin
