// LoadLibraryA, GetProcAddress and FreeLibrary over dlopen.
#pragma once

#include "platform/win/WinBase.h"

using HMODULE = void*;
using FARPROC = void (*)();

// One exported entry point of a stand-in library, under its decorated name ("_FindRec@20").
struct WinExport {
  const char* name;
  FARPROC proc;
};

// A stand-in library defines this function (extern "C"); it returns its export table,
// ended by an entry with a null name. GetProcAddress searches it before dlsym.
#define WIN_EXPORT_TABLE_SYMBOL "WinExportTable"
extern "C" typedef const WinExport* WinExportTableFn();

// "name.dll" loads libname.so (lower case) from the folder of the module that calls it, then
// through the usual search path; a name with a slash is taken as a path. Null on failure
// (GetLastError: ERROR_MOD_NOT_FOUND).
HMODULE LoadLibraryA(LPCSTR fileName);

// The entry point named procName: the library's export table first, then dlsym. Null when
// missing (GetLastError: ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Releases a library loaded by LoadLibraryA. FALSE for a null handle.
BOOL FreeLibrary(HMODULE module);
