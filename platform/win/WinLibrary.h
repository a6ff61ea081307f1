// LoadLibraryA, GetProcAddress and FreeLibrary over dlopen.
#pragma once

#include <string>

#include "platform/win/WinBase.h"

inline namespace ecwin {

using HMODULE = void*;
using FARPROC = void (*)();

// One exported entry point of a stand-in library, under its decorated name ("_FindRec@20").
struct WinExport {
  const char* name;
  FARPROC proc;
};

// A stand-in library defines this function (extern "C", named EcWinExportTable, the name its
// version script exports: cmake/EcExports.cmake); it returns its export table, ended by an
// entry with a null name. GetProcAddress searches it before dlsym.
#define WIN_EXPORT_TABLE_SYMBOL "EcWinExportTable"
extern "C" typedef const WinExport* WinExportTableFn();

// The ordinal i as the procName of GetProcAddress.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))

// The last error is one per thread across the module and the stand-in libraries: this layer is
// a single shared library, so a stand-in reports its errors with SetLastError.

// "name.dll" loads libname.so (lower case): the library when it is loaded already, else from
// the folder of the module that calls it, then from the program's library search path (run
// path, LD_LIBRARY_PATH, system folders). A name with a slash is taken as a path. Null on
// failure (GetLastError: ERROR_MOD_NOT_FOUND).
HMODULE LoadLibraryA(LPCSTR fileName);

// The entry point named procName: the library's export table first, then dlsym. An ordinal
// (a procName below 0x10000) is looked up in the table as the name "#<ordinal>". Null when
// missing (GetLastError: ERROR_PROC_NOT_FOUND; ERROR_INVALID_HANDLE for a null module).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// GetProcAddress of each of count names into procs, the library's export table found once.
void GetProcAddresses(HMODULE module, const LPCSTR* procNames, FARPROC* procs, size_t count);

// Releases a library loaded by LoadLibraryA. FALSE for a null handle.
BOOL FreeLibrary(HMODULE module);

// The shared object file LoadLibraryA looks for: "QorDbCli.dll" gives "libqordbcli.so"; a
// Windows folder before the name is dropped.
std::string WinLibraryFileName(LPCSTR fileName);

}  // namespace ecwin
