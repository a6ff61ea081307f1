#include "platform/win/WinPath.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "base/SystemReason.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFind.h"
#include "testsupport/FatMedium.h"
#include "testsupport/TempDir.h"

namespace {

struct DriveFixture : ::testing::Test {
  ~DriveFixture() override {
    WinSetMediaFolders({});
    WinResetDrives();
  }
};

// Each call on a path below the folder, the folder's Windows text given: true when it did
// its work, else false with the last error.
struct MediumCall {
  const char* what;
  std::function<bool(const std::string&)> call;
};

// Whether a search of pattern finds an entry.
bool Found(const std::string& pattern) {
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

std::vector<MediumCall> MediumCalls(const std::string& elsewhere) {
  return {
      {"the folder's attributes", [](const std::string& f) { return GetFileAttributesA(f.c_str()) != INVALID_FILE_ATTRIBUTES; }},
      {"a file's attributes", [](const std::string& f) { return GetFileAttributesA((f + "\\old.dat").c_str()) != INVALID_FILE_ATTRIBUTES; }},
      {"a search naming the folder", [](const std::string& f) { return Found(f); }},
      {"a search", [](const std::string& f) { return Found(f + "\\*.dat"); }},
      {"a read", [](const std::string& f) {
         const HANDLE file = CreateFileA((f + "\\old.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         if (file == INVALID_HANDLE_VALUE) return false;
         CloseHandle(file);
         return true;
       }},
      {"a new file", [](const std::string& f) {
         const HANDLE file = CreateFileA((f + "\\new.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
         if (file == INVALID_HANDLE_VALUE) return false;
         CloseHandle(file);
         return true;
       }},
      {"a whole file", [](const std::string& f) { return WinWriteWholeFile((f + "\\whole.dat").c_str(), "x", 1) != FALSE; }},
      {"a copy onto it", [elsewhere](const std::string& f) { return CopyFileA(elsewhere.c_str(), (f + "\\copy.dat").c_str(), TRUE) != FALSE; }},
      {"a folder", [](const std::string& f) { return CreateDirectoryA((f + "\\sub").c_str(), nullptr) != FALSE; }},
      {"a deletion", [](const std::string& f) { return DeleteFileA((f + "\\old.dat").c_str()) != FALSE; }},
  };
}


TEST_F(DriveFixture, WindowsTextsBecomeLinuxPaths) {
  WinSetDrive('d', "/srv/data/");
  const struct {
    const char* win;
    const char* linux_;
  } cases[] = {
      {"C:\\Ec\\Print\\a.txt", "/Ec/Print/a.txt"},
      {"c:\\", "/"},
      {"D:\\x\\y", "/srv/data/x/y"},
      {".\\EcKulso.ini", "./EcKulso.ini"},
      {"sub\\file", "sub/file"},
      {"\\abs\\p", "/abs/p"},
  };
  for (const auto& c : cases) {
    std::string out;
    DWORD err = 1;
    ASSERT_TRUE(WinToLinuxPath(c.win, &out, &err)) << c.win;
    EXPECT_EQ(out, c.linux_) << c.win;
    EXPECT_EQ(err, ERROR_SUCCESS);
  }
  const struct {
    std::string win;
    DWORD err;
  } bad[] = {{"", ERROR_PATH_NOT_FOUND}, {"Q:\\x", ERROR_PATH_NOT_FOUND}, {std::string(WIN_PATH_MAX, 'a'), ERROR_FILENAME_EXCED_RANGE}};
  for (const auto& c : bad) {
    DWORD err = 0;
    EXPECT_FALSE(WinToLinuxPath(c.win, nullptr, &err));
    EXPECT_EQ(err, c.err) << c.win.size();
  }
  EXPECT_TRUE(WinToLinuxPath(std::string(259, 'a'), nullptr, nullptr));
  // The longest text carried: a path of the system's longest, beyond the Windows API's 260.
  std::string longest = "\\xx", linuxPath;
  while (longest.size() < WIN_PATH_MAX - 1) longest += "\\x";
  ASSERT_EQ(longest.size(), WIN_PATH_MAX - 1u);
  ASSERT_TRUE(WinToLinuxPath(longest, &linuxPath, nullptr));
  std::replace(longest.begin(), longest.end(), '\\', '/');
  EXPECT_EQ(linuxPath, longest);
}

TEST_F(DriveFixture, LinuxPathsBecomeWindowsTexts) {
  WinSetDrive('D', "/srv/data");
  EXPECT_EQ(LinuxToWinPath("/srv/data/x/y"), "D:\\x\\y");
  EXPECT_EQ(LinuxToWinPath("/srv/data"), "D:\\");
  EXPECT_EQ(LinuxToWinPath("/srv/database"), "C:\\srv\\database");
  WinSetDrive('C', "");
  EXPECT_EQ(LinuxToWinPath("/tmp/a"), "\\tmp\\a");
}

TEST_F(DriveFixture, FullPathNames) {
  TempDir dir;
  ASSERT_TRUE(SetCurrentDirectoryA(dir.Win().c_str()));
  const std::string cwd = dir.Win();
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"a.txt", cwd + "\\a.txt"},
      {".\\x\\..\\b.txt", cwd + "\\b.txt"},
      {"C:\\a\\.\\b\\..\\c\\", "C:\\a\\c\\"},
      {"C:\\..\\..", "C:\\"},
      {"C:/a//b", "C:\\a\\b"},
      {"\\r\\s", "C:\\r\\s"},
      {"C:file.txt", cwd + "\\file.txt"},
  };
  for (const auto& c : cases) {
    char buf[MAX_PATH];
    LPSTR name = nullptr;
    const DWORD n = GetFullPathNameA(c.in, sizeof buf, buf, &name);
    EXPECT_EQ(std::string(buf), c.out) << c.in;
    EXPECT_EQ(n, c.out.size());
  }
  char small[4];
  EXPECT_EQ(GetFullPathNameA("C:\\abcdef", sizeof small, small, nullptr), 10u);
  EXPECT_EQ(GetFullPathNameA("", sizeof small, small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  char cur[MAX_PATH];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof cur, cur), cwd.size());
  EXPECT_EQ(std::string(cur), cwd);
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
}

TEST_F(DriveFixture, NamesResolveWithoutCase) {
  TempDir dir;
  dir.Write("Sub/Vod.ini", "x");
  std::string out;
  ASSERT_TRUE(WinToLinuxPath(dir.Win("SUB\\VOD.INI"), &out, nullptr));
  EXPECT_EQ(out, dir.Linux("Sub/Vod.ini"));
  ASSERT_TRUE(WinToLinuxPath(dir.Win("sub\\new.txt"), &out, nullptr));
  EXPECT_EQ(out, dir.Linux("Sub/new.txt"));
}

// An errno of a call, row by row, on the station's own disk and on a removable medium (a listed
// medium's folder, by its path or by a descriptor opened there; a FAT medium by its kind): a device
// that stopped answering is not ready only on the medium; the station's disk keeps its reason.
TEST_F(DriveFixture, ADeviceGoneIsNotReadyOnlyOnAMedium) {
  TempDir dir;
  dir.Write("station/a.dat", "a");
  dir.Write("floppy/b.dat", "b");
  WinSetMediaFolders({dir.Win("floppy")});
  const int stationFd = open(dir.Linux("station").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int mediumFd = open(dir.Linux("floppy").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(stationFd, 0);
  ASSERT_GE(mediumFd, 0);
  const struct {
    int err;
    DWORD station, medium;
  } rows[] = {
      {EIO, ERROR_IO_DEVICE, ERROR_NOT_READY},           {ENOTCONN, ERROR_DEV_NOT_EXIST, ERROR_NOT_READY},
      {ESHUTDOWN, ERROR_DEV_NOT_EXIST, ERROR_NOT_READY}, {ECONNABORTED, ERROR_DEV_NOT_EXIST, ERROR_NOT_READY},
      {ENODEV, ERROR_DEV_NOT_EXIST, ERROR_NOT_READY},    {ENXIO, ERROR_DEV_NOT_EXIST, ERROR_NOT_READY},
      {ENOMEDIUM, ERROR_NOT_READY, ERROR_NOT_READY},     {ESTALE, ERROR_DEV_NOT_EXIST, ERROR_NOT_READY},
      // Every other reason is the same on both.
      {ENOSPC, ERROR_DISK_FULL, ERROR_DISK_FULL},        {EACCES, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {ENOENT, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(ec::SystemReason(row.err));
    EXPECT_EQ(WinDeviceError(row.err, dir.Linux("station/a.dat")), row.station);
    EXPECT_EQ(WinDeviceError(row.err, "", stationFd), row.station);
    EXPECT_EQ(WinDeviceError(row.err, dir.Linux("floppy/b.dat")), row.medium);
    EXPECT_EQ(WinDeviceError(row.err, dir.Linux("floppy/gone/c.dat")), row.medium);
    EXPECT_EQ(WinDeviceError(row.err, "", mediumFd), row.medium);
  }
  close(stationFd);
  close(mediumFd);
  // Once the list ended the folder is the station's own.
  WinSetMediaFolders({});
  EXPECT_EQ(WinDeviceError(EIO, dir.Linux("floppy/b.dat")), static_cast<DWORD>(ERROR_IO_DEVICE));
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  EXPECT_EQ(WinDeviceError(EIO, dir.Linux("fat")), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_EQ(WinDeviceError(ENOSPC, dir.Linux("fat")), static_cast<DWORD>(ERROR_DISK_FULL));
}

// The errno of a failed write or making, row by row: EPERM is ENOSPC only where the file system
// has no room for what the write needed, looked up on the descriptor or, for what was not made yet,
// on the nearest folder of its path that exists; EPERM with room or with nowhere to look, and every
// other errno, as it is. A FAT stick filled up has no room for anything.
TEST(WinWriteErrno, EPermIsFullOnlyWhereTheFileSystemLacksTheRoomNeeded) {
  TempDir dir;
  const int disk = open(dir.Linux().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(disk, 0);
  const uint64_t beyond = uint64_t{1} << 62;  // more than any disk holds
  const std::string unmade = dir.Linux("not/made/yet.dat");
  const struct {
    const char* what;
    int err;
    int fd;
    std::string path;
    uint64_t needed;
    int told;
  } rows[] = {
      {"room for the write", EPERM, disk, "", 1, EPERM},
      {"room, nothing needed", EPERM, disk, "", 0, EPERM},
      {"less room than the write needs", EPERM, disk, "", beyond, ENOSPC},
      {"not made yet, less room by its folder", EPERM, -1, unmade, beyond, ENOSPC},
      {"not made yet, room by its folder", EPERM, -1, unmade, 1, EPERM},
      {"a descriptor gone, room by the path", EPERM, 1 << 20, unmade, 1, EPERM},
      {"a descriptor gone, less room by the path", EPERM, 1 << 20, unmade, beyond, ENOSPC},
      {"nowhere to look", EPERM, -1, "", beyond, EPERM},
      {"a refused right of another errno", EACCES, disk, "", beyond, EACCES},
      {"read-only", EROFS, disk, "", beyond, EROFS},
      {"full already", ENOSPC, disk, "", 0, ENOSPC},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ec::SystemReason(WinWriteErrno(row.err, row.fd, row.path, row.needed)), ec::SystemReason(row.told));
  }
  close(disk);
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  fat.Fill("fill.bin");
  const int stick = open(dir.Linux("fat").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(stick, 0);
  EXPECT_EQ(WinWriteErrno(EPERM, stick), ENOSPC);
  EXPECT_EQ(WinWriteErrno(EPERM, -1, dir.Linux("fat/sub/new.dat")), ENOSPC);
  EXPECT_EQ(WinWriteErrno(EACCES, stick), EACCES);
  close(stick);
}

// A removable medium's folder with none mounted answers every call as a drive without its disk
// (ERROR_NOT_READY): what stands in the empty folder is neither read nor changed, and nothing
// is written there. Its name in another letter case and a path leading into it are the same
// folder; a folder beside it whose name only begins with it, and its parent, are not.
TEST_F(DriveFixture, AMediumFolderWithNoneMountedIsADriveWithoutItsDisk) {
  TempDir dir;
  dir.Write("floppy/old.dat", "on the station's disk");
  dir.Write("floppy2/old.dat", "beside");
  dir.Write("out/message.dat", "message");
  WinSetMediaFolders({dir.Win("floppy")});
  ASSERT_EQ(WinGetMediaFolders(), std::vector<std::string>{dir.Linux("floppy")});
  const std::vector<MediumCall> calls = MediumCalls(dir.Win("out\\message.dat"));
  for (const std::string& folder : {dir.Win("floppy"), dir.Win("FLOPPY"), dir.Win("out\\..\\floppy")}) {
    for (const MediumCall& c : calls) {
      SetLastError(0);
      EXPECT_FALSE(c.call(folder)) << c.what << " in " << folder;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY)) << c.what << " in " << folder;
    }
  }
  std::string onLinux;
  DWORD error = 0;
  EXPECT_FALSE(WinToLinuxPath(dir.Win("floppy\\old.dat"), &onLinux, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_EQ(SettledNamesIn(dir.Linux("floppy")), std::vector<std::string>{"old.dat"});
  EXPECT_EQ(dir.Read("floppy/old.dat"), "on the station's disk");
  for (const MediumCall& c : calls) EXPECT_TRUE(c.call(dir.Win("floppy2"))) << c.what << " beside";
  EXPECT_NE(GetFileAttributesA(dir.Win().c_str()), INVALID_FILE_ATTRIBUTES);
  // The list ended: the folder is a plain folder again.
  WinSetMediaFolders({});
  EXPECT_TRUE(WinGetMediaFolders().empty());
  for (const MediumCall& c : calls) EXPECT_TRUE(c.call(dir.Win("floppy"))) << c.what << " after the list ended";
}

// A folder is known by its real path: a link to the medium's folder, a link into it, the listed
// folder reached through a link and a listed link to the mount point are all that folder, and
// with none mounted every call and an opened folder answer as a drive without its disk.
TEST_F(DriveFixture, AMediumFolderIsKnownByWhatItIsHoweverItIsWritten) {
  TempDir dir;
  dir.Write("floppy/old.dat", "on the station's disk");
  dir.Write("floppy/sub/old.dat", "on the station's disk");
  dir.Write("out/message.dat", "message");
  ASSERT_EQ(symlink(dir.Linux("floppy").c_str(), dir.Linux("tofloppy").c_str()), 0);
  ASSERT_EQ(symlink(dir.Linux("floppy/sub").c_str(), dir.Linux("tosub").c_str()), 0);
  ASSERT_EQ(symlink(dir.Linux().c_str(), dir.Linux("via").c_str()), 0);
  ASSERT_EQ(symlink("floppy", dir.Linux("flop").c_str()), 0);
  const struct {
    const char* what;
    const char* listed;
    const char* used;
  } forms[] = {
      {"the medium folder a link to the listed one", "floppy", "tofloppy"},
      {"a link into the listed one", "floppy", "tosub"},
      {"the listed folder reached through a link", "via\\floppy", "floppy"},
      {"the listed folder a link to the mount point", "flop", "floppy"},
      {"both through links", "via\\flop", "tofloppy"},
  };
  const std::vector<MediumCall> calls = MediumCalls(dir.Win("out\\message.dat"));
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    WinSetMediaFolders({dir.Win(form.listed)});
    const std::string used = dir.Win(form.used);
    for (const MediumCall& c : calls) {
      SetLastError(0);
      EXPECT_FALSE(c.call(used)) << c.what;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY)) << c.what;
    }
    WinFolder folder;
    EXPECT_FALSE(folder.Open(used.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_EQ(SettledNamesIn(dir.Linux("floppy")), (std::vector<std::string>{"old.dat", "sub"}));
    EXPECT_EQ(SettledNamesIn(dir.Linux("floppy/sub")), std::vector<std::string>{"old.dat"});
    // A folder beside it stays a plain folder.
    EXPECT_TRUE(folder.Open(dir.Win("out").c_str()));
  }
}

// A medium mounted at the folder is reached (a file system of its own, or a mount of the same
// file system, which keeps the device and is told by the mount table, also at a name with a
// blank); taken out, the folder is a drive without its disk again and what was written on the
// medium is not seen. Mounting needs root where the system allows it.
TEST_F(DriveFixture, AMountedMediumIsReachedAndOneTakenOutIsNot) {
  TempDir dir;
  dir.Write("out/message.dat", "message");
  const struct {
    const char* folder;
    bool bind;
  } media[] = {{"floppy", false}, {"usb stick", true}};
  for (const auto& medium : media) {
    SCOPED_TRACE(medium.folder);
    const std::string onLinux = dir.Linux(medium.folder), win = dir.Win(medium.folder);
    std::filesystem::create_directories(onLinux);
    std::filesystem::create_directories(dir.Linux("source"));
    dir.Write("source/old.dat", "on the medium");
    const int mounted = medium.bind ? mount(dir.Linux("source").c_str(), onLinux.c_str(), nullptr, MS_BIND, nullptr)
                                    : mount("tmpfs", onLinux.c_str(), "tmpfs", 0, "size=1m");
    if (mounted != 0) GTEST_SKIP() << "No mount here (root, where the system allows it): " << ec::SystemReason(errno);
    // Taken out on every path.
    struct Unmount {
      std::string at;
      ~Unmount() {
        if (!at.empty()) umount2(at.c_str(), MNT_DETACH);
      }
    } unmount{onLinux};
    if (!medium.bind) dir.Write(std::string(medium.folder) + "/old.dat", "on the medium");
    WinSetMediaFolders({win});
    for (const MediumCall& c : MediumCalls(dir.Win("out\\message.dat"))) EXPECT_TRUE(c.call(win)) << c.what;
    ASSERT_EQ(umount(onLinux.c_str()), 0) << ec::SystemReason(errno);
    unmount.at.clear();
    EXPECT_TRUE(SettledNamesIn(onLinux).empty());
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(win.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_FALSE(WinWriteWholeFile((win + "\\new.dat").c_str(), "x", 1));
    EXPECT_TRUE(SettledNamesIn(onLinux).empty());
    std::filesystem::remove_all(dir.Linux("source"));
  }
}

}  // namespace
