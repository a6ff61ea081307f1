/* Names a host written in C may well define for itself, which the project's libraries must not
 * take for theirs: C names the libraries once exported (a global of the form library, a helper of
 * the server, the entry points of the libraries loaded by name, the export table) and the Windows
 * API's functions. scripts/tests/exports_test.sh links host/tests/CHost.c with this file and
 * CHostNames.cpp; the module must answer as without them. Each function stops the host if
 * anything calls it. */
#include <stdio.h>
#include <stdlib.h>

static void Called(const char* name) {
  fprintf(stderr, "CHost: the host's own %s was called\n", name);
  abort();
}

/* The host's own main window object. */
char Application[4096];

#define HOST_FUNCTION(name) \
  int name(void);           \
  int name(void) {          \
    Called(#name);          \
    return 0;               \
  }
HOST_FUNCTION(BeginTxn)
HOST_FUNCTION(WinExportTable)
HOST_FUNCTION(InitLibrary)
HOST_FUNCTION(DestroyLibrary)
HOST_FUNCTION(PostUzenet)
HOST_FUNCTION(EdiInit)
HOST_FUNCTION(ClearReport)
HOST_FUNCTION(GetReportLine)
HOST_FUNCTION(CreateFileA)
HOST_FUNCTION(ReadFile)
HOST_FUNCTION(WriteFile)
HOST_FUNCTION(CloseHandle)
HOST_FUNCTION(GetLastError)
HOST_FUNCTION(SetLastError)
HOST_FUNCTION(LoadLibraryA)
HOST_FUNCTION(GetProcAddress)
HOST_FUNCTION(FreeLibrary)
HOST_FUNCTION(GetPrivateProfileStringA)
HOST_FUNCTION(MessageBoxA)
