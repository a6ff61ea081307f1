#include "platform/win/WinBase.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

namespace ecwin {

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

DWORD WinErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    // A file system mounted read-only: a write-protected medium.
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    // The station's own disk: its own reasons. A medium's calls tell these as not ready.
    case EIO: return ERROR_IO_DEVICE;
    case ENOMEDIUM: return ERROR_NOT_READY;
    case ENOTCONN:
    case ESHUTDOWN:
    case ECONNABORTED:
    case ENODEV:
    case ENXIO:
    case ESTALE: return ERROR_DEV_NOT_EXIST;
    default: return ERROR_INVALID_FUNCTION;
  }
}

bool WinDeviceGone(int err) {
  switch (err) {
    case EIO:
    case ENOTCONN:
    case ESHUTDOWN:
    case ECONNABORTED:
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case ESTALE: return true;
    default: return false;
  }
}

namespace {
std::string ProgramPath() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}
}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::string path;
  if (module == nullptr) {
    path = ProgramPath();
  } else {
    Dl_info info{};
    if (dladdr(module, &info) != 0 && info.dli_fname != nullptr)
      path = info.dli_fname[0] != '\0' ? std::string(info.dli_fname) : ProgramPath();
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() + 1 > size) {
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

HANDLE GetProcessHeap() {
  static char heap;
  return &heap;
}

namespace {

// Trimming walks every free chunk and the next window faults the pages in again: only worth it
// when this much freed memory is still resident. A few megabytes cost a millisecond or two, and
// a station's process keeps some 25 MB: a window that leaves more than a tenth of that behind
// gives it back.
constexpr size_t kWorthTrimming = 4u << 20;

// The heap's freed memory still resident: the anonymous resident pages over what is in use.
size_t ResidentFreeHeap() {
  long pages = 0, resident = 0, shared = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "re")) {
    if (std::fscanf(f, "%ld %ld %ld", &pages, &resident, &shared) != 3) resident = shared = 0;
    std::fclose(f);
  }
  const size_t anon = resident > shared ? static_cast<size_t>(resident - shared) * sysconf(_SC_PAGESIZE) : 0;
  const struct mallinfo2 info = mallinfo2();
  const size_t used = info.uordblks + info.hblkhd;
  return anon > used ? anon - used : 0;
}

}  // namespace

size_t HeapCompact(HANDLE, DWORD) {
  const size_t resident = ResidentFreeHeap();
  if (resident >= kWorthTrimming) malloc_trim(0);
  return resident;
}

}  // namespace ecwin
