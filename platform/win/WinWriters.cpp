#include "platform/win/WinWriters.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/WinFile.h"

namespace ecwin {

namespace {

// What a file system's kind promises: its writers can be seen here, it keeps a change time of
// its own.
struct FileSystemKind {
  bool writersSeen = false;
  bool keepsChangeTime = false;
};

constexpr unsigned long kFuseMagic = 0x65735546;

// The local kinds by their magic number (statfs).
FileSystemKind KindOfMagic(unsigned long magic) {
  static const struct {
    unsigned long magic;
    bool keepsChangeTime;
  } kLocal[] = {
      {0xEF53, true},       // ext2, ext3, ext4
      {0x58465342, true},   // xfs
      {0x9123683E, true},   // btrfs
      {0xF2F52010, true},   // f2fs
      {0x3153464A, true},   // jfs
      {0x52654973, true},   // reiserfs
      {0x01021994, true},   // tmpfs
      {0x858458F6, true},   // ramfs
      {0x4D44, false},      // FAT (msdos, vfat)
      {0x2011BAB0, false},  // exFAT
      {0x5346544E, false},  // NTFS (ntfs)
      {0x7366746E, false},  // NTFS (ntfs3)
      {0x482B, false},      // HFS+
      {0x15013346, false},  // UDF
      {0x9660, false},      // ISO 9660
  };
  for (const auto& kind : kLocal)
    if (kind.magic == magic) return {true, kind.keepsChangeTime};
  return {};
}

// The type of the mount of device dev as /proc/self/mountinfo gives it ("fuse.fusefat"); empty
// when none is found.
std::string MountType(dev_t dev) {
  std::FILE* file = std::fopen("/proc/self/mountinfo", "re");
  if (!file) return "";
  char wanted[48];
  std::snprintf(wanted, sizeof wanted, " %u:%u ", major(dev), minor(dev));
  std::string type;
  char line[4096];
  while (type.empty() && std::fgets(line, sizeof line, file)) {
    // "<id> <parent> <major:minor> <root> <mount point> <options> [<tags>] - <type> <source> ..."
    const char* at = std::strstr(line, wanted);
    const char* dash = std::strstr(line, " - ");
    if (!at || !dash || at > dash) continue;
    const char* begin = dash + 3;
    const char* end = std::strchr(begin, ' ');
    type.assign(begin, end ? static_cast<size_t>(end - begin) : std::strlen(begin));
  }
  std::fclose(file);
  return type;
}

// Whether the FUSE file system of fd is one its daemon keeps on a local image or device.
bool LocalFuse(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const std::string type = MountType(st.st_dev);
  return type == "fuse.fusefat" || type == "fuseblk";
}

FileSystemKind KindOf(int fd) {
  struct statfs system {};
  if (fstatfs(fd, &system) != 0) return {};
  const auto magic = static_cast<unsigned long>(system.f_type);
  if (magic != kFuseMagic) return KindOfMagic(magic);
  if (LocalFuse(fd)) return {true, false};
  return {};
}

// The kinds shared over a network by their magic number (statfs).
bool NetworkMagic(unsigned long magic) {
  static const unsigned long kNetwork[] = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x01021997,  // 9p
      0x5346414F,  // AFS
      0x00C36400,  // Ceph
  };
  for (const unsigned long network : kNetwork)
    if (network == magic) return true;
  return false;
}

std::atomic<bool> allTakenAsShared{false};

// A signal this process ignores, so that a lease break delivers nothing; 0 when none is.
int IgnoredSignal() {
  for (const int signal : {SIGURG, SIGWINCH, SIGCHLD}) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0 || (action.sa_flags & SA_SIGINFO)) continue;
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) return signal;
  }
  return 0;
}

}  // namespace

WinWriters WinHoldAgainstWriters(HANDLE file) {
  const int fd = WinHandleDescriptor(file);
  if (fd < 0 || (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY || !KindOf(fd).writersSeen) return WinWriters::Unseen;
  const int signal = IgnoredSignal();
  if (signal == 0 || fcntl(fd, F_SETSIG, signal) != 0) return WinWriters::Unseen;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return WinWriters::None;
  return errno == EAGAIN ? WinWriters::Writing : WinWriters::Unseen;
}

bool WinWriterHoldBroken(HANDLE file) {
  const int fd = WinHandleDescriptor(file);
  return fd < 0 || fcntl(fd, F_GETLEASE) != F_RDLCK;
}

bool WinKeepsChangeTime(HANDLE file) {
  const int fd = WinHandleDescriptor(file);
  return fd >= 0 && KindOf(fd).keepsChangeTime;
}

bool WinSharedAcrossMachines(int fd) {
  if (allTakenAsShared) return true;
  struct statfs system {};
  if (fstatfs(fd, &system) != 0) return true;
  const auto magic = static_cast<unsigned long>(system.f_type);
  return magic == kFuseMagic ? !LocalFuse(fd) : NetworkMagic(magic);
}

void WinTakeAllAsShared(bool shared) { allTakenAsShared = shared; }

}  // namespace ecwin
