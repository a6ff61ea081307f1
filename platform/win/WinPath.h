// Windows path texts and the Linux paths behind them.
//
// Inside the module paths stay Windows texts (".\EcKulso.ini", "C:\Ec\Print\").
// At the system call they become Linux paths: backslashes turn into slashes and
// a drive letter is replaced by the folder the drive map gives it. By default
// C: is the root folder of the installation, "/"; the host may set any drive
// to any folder. A path without a drive ("\x" or a relative one) is taken on
// the Linux side as it stands. Names are looked up case-insensitively (ASCII
// letters) when the exact name does not exist, as on Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/WinBase.h"

inline namespace ecwin {

// Maps drive letter (A..Z, either case) to a Linux folder; an empty folder
// removes the drive. The default map holds C: -> "/".
void WinSetDrive(char letter, const std::string& linuxFolder);
// The folder of a drive; empty when the drive is not mapped.
std::string WinGetDrive(char letter);
// Restores the default map.
void WinResetDrives();

// Removable media. Each folder given (a Windows path text, taken through the
// drive map as it stands) is where a removable medium is mounted: a floppy
// disk, a USB stick. A path at or below it reaches the medium only while one
// is mounted there: the folder's device differs from its parent's, or
// /proc/self/mountinfo lists it as a mount point. With none mounted the folder
// is a drive without its disk, never the disk beneath it: WinToLinuxPath fails
// with ERROR_NOT_READY, so no call reads or writes the station's own disk in
// the medium's place. A folder that does not exist has none mounted. The list
// replaces the one before; an empty list ends it. The root folder and a text
// that names no folder are left out.
void WinSetMediaFolders(const std::vector<std::string>& winFolders);
// The Linux folders of the list, in its order.
std::vector<std::string> WinGetMediaFolders();
// ERROR_NOT_READY when a Linux path is at or below a removable medium's folder
// with none mounted, else ERROR_SUCCESS (a relative path is taken from the
// current folder). Both are known by their real paths (links resolved, letter
// case aside), however either is written: a link to a medium's folder, or a
// listed folder reached through a link, is that folder.
DWORD WinMediumState(const std::string& linuxPath);

// The removable medium a folder was opened on: the listed folder's real path
// (empty: on none) and the mount and device the descriptor was opened on.
struct WinMedium {
  std::string folder;
  uint64_t mount = 0;
  uint64_t device = 0;
};
// Where the folder opened as fd (by linuxPath) stands: on no removable medium
// (ERROR_SUCCESS, *medium empty), or on one, told by the path or by the
// descriptor's own real path: ERROR_SUCCESS only when the descriptor is on the
// file system mounted there now (its mount the one at the listed folder, and
// that one not the mount of the folder holding it; where the system does not
// number mounts, its device the one there, not that of the folder holding it),
// else ERROR_NOT_READY (opened on the station's disk beneath the medium).
DWORD WinMediumOfFolder(int fd, const std::string& linuxPath, WinMedium* medium);
// Whether the medium is still the one mounted at its folder (always for none):
// false once it was taken out (its mount detached) or another one put in.
bool WinMediumReached(const WinMedium& medium);

// Whether a call on linuxPath (when not empty) or on the descriptor fd (when not negative) is
// one on a removable medium: at or below a listed medium's folder (WinSetMediaFolders), on a
// file system of a removable kind (FAT, exFAT, a CD or DVD, a FUSE driver's) or on one that no
// longer answers (its driver dead).
bool WinOnMedium(const std::string& linuxPath, int fd = -1);
// The Windows error of errno err of a call on linuxPath or fd (as WinOnMedium): a device that
// stopped answering (WinDeviceGone) on a removable medium is ERROR_NOT_READY, as a drive whose
// disk was taken out; elsewhere, and every other errno, WinErrorFromErrno (the station's own
// disk keeps its own reason).
DWORD WinDeviceError(int err, const std::string& linuxPath, int fd = -1);
// The errno of a write, or of the making of a file or a folder, that failed with err, as the
// system's other file systems tell it: a FAT medium's driver over FUSE (fusefat) refuses with
// EPERM where the medium is full, which is ENOSPC then. Told apart from a refused right by the
// room the file system has as it failed, looked up on fd (the file or the folder written; when
// negative, linuxPath's nearest folder that exists): none left, or fewer bytes than needed (what
// the write had still to write). EPERM with room left, and every other errno, stay as they are.
int WinWriteErrno(int err, int fd, const std::string& linuxPath = "", uint64_t needed = 0);

// The Linux path of a Windows path text. False with the Windows error number
// in *error for an empty text, a text of WIN_PATH_MAX characters or more
// (ERROR_FILENAME_EXCED_RANGE), an unmapped drive (ERROR_PATH_NOT_FOUND), a
// network path, or a path on a removable medium's folder with no medium
// mounted (ERROR_NOT_READY, WinSetMediaFolders).
bool WinToLinuxPath(const std::string& winPath, std::string* linuxPath, DWORD* error);
// The Windows text of an absolute Linux path: the drive whose folder holds it
// (the longest such folder), else the path with backslashes and no drive.
std::string LinuxToWinPath(const std::string& linuxPath);

// The absolute, normalised form of a path ("." and ".." resolved, '/' as '\');
// the file need not exist. Returns the length without the NUL when buf (n
// characters) holds it, else the length needed with the NUL; 0 on failure.
// filePart, when given, points at the name after the last '\' in buf.
DWORD GetFullPathNameA(LPCSTR path, DWORD n, LPSTR buf, LPSTR* filePart);
// The process's current folder as a Windows path; lengths as GetFullPathNameA.
DWORD GetCurrentDirectoryA(DWORD n, LPSTR buf);
BOOL SetCurrentDirectoryA(LPCSTR path);

}  // namespace ecwin
