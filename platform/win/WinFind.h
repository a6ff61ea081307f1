// Folder search with Windows wildcards.
//
// FindFirstFileA takes a folder and a name pattern ("C:\dir\*.txt"); a pattern
// without wildcards finds that one entry (a folder included, a drive root
// not). '*' matches any run of characters, '?' one character, letters compare
// without case (ASCII), "*.*" matches every name and "x.*" also matches "x".
// The entries come in the order of the names upper-cased (as NTFS keeps
// them), "." and ".." first where the folder has them (never at a drive root).
// Names longer than MAX_PATH - 1 are left out. A symbolic link is listed with
// FILE_ATTRIBUTE_REPARSE_POINT (and the bits of what it points at, if anything).
#pragma once

#include <string>

#include "platform/win/WinBase.h"
#include "platform/win/WinTime.h"

inline namespace ecwin {

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};

// The first match; INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no match)
// or ERROR_PATH_NOT_FOUND (no such folder). The folder is opened once, as it stands (a link
// to a folder leads there), without waiting (a pipe is no folder), and its entries are listed
// and looked at through that handle: all of one folder, whatever its name names meanwhile.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// The same in a folder below base (a leading folder of the pattern's folder, or that folder):
// each folder below base is entered only as a folder of its own, never through a link (a link,
// a file or a pipe there: ERROR_DIRECTORY; a missing one: ERROR_PATH_NOT_FOUND). A folder not
// within base: ERROR_INVALID_PARAMETER.
HANDLE WinFindFirstFileBelow(LPCSTR pattern, LPCSTR base, WIN32_FIND_DATAA* data);
// The same in a folder the caller holds open (its descriptor, which stays the caller's; mask a
// name pattern without a folder): its entries listed through that descriptor, whatever its name
// names meanwhile (a removable medium's folder, WinFolder). "." and ".." are not listed. A folder
// that cannot be read, or an entry that cannot be looked at, is no empty folder: the system's error
// (ERROR_NOT_READY for a medium whose driver died), never ERROR_FILE_NOT_FOUND.
HANDLE WinFindFirstFileIn(int folder, LPCSTR mask, WIN32_FIND_DATAA* data);
// The next match; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

// Whether a name matches a pattern by the rules above.
bool WinMatchPattern(const std::string& pattern, const std::string& name);

}  // namespace ecwin
