// Whether anyone writes a file the module is about to take, as far as this system can tell.
//
// A read handle (CreateFileA with GENERIC_READ only) is held against writers with a read lease
// (fcntl F_SETLEASE F_RDLCK): the kernel grants it only while no process of this system holds the
// file open for writing (a writable mapping counts), whoever owns that process, and while it is
// held every open for writing (or truncation) of the file is told to the holder (which the hold
// reports) and waits until the hold ends: the handle's close. Limits:
// - Only on file systems whose files change only through this system's kernel: local disks
//   (ext2/3/4, xfs, btrfs, f2fs, jfs, reiserfs, tmpfs, FAT, exFAT, NTFS, HFS+, UDF, ISO 9660) and
//   FUSE file systems kept on a local image or device (fusefat, fuseblk). A file system shared
//   over a network (NFS, CIFS/SMB, 9p, a network FUSE such as sshfs), an overlay and any other
//   kind: Unseen, for a writer elsewhere could not be seen.
// - A lease is granted only on a file the process owns (or with CAP_LEASE): another owner's file,
//   and leases turned off (/proc/sys/fs/leases-enable), give Unseen too.
// - The kernel tells the break with a signal: one this process ignores (SIGURG, SIGWINCH or
//   SIGCHLD left at their default, or set to SIG_IGN) is asked for, so nothing is delivered; when
//   the host handles all three, no hold is taken (Unseen).
// - While the hold lasts, a writer opening the file without blocking (O_NONBLOCK) is refused
//   (EWOULDBLOCK) instead of waiting: holds last one read of a file.
// - A writer that closed the file is not seen: it is told only by what it changes.
#pragma once

#include "platform/win/WinBase.h"

inline namespace ecwin {

enum class WinWriters {
  None,     // no process holds the file open for writing; the hold is taken
  Writing,  // a process of this system holds it open for writing
  Unseen,   // writers cannot be seen here (see above); no hold is taken
};

// Holds the file of a read-only handle against writers until the handle is closed.
WinWriters WinHoldAgainstWriters(HANDLE file);

// Whether a process opened the held file for writing since the hold was taken (true also for
// a handle that holds none).
bool WinWriterHoldBroken(HANDLE file);

// Whether the handle's file system keeps a change time of its own, one that no writer can set:
// false for FAT and exFAT (whose change time is the last-write time a copy sets back), NTFS, a
// network file system and any kind not known.
bool WinKeepsChangeTime(HANDLE file);

// Whether the file system of the descriptor may be shared with other machines, whose locks this
// system does not see: NFS, CIFS/SMB, 9p, AFS, Ceph and a FUSE file system not kept on a local
// image or device (an unknown daemon may serve it over a network); true too when it cannot be told.
bool WinSharedAcrossMachines(int fd);

// Test hook: with shared, every file system is taken for one shared across machines
// (WinSharedAcrossMachines true) until the hook is set back.
void WinTakeAllAsShared(bool shared);

}  // namespace ecwin
