// The Windows base types and the per-thread last error, as the module's code uses them.
#pragma once

#include <cstddef>
#include <cstdint>

inline namespace ecwin {

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned int;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using HANDLE = void*;
using HWND = void*;
using HLOCAL = void*;
using HMODULE = void*;
using HINSTANCE = void*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
// The longest path text the layer carries, its NUL included: the system's own (PATH_MAX). A
// longer one is refused (ERROR_FILENAME_EXCED_RANGE); MAX_PATH stays where a structure of the
// Windows API has it (a found file's name).
#define WIN_PATH_MAX 4096

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// Windows error numbers the stand-ins report through GetLastError.
enum : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DRIVE = 15,
  ERROR_NO_MORE_FILES = 18,
  ERROR_WRITE_PROTECT = 19,
  ERROR_NOT_READY = 21,
  ERROR_WRITE_FAULT = 29,
  ERROR_READ_FAULT = 30,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_HANDLE_EOF = 38,
  ERROR_DEV_NOT_EXIST = 55,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_DISK_FULL = 112,
  ERROR_MOD_NOT_FOUND = 126,
  ERROR_PROC_NOT_FOUND = 127,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_NOT_LOCKED = 158,
  ERROR_NOT_SAME_DEVICE = 17,
  ERROR_INVALID_NAME = 123,
  ERROR_NEGATIVE_SEEK = 131,
  ERROR_DIRECTORY = 267,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_MR_MID_NOT_FOUND = 317,
  ERROR_IO_DEVICE = 1117,
  ERROR_RESOURCE_LANG_NOT_FOUND = 1815,
};

// The calling thread's last error, as GetLastError and SetLastError keep it.
DWORD GetLastError();
void SetLastError(DWORD error);

// Maps an errno value to the Windows error number that names the same failure on the station's
// own disk: an I/O error is ERROR_IO_DEVICE, a device or connection gone ERROR_DEV_NOT_EXIST, no
// medium ERROR_NOT_READY. A call on a removable medium tells a device gone as not ready
// (WinDeviceError, WinPath.h).
DWORD WinErrorFromErrno(int err);
// Whether errno err tells of a device that stopped answering (EIO, ENOTCONN, ENODEV, ENXIO,
// ENOMEDIUM, ESTALE and the like): a medium pulled or its driver dead, or a failing disk.
bool WinDeviceGone(int err);

// Full file path of the module that holds the address module (a module's base address or
// any address inside it; nullptr: the running program). Copies at most size - 1 characters
// and a NUL; returns the count copied, or size with ERROR_INSUFFICIENT_BUFFER when cut short,
// or 0 with ERROR_MOD_NOT_FOUND when no module holds the address.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// The process's heap, and giving its free memory back to the system (glibc's malloc_trim):
// the pages of a window's freed selections return when the window closes. Trims only when
// at least 4 MB of freed memory is still resident; returns what it found resident. The heap's
// settings (mallopt) are the process's own and are never changed here.
HANDLE GetProcessHeap();
size_t HeapCompact(HANDLE heap, DWORD flags);

}  // namespace ecwin
