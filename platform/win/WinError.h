// System message texts: FormatMessageA and LocalFree over the table of the
// Windows and Windows Sockets error numbers the module reports.
#pragma once

#include "platform/win/WinBase.h"

#include <cstdarg>
#include <string>

inline namespace ecwin {

enum : DWORD {
  FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100,
  FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200,
  FORMAT_MESSAGE_FROM_STRING = 0x00000400,
  FORMAT_MESSAGE_FROM_HMODULE = 0x00000800,
  FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000,
  FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000,
  FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF,
};

enum : WORD { LANG_NEUTRAL = 0x00, SUBLANG_NEUTRAL = 0x00, SUBLANG_DEFAULT = 0x01 };
constexpr DWORD MAKELANGID(WORD primary, WORD sub) { return static_cast<DWORD>((sub << 10) | primary); }

// Windows Sockets error numbers (the database client reports them as -(10000 + n)).
enum : DWORD {
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAENOTSOCK = 10038,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAENOTCONN = 10057,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAEHOSTUNREACH = 10065,
  WSASYSNOTREADY = 10091,
  WSAVERNOTSUPPORTED = 10092,
  WSANOTINITIALISED = 10093,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_DATA = 11004,
};

// The system text of an error number (FORMAT_MESSAGE_FROM_SYSTEM), or nullptr when the
// table has none. Texts end with "\r\n" as the system writes them.
LPCSTR SystemMessageText(DWORD messageId);

// The system text of a Windows error number without its line end, as a box of the module shows
// it: "Hibakód: <number>." for one the table has no text for. The one wording of a Windows error
// number (GetLastError) for every layer.
std::string SystemErrorText(DWORD error);

// Writes the system text of messageId. Supported: FORMAT_MESSAGE_FROM_SYSTEM (required),
// FORMAT_MESSAGE_IGNORE_INSERTS (texts carry no inserts, so it changes nothing) and
// FORMAT_MESSAGE_ALLOCATE_BUFFER: buffer is then really a LPSTR* that receives a block
// the caller releases with LocalFree, and size is the least size to allocate.
// Without it the text and its NUL go into buffer[0..size); a text that does not fit fails
// with ERROR_INSUFFICIENT_BUFFER. languageId 0 or the user's/system default language
// (0x0400, 0x0800) and LANG_NEUTRAL give the table's texts; any other fails with
// ERROR_RESOURCE_LANG_NOT_FOUND. Returns the count of characters written without the NUL,
// or 0 with the last error set (ERROR_MR_MID_NOT_FOUND for an unknown number).
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* arguments);

// Releases a block FormatMessageA allocated; returns nullptr (also for nullptr).
HLOCAL LocalFree(HLOCAL mem);

}  // namespace ecwin
