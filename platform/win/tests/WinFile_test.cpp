#include "platform/win/WinFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/WinError.h"
#include "platform/win/WinFind.h"
#include "platform/win/WinPath.h"
#include "platform/win/WinWriters.h"
#include "testsupport/EndedWriter.h"
#include "testsupport/FatMedium.h"
#include "testsupport/ForkedChild.h"
#include "testsupport/StandingEntries.h"
#include "testsupport/StickMedium.h"
#include "testsupport/TempDir.h"

namespace {

HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_ARCHIVE, nullptr);
}

TEST(WinFile, CreateReadWriteAndDispositions) {
  TempDir dir;
  const std::string p = dir.Win("a.txt");
  HANDLE h = Open(p, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_BEGIN), 1u);
  char buf[8] = {};
  ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "ello");
  EXPECT_EQ(SetFilePointer(h, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  EXPECT_EQ(Open(p, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Open(dir.Win("missing"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(dir.Win("no\\missing"), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Open(p, GENERIC_READ, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Open(dir.Win(), GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  h = Open(p, GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileSize(h, nullptr), 0u);
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
}

TEST(WinFile, ByteRangeLockIsRefusedToASecondHandle) {
  TempDir dir;
  dir.Write("l.dat", std::string(100, 'x'));
  const std::string p = dir.Win("l.dat");
  HANDLE a = Open(p, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  HANDLE b = Open(p, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_TRUE(LockFile(a, 10, 0, 20, 0));
  EXPECT_FALSE(LockFile(a, 25, 0, 5, 0));  // overlaps its own lock
  EXPECT_FALSE(LockFile(b, 29, 0, 2, 0));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(LockFile(b, 30, 0, 5, 0));
  char c;
  DWORD n;
  SetFilePointer(b, 15, nullptr, FILE_BEGIN);
  EXPECT_FALSE(ReadFile(b, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(UnlockFile(a, 10, 0, 5, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  ASSERT_TRUE(UnlockFile(a, 10, 0, 20, 0));
  EXPECT_TRUE(LockFile(b, 10, 0, 20, 0));
  CloseHandle(b);  // its locks go with it
  EXPECT_TRUE(LockFile(a, 10, 0, 20, 0));
  CloseHandle(a);
}

TEST(WinFile, ShareModes) {
  TempDir dir;
  dir.Write("s.txt", "x");
  const std::string p = dir.Win("s.txt");
  HANDLE r = Open(p, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  HANDLE r2 = Open(p, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(r2, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(p, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Open(p, GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(p, GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(dir.Read("s.txt"), "x");
  CloseHandle(r);
  CloseHandle(r2);
  HANDLE w = Open(p, GENERIC_WRITE, 0, OPEN_EXISTING);
  EXPECT_NE(w, INVALID_HANDLE_VALUE);
  CloseHandle(w);
}

// A child forked while its parent holds a file open, shared with nobody, opens it as another
// process would (for reading and for writing): the parent's handles are closed there and share
// nothing; the parent's own handle still refuses a second one.
TEST(WinFile, AForkedChildOpensWhatItsParentHoldsExclusively) {
  TempDir dir;
  dir.Write("s.txt", "x");
  const std::string p = dir.Win("s.txt");
  HANDLE held = Open(p, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string told = ectest::InForkedChild([&] {
    std::string opened;
    for (const DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
      HANDLE h = Open(p, access, FILE_SHARE_READ, OPEN_EXISTING);
      opened += h == INVALID_HANDLE_VALUE ? "refused " + std::to_string(GetLastError()) + " " : "opened ";
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    return opened;
  });
  EXPECT_EQ(told, "opened opened ");
  EXPECT_EQ(Open(p, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(held);
}

TEST(WinFile, ReadOnlyHoldsForEveryUser) {
  TempDir dir;
  dir.Write("ro.txt", "keep");
  const std::string p = dir.Win("ro.txt");
  ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesA(p.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(Open(p, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileA(p.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  dir.Write("new.txt", "new");
  EXPECT_FALSE(MoveFileExA(dir.Win("new.txt").c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(CopyFileA(dir.Win("new.txt").c_str(), p.c_str(), FALSE));
  EXPECT_EQ(dir.Read("ro.txt"), "keep");
  ASSERT_TRUE(SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(p.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileA(p.c_str()));
  EXPECT_EQ(GetFileAttributesA(p.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(dir.Win().c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
}

// A move below a trusted folder enters the folders beyond it only as folders of their own: a link,
// a file or a pipe at one is never followed; the trusted folder itself may be a link.
TEST(WinFile, AMoveBelowATrustedFolderFollowsNoLinkBeyondIt) {
  enum Standing { Folder, LinkOut, File, Pipe };
  const struct {
    Standing at;  // what stands at "in/Feldolgozott"
    DWORD error;
  } cases[] = {{Folder, ERROR_SUCCESS}, {LinkOut, ERROR_DIRECTORY}, {File, ERROR_DIRECTORY}, {Pipe, ERROR_DIRECTORY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    TempDir station, outside;
    station.Write("in/k.dat", "K");
    const std::string at = station.Linux("in/Feldolgozott");
    const int placed = c.at == Folder    ? (std::filesystem::create_directory(at), 0)
                       : c.at == LinkOut ? symlink(outside.Linux().c_str(), at.c_str())
                       : c.at == Pipe    ? mkfifo(at.c_str(), 0600)
                                         : (station.Write("in/Feldolgozott", ""), 0);
    ASSERT_EQ(placed, 0);
    const BOOL moved = WinMoveFileBelow(station.Win("in\\k.dat").c_str(), station.Win("in\\Feldolgozott\\k.dat").c_str(),
                                        station.Win("in").c_str(), 0);
    EXPECT_EQ(moved, c.error == ERROR_SUCCESS);
    if (!moved) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(station.Exists("in/k.dat"), !moved);
    EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
  }
  TempDir station, outside;
  outside.Write("k.dat", "K");
  outside.Write("Feldolgozott/k.dat", "regi");
  ASSERT_EQ(symlink(outside.Linux().c_str(), station.Linux("in").c_str()), 0);
  const std::string src = station.Win("in\\k.dat"), dst = station.Win("in\\Feldolgozott\\k.dat");
  EXPECT_FALSE(WinMoveFileBelow(src.c_str(), dst.c_str(), station.Win("in").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(WinMoveFileBelow(src.c_str(), dst.c_str(), station.Win("in").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(outside.Read("Feldolgozott/k.dat"), "K");  // the trusted folder is the station's choice
  // Not below the base; ".." never leads out of it.
  outside.Write("m.dat", "M");
  EXPECT_FALSE(WinMoveFileBelow(station.Win("in\\m.dat").c_str(), station.Win("masik\\m.dat").c_str(),
                                station.Win("in").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WinMoveFileBelow(station.Win("in\\m.dat").c_str(), station.Win("in\\..\\m.dat").c_str(),
                                station.Win("in").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_EQ(outside.Read("m.dat"), "M");
}

// A whole file written below a trusted folder: a link at its folder is refused before anything is
// made, and one swapped in after the temporary file was made is not followed by the rename.
TEST(WinFile, AWholeFileBelowATrustedFolderIsNeverWrittenThroughALink) {
  TempDir station, outside;
  ASSERT_EQ(symlink(outside.Linux().c_str(), station.Linux("out").c_str()), 0);
  const std::string path = station.Win("out\\QORECE_000001.dat");
  EXPECT_FALSE(WinWriteWholeFile(path.c_str(), "uzenet", 6, nullptr, station.Win().c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
  std::filesystem::remove(station.Linux("out"));
  std::filesystem::create_directory(station.Linux("out"));
  // Swapped in as the temporary file is made, or as it takes the name: nothing is made through
  // it, and the temporary file goes from the folder it was made in.
  for (const char* at : {"CreateFileA", "MoveFileA"}) {
    SCOPED_TRACE(at);
    WinSetFaultHook([&](const std::string& call, const std::string&) -> DWORD {
      if (call == at && !std::filesystem::is_symlink(station.Linux("out"))) {
        std::filesystem::rename(station.Linux("out"), station.Linux("regi"));
        std::filesystem::create_directory_symlink(outside.Linux(), station.Linux("out"));
      }
      return 0u;
    });
    EXPECT_FALSE(WinWriteWholeFile(path.c_str(), "uzenet", 6, nullptr, station.Win().c_str()));
    WinSetFaultHook(nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
    EXPECT_TRUE(std::filesystem::is_empty(station.Linux("regi")));
    std::filesystem::remove(station.Linux("out"));
    std::filesystem::rename(station.Linux("regi"), station.Linux("out"));
  }
  // A folder of its own: written.
  EXPECT_TRUE(WinWriteWholeFile(path.c_str(), "uzenet", 6, nullptr, station.Win().c_str()));
  EXPECT_EQ(station.Read("out/QORECE_000001.dat"), "uzenet");
}

TEST(WinFile, MoveCopyAndFolders) {
  TempDir dir;
  dir.Write("a", "A");
  dir.Write("b", "B");
  EXPECT_FALSE(MoveFileA(dir.Win("a").c_str(), dir.Win("b").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFileExA(dir.Win("a").c_str(), dir.Win("b").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(dir.Read("b"), "A");
  EXPECT_FALSE(dir.Exists("a"));
  EXPECT_FALSE(CopyFileA(dir.Win("b").c_str(), dir.Win("b").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(CopyFileA(dir.Win("b").c_str(), dir.Win("c").c_str(), TRUE));
  EXPECT_EQ(dir.Read("c"), "A");

  EXPECT_TRUE(CreateDirectoryA(dir.Win("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(dir.Win("d").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryA(dir.Win("x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  dir.Write("d/f", "");
  EXPECT_FALSE(RemoveDirectoryA(dir.Win("d").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryA(dir.Win("c").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

  uint64_t freeBytes = 0, total = 0;
  EXPECT_TRUE(GetDiskFreeSpaceExA(dir.Win().c_str(), &freeBytes, &total, nullptr));
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBytes, total);
}

TEST(WinFile, FaultHookFailsTheChosenCall) {
  TempDir dir;
  WinSetFaultHook([](const std::string& call, const std::string&) -> DWORD {
    return call == "WriteFile" ? static_cast<DWORD>(ERROR_DISK_FULL) : 0u;
  });
  HANDLE h = Open(dir.Win("f"), GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 7;
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(n, 0u);
  WinSetFaultHook(nullptr);
  EXPECT_TRUE(WriteFile(h, "x", 1, &n, nullptr));
  CloseHandle(h);
}

// Entries that are no file as the listing and an open that follows no link see them: a link
// (to a file, to a folder, to nothing), a pipe. The file a link points at stays unread.
TEST(WinFile, LinksAndPipesAreToldApartAndNeverFollowedWhenAsked) {
  TempDir dir, outside;
  outside.Write("kint.txt", "kint");
  std::filesystem::create_directories(outside.Linux("mappa"));
  dir.Write("sima.txt", "sima");
  ASSERT_EQ(symlink(outside.Linux("kint.txt").c_str(), dir.Linux("fajl").c_str()), 0);
  ASSERT_EQ(symlink(outside.Linux("mappa").c_str(), dir.Linux("mappa").c_str()), 0);
  ASSERT_EQ(symlink(outside.Linux("nincs").c_str(), dir.Linux("sehova").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.Linux("cso").c_str(), 0600), 0);
  const struct {
    const char* name;
    DWORD kind;  // the bits that tell it apart
    bool opensFollowing;
  } cases[] = {
      {"sima.txt", 0, true},
      {"fajl", FILE_ATTRIBUTE_REPARSE_POINT, true},
      {"mappa", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, false},
      {"sehova", FILE_ATTRIBUTE_REPARSE_POINT, false},
      {"cso", FILE_ATTRIBUTE_DEVICE, false},
  };
  constexpr DWORD kKinds = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(dir.Win(c.name).c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(data.dwFileAttributes & kKinds, c.kind);
    if (c.kind != FILE_ATTRIBUTE_DEVICE) {  // a pipe's open would wait for its writer
      const HANDLE followed = CreateFileA(dir.Win(c.name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_EQ(followed != INVALID_HANDLE_VALUE, c.opensFollowing);
      if (followed != INVALID_HANDLE_VALUE) CloseHandle(followed);
    }
    const HANDLE h = CreateFileA(dir.Win(c.name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.kind == 0);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
  }
  // The listing of the folder holds every entry, the link to nothing too.
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(dir.Win("*").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::string> names;
  do names.push_back(data.cFileName);
  while (FindNextFileA(search, &data));
  FindClose(search);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "cso", "fajl", "mappa", "sehova", "sima.txt"}));
}

// A move to another file system moves the entry: a link there is refused and what it points at
// is never copied; a file moves as before.
TEST(WinFile, AMoveAcrossFileSystemsNeverCopiesThroughALink) {
  TempDir dir, outside;
  struct stat here {}, there {};
  ASSERT_EQ(stat(dir.Linux().c_str(), &here), 0);
  std::string other;
  for (const char* candidate : {"/dev/shm", "/var/tmp"}) {
    if (stat(candidate, &there) != 0 || there.st_dev == here.st_dev) continue;
    other = std::string(candidate) + "/ecdll-move-XXXXXX";
    if (mkdtemp(other.data())) break;
    other.clear();
  }
  if (other.empty()) GTEST_SKIP() << "no second file system beside " << dir.Linux();
  outside.Write("kint.txt", "kint");
  dir.Write("sima.txt", "sima");
  ASSERT_EQ(symlink(outside.Linux("kint.txt").c_str(), dir.Linux("link.txt").c_str()), 0);
  const std::string target = LinuxToWinPath(other);
  EXPECT_FALSE(MoveFileExA(dir.Win("link.txt").c_str(), (target + "\\link.txt").c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(MoveFileExA(dir.Win("sima.txt").c_str(), (target + "\\sima.txt").c_str(), MOVEFILE_COPY_ALLOWED));
  const std::vector<std::string> moved = SettledNamesIn(other);
  std::filesystem::remove_all(other);
  EXPECT_EQ(moved, std::vector<std::string>{"sima.txt"});
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Linux("link.txt")));
  EXPECT_EQ(outside.Read("kint.txt"), "kint");
}

// The ways a file of the module's own is written: whole under its final name, appended, opened
// for writing without following. Where something else stands at the name, none writes through
// it or waits on it: refused, the entry left as it was, nothing outside changed or made. A
// second name of another file is only replaced by a whole write (a file of its own takes the
// name), never written into.
TEST(WinFile, OwnFilesNeverWriteThroughOrWaitOnWhatStandsAtTheirName) {
  const struct {
    const char* name;
    BOOL (*write)(const std::string& path);
  } writers[] = {
      {"egesz.xml", [](const std::string& p) { return WinWriteWholeFile(p.c_str(), "uj", 2); }},
      {"naplo.log", [](const std::string& p) { return WinAppendToFile(p.c_str(), "uj", 2); }},
      {"nyitott.dat",
       [](const std::string& p) {
         const HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
         if (h == INVALID_HANDLE_VALUE) return FALSE;
         DWORD n = 0;
         const BOOL written = WriteFile(h, "uj", 2, &n, nullptr);
         CloseHandle(h);
         return written;
       }},
  };
  for (const auto& c : standing::kCases) {
    TempDir dir, outside;
    outside.Write("csali.txt", "csali");
    const std::string decoy = outside.Linux("csali.txt");
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(c.name) + " at " + w.name);
      ASSERT_TRUE(standing::Place(c.kind, dir.Linux(w.name), decoy));
      BOOL written = TRUE;
      DWORD error = 0;
      EXPECT_TRUE(standing::EndsInTime(
          [&] {
            written = w.write(dir.Win(w.name));
            error = GetLastError();
          },
          {dir.Linux(w.name)}));
      const bool replaced = c.kind == standing::Kind::SecondName && w.write == writers[0].write;
      EXPECT_EQ(written != FALSE, replaced);
      EXPECT_EQ(error, replaced ? 0u : static_cast<DWORD>(ERROR_ACCESS_DENIED));
      EXPECT_EQ(standing::StillStands(c.kind, dir.Linux(w.name)), !replaced);
      if (replaced) {
        EXPECT_EQ(dir.Read(w.name), "uj");
      }
      EXPECT_EQ(outside.Read("csali.txt"), "csali");
      EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(decoy)));
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Linux())) ++entries;
    EXPECT_EQ(entries, std::size(writers)) << "a temporary file was left";
  }
}

// Where nothing or a plain file stands, the whole write replaces it and the append adds at its end.
TEST(WinFile, WholeWritesReplaceAndAppendsAddAtTheEnd) {
  TempDir dir;
  ASSERT_TRUE(WinWriteWholeFile(dir.Win("a.xml").c_str(), "elso", 4));
  ASSERT_TRUE(WinWriteWholeFile(dir.Win("a.xml").c_str(), "mas", 3));
  EXPECT_EQ(dir.Read("a.xml"), "mas");
  ASSERT_TRUE(SetFileAttributesA(dir.Win("a.xml").c_str(), FILE_ATTRIBUTE_READONLY));
  bool created = false;
  ASSERT_TRUE(WinWriteWholeFile(dir.Win("a.xml").c_str(), "harmadik", 8, &created));
  EXPECT_TRUE(created);
  EXPECT_EQ(dir.Read("a.xml"), "harmadik");
  ASSERT_TRUE(WinAppendToFile(dir.Win("b.log").c_str(), "egy\r\n", 5));
  const HANDLE h = CreateFileA(dir.Win("b.log").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);  // another writer's handle, its pointer at the start
  ASSERT_TRUE(WinAppendToFile(dir.Win("b.log").c_str(), "ketto\r\n", 7));
  CloseHandle(h);
  EXPECT_EQ(dir.Read("b.log"), "egy\r\nketto\r\n");
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"a.xml", "b.log"}));
  EXPECT_FALSE(WinWriteWholeFile(dir.Win("nincs\\c.xml").c_str(), "x", 1));
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"a.xml", "b.log"}));
}

}  // namespace

// A name of the forms written before writers held their files tells its writer by its process:
// this process's own is running; one made by a process that has ended, or on this machine before
// its restart, is known ended; one of another machine (another workstation) cannot be judged; a
// name that is not exactly the pattern (a user's file of a like name) is nobody's here. A name of
// the earliest form (no machine) is judged only for this boot. No entry is needed for them.
TEST(WinFile, AnUnheldFormNameTellsWhetherItsWriterEnded) {
  const auto unheld = [](const std::string& name, const std::string& suffix) { return UnheldFormName(name, suffix); };
  const std::string own = unheld(WinUniqueName("/x/QORECE_000001.dat", ".tmp"), ".tmp");
  const std::string ended = unheld(EndedWritersName("/x/QORECE_000001.dat", ".tmp"), ".tmp");
  const std::string copied = unheld(EndedWritersName("/x/QORECE_000001.env", ".~copy"), ".~copy");
  const std::string other = OtherSystemsName(own, ".tmp");
  const struct {
    std::string name;
    const char* suffix;
    WinWriter writer;
  } cases[] = {
      {own, ".tmp", WinWriter::Running},
      {ended, ".tmp", WinWriter::Ended},
      {ended, ".~copy", WinWriter::Foreign},
      {copied, ".~copy", WinWriter::Ended},
      {other, ".tmp", WinWriter::Unknown},
      {BeforeRestartName(own, ".tmp"), ".tmp", WinWriter::Ended},
      {BeforeRestartName(copied, ".~copy"), ".~copy", WinWriter::Ended},
      {BeforeRestartName(other, ".tmp"), ".tmp", WinWriter::Unknown},
      {EarlierFormName(own, ".tmp"), ".tmp", WinWriter::Running},
      {EarlierFormName(ended, ".tmp"), ".tmp", WinWriter::Ended},
      {EarlierFormName(BeforeRestartName(own, ".tmp"), ".tmp"), ".tmp", WinWriter::Unknown},
      {own.substr(0, own.size() - 4) + "-0000abcd.tmp", ".tmp", WinWriter::Foreign},  // seven parts
      {own.substr(0, own.size() - 5) + "g.tmp", ".tmp", WinWriter::Foreign},
      {"naplo.dat.2025.tmp", ".tmp", WinWriter::Foreign},
      {"export.dat.tmp", ".tmp", WinWriter::Foreign},
      {"a.dat.~12-3-0000abcd.tmp", ".tmp", WinWriter::Foreign},  // an earlier pattern: no start
      {ended.substr(0, ended.size() - 4) + "x.tmp", ".tmp", WinWriter::Foreign},
  };
  for (const auto& c : cases) EXPECT_EQ(WinUniqueNameWriter(c.name, c.suffix), c.writer) << c.name;
  // Made for a given base: any other base is nobody's.
  const std::string endedName = unheld(EndedWritersName("EcKulso", ".tmp"), ".tmp");
  const struct {
    std::string name;
    const char* base;
    WinWriter writer;
  } based[] = {
      {endedName, "EcKulso", WinWriter::Ended},
      {"C:\\x\\" + endedName, "EcKulso", WinWriter::Ended},
      {endedName, "EcKuls", WinWriter::Foreign},
      {endedName, "EcKulso.~1", WinWriter::Foreign},
      {"EcKulso.~x" + endedName.substr(std::string("EcKulso").size()), "EcKulso", WinWriter::Foreign},
      {unheld(WinUniqueName("EcKulso", ".tmp"), ".tmp"), "EcKulso", WinWriter::Running},
  };
  for (const auto& c : based) EXPECT_EQ(WinUniqueNameWriter(c.name, c.base, ".tmp"), c.writer) << c.name;
}

// A name of the present form is judged by its entry alone: a writer holding the file (this
// process, another process) is running; a file no writer holds is ended, whatever its process
// number, machine or boot say (this process's own number included); an entry that is gone cannot
// be judged; a link or a pipe is no writer's (ended, its kind left to the caller, never waited
// on). Where the folder is shared across machines, another machine's file cannot be judged, this
// machine's still can. The Linux path, the Windows path and the opened folder tell the same.
TEST(WinFile, AHeldFormNameIsJudgedByTheLockOfItsFile) {
  TempDir dir;
  const std::string at = dir.Linux("QORECE_000001.dat");
  const HeldFile held(at, ".tmp");
  const ForeignWriter child(at, ".tmp", false);
  ASSERT_EQ(child.Refusal(), "");
  const auto place = [&](const std::string& path) {
    std::ofstream(path) << "félbemaradt";
    return path.substr(path.rfind('/') + 1);
  };
  const std::string ended = EndedWritersName(at, ".tmp");
  const std::string linked = EndedWritersName("QORECE_000001.dat", ".tmp");
  ASSERT_EQ(symlink(held.Path().c_str(), dir.Linux(linked).c_str()), 0);
  const std::string piped = EndedWritersName("QORECE_000001.dat", ".tmp");
  ASSERT_EQ(mkfifo(dir.Linux(piped).c_str(), 0644), 0);
  const std::string own = place(WinUniqueName(at, ".tmp"));  // a name of this process, held by none
  const std::string unheldOwn = place(UnheldFormName(WinUniqueName(at, ".tmp"), ".tmp"));
  const struct {
    std::string name;
    const char* suffix;
    WinWriter local, shared;
  } cases[] = {
      {held.Name(), ".tmp", WinWriter::Running, WinWriter::Running},
      {child.Name(), ".tmp", WinWriter::Running, WinWriter::Running},
      {place(ended), ".tmp", WinWriter::Ended, WinWriter::Ended},
      {place(ended), ".~copy", WinWriter::Foreign, WinWriter::Foreign},
      {place(EndedWritersName(at, ".~copy")), ".~copy", WinWriter::Ended, WinWriter::Ended},
      {own, ".tmp", WinWriter::Ended, WinWriter::Ended},
      {place(OtherSystemsName(dir.Linux(own), ".tmp")), ".tmp", WinWriter::Ended, WinWriter::Unknown},
      {place(BeforeRestartName(dir.Linux(own), ".tmp")), ".tmp", WinWriter::Ended, WinWriter::Ended},
      {WinUniqueName("QORECE_000002.dat", ".tmp"), ".tmp", WinWriter::Unknown, WinWriter::Unknown},  // gone
      {linked, ".tmp", WinWriter::Ended, WinWriter::Ended},
      {piped, ".tmp", WinWriter::Ended, WinWriter::Ended},
      // The forms before: told by the process, held or not.
      {unheldOwn, ".tmp", WinWriter::Running, WinWriter::Running},
      {OtherSystemsName(unheldOwn, ".tmp"), ".tmp", WinWriter::Unknown, WinWriter::Unknown},
      // Five parts after the letter: no name this system makes.
      {place(dir.Linux(EarlierFormName(held.Name(), ".tmp").insert(held.Name().rfind(".~") + 2, "w"))), ".tmp",
       WinWriter::Foreign, WinWriter::Foreign},
  };
  const int folder = open(dir.Linux().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (const bool shared : {false, true}) {
    WinTakeAllAsShared(shared);
    for (const auto& c : cases) {
      const WinWriter expected = shared ? c.shared : c.local;
      EXPECT_EQ(WinUniqueNameWriter(dir.Linux(c.name), c.suffix), expected) << c.name << (shared ? " shared" : "");
      EXPECT_EQ(WinUniqueNameWriter(dir.Win(c.name), c.suffix), expected) << c.name << (shared ? " shared" : "");
      EXPECT_EQ(WinUniqueNameWriter(folder, c.name, c.suffix), expected) << c.name << (shared ? " shared" : "");
    }
  }
  WinTakeAllAsShared(false);
  close(folder);
  // Made for a given base: the name decides before the entry.
  EXPECT_EQ(WinUniqueNameWriter(held.Path(), "QORECE_000001.dat", ".tmp"), WinWriter::Running);
  EXPECT_EQ(WinUniqueNameWriter(dir.Win(own), "QORECE_000001.dat", ".tmp"), WinWriter::Ended);
  EXPECT_EQ(WinUniqueNameWriter(dir.Win(own), "QORECE_000001", ".tmp"), WinWriter::Foreign);
}

// A writer killed after creating its temporary file, in this process-number space or in one of
// its own (a sandbox keeping the machine's name), runs until killed and has ended at once after.
TEST(WinFile, AKilledWritersFileIsEndedAtOnce) {
  TempDir dir;
  for (const bool sandboxed : {false, true}) {
    SCOPED_TRACE(sandboxed ? "sandboxed" : "here");
    ForeignWriter writer(dir.Linux("EcKulso"), ".tmp", sandboxed);
    if (!writer.Refusal().empty()) {
      std::printf("Skipped: %s\n", writer.Refusal().c_str());
      continue;
    }
    EXPECT_EQ(WinUniqueNameWriter(writer.Path(), "EcKulso", ".tmp"), WinWriter::Running);
    writer.Kill();
    EXPECT_EQ(WinUniqueNameWriter(writer.Path(), "EcKulso", ".tmp"), WinWriter::Ended);
  }
}

// A writer that forks a child (without exec) while it writes its temporary file, then is killed:
// its hold ends with it however long the child lives, and in the child the handle writes nothing.
TEST(WinFile, AWritersHoldEndsWithItThoughItsChildLivesOn) {
  TempDir dir;
  int named[2], answered[2], hold[2];
  ASSERT_EQ(pipe(named), 0);
  ASSERT_EQ(pipe(answered), 0);
  ASSERT_EQ(pipe(hold), 0);
  std::fflush(nullptr);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(hold[1]);
    HANDLE file = INVALID_HANDLE_VALUE;
    const auto create = [&](const std::string& made) {
      file = CreateFileA(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
      return file == INVALID_HANDLE_VALUE ? -1 : WinHandleDescriptor(file);
    };
    std::string name;
    if (WinCreateHeld(dir.Win("EcKulso"), ".tmp", &name, create, [&](int) { CloseHandle(file); }) < 0) _exit(1);
    if (fork() == 0) {  // tells whether its handle still writes, then lives until the test lets it go
      close(named[1]);
      DWORD written = 0;
      const char wrote = WriteFile(file, "x", 1, &written, nullptr) ? 'w' : 'n';
      (void)!write(answered[1], &wrote, 1);
      char c = 0;
      (void)!read(hold[0], &c, 1);
      _exit(0);
    }
    (void)!write(named[1], name.data(), name.size());
    close(named[1]);
    for (;;) pause();
  }
  close(hold[0]);
  close(named[1]);
  close(answered[1]);
  char wrote = 0;
  ASSERT_EQ(read(answered[0], &wrote, 1), 1);
  close(answered[0]);
  std::string name;
  char buffer[512];
  for (ssize_t n; (n = read(named[0], buffer, sizeof buffer)) > 0;) name.append(buffer, static_cast<size_t>(n));
  close(named[0]);
  ASSERT_EQ(kill(writer, SIGKILL), 0);
  ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
  EXPECT_EQ(wrote, 'n') << "the child wrote through the writer's handle";
  EXPECT_EQ(WinUniqueNameWriter(name, "EcKulso", ".tmp"), WinWriter::Ended) << name;
  close(hold[1]);  // the child ends
}

// The locks /proc/locks lists on the entries of folder (the folder itself included).
std::vector<std::string> LocksOn(const std::string& folder) {
  std::set<ino_t> inodes;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) inodes.insert(st.st_ino);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (stat(entry.path().c_str(), &st) == 0) inodes.insert(st.st_ino);
  std::vector<std::string> locks;
  std::ifstream in("/proc/locks");
  for (std::string line; std::getline(in, line);) {
    // "1: OFDLCK ADVISORY WRITE -1 08:01:1234 0 EOF": the file is MAJOR:MINOR:INODE.
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 6 && fields >> field; ++i) {
    }
    const size_t colon = field.rfind(':');
    if (colon != std::string::npos && inodes.count(std::strtoull(field.c_str() + colon + 1, nullptr, 10)))
      locks.push_back(line);
  }
  return locks;
}

// A handle opened before a fork, its range locked by the parent before the fork or after it,
// the parent then killed: no lock on the file is left, however long the child lives, and in the
// child the handle reads nothing.
TEST(WinFile, ARangeLockEndsWithItsHolderWhetherTakenBeforeOrAfterAFork) {
  for (const bool lockedAfter : {false, true}) {
    SCOPED_TRACE(lockedAfter ? "locked after the fork" : "locked before the fork");
    TempDir dir;
    dir.Write("naplo.dat", "0123456789");
    int told[2], hold[2];
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::fflush(nullptr);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      close(told[0]);
      close(hold[1]);
      const HANDLE file = CreateFileA(dir.Win("naplo.dat").c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE || (!lockedAfter && !LockFile(file, 0, 0, 4, 0))) _exit(1);
      int forked[2];
      if (pipe(forked) != 0) _exit(1);
      if (fork() == 0) {  // tells whether its handle still reads, then lives until the test lets it go
        close(told[1]);
        char byte = 0;
        DWORD got = 0;
        const char reads = ReadFile(file, &byte, 1, &got, nullptr) && got == 1 ? 'r' : 'n';
        (void)!write(forked[1], &reads, 1);
        char c = 0;
        (void)!read(hold[0], &c, 1);
        _exit(0);
      }
      char reads = 0;
      if (read(forked[0], &reads, 1) != 1) _exit(1);
      if (lockedAfter && !LockFile(file, 0, 0, 4, 0)) _exit(1);
      (void)!write(told[1], &reads, 1);  // locked, the child living on
      for (;;) pause();
    }
    close(told[1]);
    close(hold[0]);
    char reads = 0;
    ASSERT_EQ(read(told[0], &reads, 1), 1);
    close(told[0]);
    EXPECT_FALSE(LocksOn(dir.Linux("")).empty()) << "the holder holds no lock";
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    const std::vector<std::string> locks = LocksOn(dir.Linux(""));
    close(hold[1]);  // the child ends
    EXPECT_TRUE(locks.empty()) << locks.size() << " locks, the first: " << locks.front();
    EXPECT_EQ(reads, 'n') << "the child read through its parent's handle";
  }
}

// The processes of the process group pgrp now.
int InGroup(pid_t pgrp) {
  int members = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // "PID (COMMAND) STATE PPID PGRP ...": the command may hold spaces and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 0, group = 0;
    if (fields >> state >> ppid >> group && group == pgrp) ++members;
  }
  return members;
}

// A host that forks every 20 ms beside a writer of held temporary files and range locks, then
// is killed once it has forked 50 children and written 200 rounds: none of its children, living
// on, holds a lock on any file of the folder once it has run past its fork (a child the system
// has not run yet still has every descriptor of its parent). Each hold is recorded in the step
// that takes it, and each handle's descriptor in the step that makes it.
TEST(WinFile, ChildrenForkedBesideAWritersHoldsHoldNothingOnceTheWriterIsKilled) {
  TempDir dir;
  struct Counts {
    std::atomic<int> forked{0}, rounds{0}, settled{0};
  };
  void* shared = mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Counts* counts = new (shared) Counts;
  std::fflush(nullptr);
  const pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    setpgid(0, 0);  // its children with it: the test ends them all at once
    std::thread forker([counts] {
      for (;;) {
        if (fork() == 0) {
          ++counts->settled;
          for (;;) pause();
        }
        ++counts->forked;
        usleep(20000);
      }
    });
    forker.detach();
    const std::string script = dir.Win("instrument-script.txt");
    for (;; ++counts->rounds) {
      HANDLE file = INVALID_HANDLE_VALUE;
      const auto create = [&](const std::string& made) {
        file = CreateFileA(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
        return file == INVALID_HANDLE_VALUE ? -1 : WinHandleDescriptor(file);
      };
      std::string name;
      if (WinCreateHeld(script, ".tmp", &name, create, [&](int) { CloseHandle(file); }) < 0) _exit(1);
      DWORD written = 0;
      LockFile(file, 0, 0, 8, 0);
      WriteFile(file, "on 2 4\n", 7, &written, nullptr);
      UnlockFile(file, 0, 0, 8, 0);
      MoveFileExA(name.c_str(), script.c_str(), MOVEFILE_REPLACE_EXISTING);
      CloseHandle(file);
      const int printed = WinCreateHeld(dir.Linux("print"), ".pdf", &name, [](const std::string& made) {
        return open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      }, WinCloseHeld);
      if (printed >= 0) {
        unlink(name.c_str());
        WinCloseHeld(printed);
      }
    }
  }
  while (counts->forked < 50 || counts->rounds < 200) {
    ASSERT_EQ(waitpid(host, nullptr, WNOHANG), 0) << "the host ended by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(kill(host, SIGKILL), 0);
  ASSERT_EQ(waitpid(host, nullptr, 0), host);
  // No child is made after the host's end: each of those left has run past its fork.
  while (counts->settled < InGroup(host)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::vector<std::string> locks = LocksOn(dir.Linux(""));
  kill(-host, SIGKILL);  // the children
  munmap(shared, sizeof(Counts));
  EXPECT_TRUE(locks.empty()) << locks.size() << " locks, the first: " << locks.front();
}

// A fork from inside the layer's lock on the same thread (a signal handler that interrupted it)
// goes on: the fork's handler never waits on a lock its own thread holds.
TEST(WinFile, AForkWhileTheSameThreadHoldsTheLayersLockGoesOn) {
  TempDir dir;
  const std::string told = ectest::InForkedChild([&] {
    alarm(120);  // a hang ends the child: told
    std::string name;
    pid_t inner = -1;
    const int fd = WinCreateHeld(dir.Linux("held"), ".tmp", &name, [&](const std::string& made) {
      inner = fork();  // inside the creation, under the layer's lock
      if (inner == 0) _exit(0);
      return open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }, WinCloseHeld);
    int status = -1;
    if (inner > 0) waitpid(inner, &status, 0);
    if (fd >= 0) WinCloseHeld(fd);
    return std::string(fd >= 0 && inner > 0 && WIFEXITED(status) ? "forked" : "failed");
  });
  EXPECT_EQ(told, "forked");
}

// Each writer of a temporary file holds it from its creation until it has its name: a clean-up
// looking meanwhile finds it running. Once named or gone, nothing of it is left.
TEST(WinFile, AWriterHoldsItsTemporaryFileUntilItHasItsName) {
  TempDir dir;
  dir.Write("forras.dat", "forrás");
  std::vector<WinWriter> seen;
  const auto judgeAll = [&](const char* suffix) {
    for (const std::string& name : dir.FileNames())
      if (name.find(".~") != std::string::npos) seen.push_back(WinUniqueNameWriter(dir.Linux(name), suffix));
  };
  WinSetFaultHook([&](const std::string& call, const std::string&) -> DWORD {
    if (call == "MoveFileA" || call == "MoveFileExA") judgeAll(".tmp");  // a whole write takes its name
    if (call == "ReadFile") judgeAll(".~copy");                           // a copy reads its source
    return 0;
  });
  ASSERT_TRUE(WinWriteWholeFile(dir.Win("a.xml").c_str(), "<a/>", 4));
  ASSERT_TRUE(WinWriteWholeFile(dir.Win("a.xml").c_str(), "<b/>", 4));  // replacing
  ASSERT_TRUE(CopyFileA(dir.Win("forras.dat").c_str(), dir.Win("masolat.dat").c_str(), TRUE));
  WinSetFaultHook(nullptr);
  ASSERT_GE(seen.size(), 4u);
  for (const WinWriter writer : seen) EXPECT_EQ(writer, WinWriter::Running);
  EXPECT_EQ(dir.FileNames(), (std::vector<std::string>{"a.xml", "forras.dat", "masolat.dat"}));
}

// A clean-up removes only a plain file whose writer has ended, and never one its writer made but
// had not held yet without the writer knowing: the writer finds it gone at once and makes its
// file anew under another name.
TEST(WinFile, ACleanUpNeverTakesAFileUnderItsWriter) {
  TempDir dir;
  const std::string at = dir.Linux("EcKulso");
  const HeldFile held(at, ".tmp");
  const std::string unheld = EndedWritersName(at, ".tmp"), earlier = EarlierFormName(EndedWritersName(at, ".tmp"), ".tmp");
  const std::string other = OtherSystemsName(UnheldFormName(EndedWritersName(at, ".tmp"), ".tmp"), ".tmp");
  const std::string linked = EndedWritersName(at, ".tmp");
  for (const std::string& path : {unheld, earlier, other}) std::ofstream(path) << "x";
  ASSERT_EQ(symlink(unheld.c_str(), linked.c_str()), 0);
  const struct {
    std::string path;
    WinWriter writer;
    bool stays;
  } cases[] = {
      {held.Path(), WinWriter::Running, true}, {unheld, WinWriter::Ended, false}, {earlier, WinWriter::Ended, false},
      {other, WinWriter::Unknown, true},       {linked, WinWriter::Ended, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WinRemoveLeftover(c.path, "EcKulso", ".tmp"), c.writer) << c.path;
    EXPECT_EQ(std::filesystem::is_symlink(c.path) || std::filesystem::exists(c.path), c.stays) << c.path;
  }
  // Made, not yet held: the clean-up takes it, the writer is told.
  const std::string fresh = WinUniqueName(at, ".tmp");
  const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WinRemoveLeftover(fresh, ".tmp"), WinWriter::Ended);
  EXPECT_FALSE(WinHoldAsWriter(fd));
  EXPECT_EQ(errno, ENOENT);
  close(fd);
  // Held by a clean-up while the writer comes to hold it: told at once, never waiting.
  const std::string taken = WinUniqueName(at, ".tmp");
  const int writing = open(taken.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const int cleaning = open(taken.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock read {};
  read.l_type = F_RDLCK;
  ASSERT_EQ(fcntl(cleaning, F_OFD_SETLK, &read), 0);
  EXPECT_FALSE(WinHoldAsWriter(writing));
  EXPECT_EQ(errno, ENOENT);
  close(cleaning);
  close(writing);
  unlink(taken.c_str());
  // The writer makes its file anew: the first one a clean-up took.
  std::vector<std::string> made;
  std::string name;
  const int kept = WinCreateHeld(at, ".tmp", &name, [&](const std::string& path) {
    made.push_back(path);
    const int created = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (made.size() == 1) WinRemoveLeftover(path, ".tmp");
    return created;
  }, [](int descriptor) { close(descriptor); });
  ASSERT_GE(kept, 0);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(name, made[1]);
  EXPECT_FALSE(std::filesystem::exists(made[0]));
  EXPECT_EQ(WinUniqueNameWriter(name, ".tmp"), WinWriter::Running);
  WinCloseHeld(kept);
  EXPECT_EQ(WinRemoveLeftover(name, ".tmp"), WinWriter::Ended);
  std::vector<std::string> left{held.Name(), other.substr(other.rfind('/') + 1)};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(dir.FileNames(), left);
}

// A process mark tells its process as a unique name tells its writer: this process's own runs,
// an ended child's has ended, as has this machine's before its restart; another machine's cannot
// be judged; any other text is nobody's mark.
TEST(WinFile, AProcessMarkTellsWhetherItsProcessEnded) {
  const std::string own = WinProcessMark();
  const std::string ended = EndedProcessMark();
  const struct {
    std::string mark;
    WinWriter writer;
  } cases[] = {
      {own, WinWriter::Running},
      {ended, WinWriter::Ended},
      {BeforeRestartName(own, ""), WinWriter::Ended},
      {OtherSystemsName(own, ""), WinWriter::Unknown},
      {OtherSystemsName(ended, ""), WinWriter::Unknown},
      {"0" + own.substr(own.find('-')), WinWriter::Unknown},  // no process number
      {"", WinWriter::Foreign},
      {own + "-0000abcd", WinWriter::Foreign},
      {own.substr(0, own.size() - 1) + "g", WinWriter::Foreign},
      {own.substr(0, own.size() - 1), WinWriter::Foreign},
      {"x" + own, WinWriter::Foreign},
  };
  for (const auto& c : cases) EXPECT_EQ(WinProcessMarkWriter(c.mark), c.writer) << c.mark;
  // The same process, the same machine and boot as its unique names carry.
  const std::string name = WinUniqueName("a.dat", ".tmp");
  const std::string pid = own.substr(0, own.find('-'));
  EXPECT_EQ(name.rfind("a.dat.~w" + pid + "-", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4 - 17, 17), own.substr(own.size() - 17)) << name;
  // A forked child marks itself.
  EXPECT_NE(ended, own);
  EXPECT_EQ(ended.substr(ended.size() - 17), own.substr(own.size() - 17));
}

// The change time moves with a time set back, which the last-write time cannot show; the file
// index and link count name the file the handle holds.
TEST(WinFile, TheChangeTimeMovesWhenTheWriteTimeIsSetBack) {
  TempDir dir;
  dir.Write("a.dat", "abc");
  const HANDLE h = CreateFileA(dir.Win("a.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILE_BASIC_INFO before{}, after{};
  BY_HANDLE_FILE_INFORMATION info{};
  ASSERT_TRUE(GetFileInformationByHandleEx(h, FileBasicInfo, &before, sizeof before));
  struct stat st;
  ASSERT_EQ(stat(dir.Linux("a.dat").c_str(), &st), 0);
  // The clock that stamps change times has passed the file's.
  for (timespec now{}; clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                       (now.tv_sec < st.st_ctim.tv_sec ||
                        (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec <= st.st_ctim.tv_nsec));)
    usleep(1000);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.Linux("a.dat").c_str(), times, 0), 0);
  ASSERT_TRUE(GetFileInformationByHandleEx(h, FileBasicInfo, &after, sizeof after));
  EXPECT_EQ(after.LastWriteTime, before.LastWriteTime);
  EXPECT_GT(after.ChangeTime, before.ChangeTime);
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  EXPECT_EQ((static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow), static_cast<uint64_t>(st.st_ino));
  EXPECT_EQ(info.nNumberOfLinks, 1u);
  EXPECT_EQ(info.nFileSizeLow, 3u);
  ASSERT_EQ(unlink(dir.Linux("a.dat").c_str()), 0);
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  EXPECT_EQ(info.nNumberOfLinks, 0u);
  EXPECT_FALSE(GetFileInformationByHandleEx(h, FileBasicInfo, &after, sizeof after - 1));
  CloseHandle(h);
}

namespace {

// What stands at a folder below the trusted one, for the helpers that enter folders.
enum class AtFolder { Folder, Missing, LinkOut, File, Pipe, Parent };

// Puts what at station's "in" ("in" outside: a link to outside's folder); true when placed.
bool PlaceAtFolder(AtFolder what, const TempDir& station, const TempDir& outside) {
  const std::string at = station.Linux("in");
  switch (what) {
    case AtFolder::Folder: return std::filesystem::create_directory(at);
    case AtFolder::Missing: return true;
    case AtFolder::LinkOut: return symlink(outside.Linux().c_str(), at.c_str()) == 0;
    case AtFolder::File: return station.Write("in", "fajl"), true;
    case AtFolder::Pipe: return mkfifo(at.c_str(), 0600) == 0;
    case AtFolder::Parent: return std::filesystem::create_directory(at);
  }
  return false;
}

// A folder opened below a trusted one, made when asked: a link, a file or a pipe at it, or ".."
// on the way, is refused at once (never waited on) and nothing is made outside; a link in the
// trusted part is the caller's.
TEST(WinFile, AFolderBelowATrustedOneIsEnteredOrMadeOnlyAsOneOfItsOwn) {
  const struct {
    AtFolder at;
    bool make;
    DWORD error;
  } cases[] = {
      {AtFolder::Folder, false, ERROR_SUCCESS},   {AtFolder::Missing, false, ERROR_PATH_NOT_FOUND},
      {AtFolder::Missing, true, ERROR_SUCCESS},   {AtFolder::LinkOut, true, ERROR_DIRECTORY},
      {AtFolder::File, true, ERROR_DIRECTORY},    {AtFolder::Pipe, true, ERROR_DIRECTORY},
      {AtFolder::Parent, true, ERROR_DIRECTORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.at) * 2 + c.make);
    TempDir station, outside;
    ASSERT_TRUE(PlaceAtFolder(c.at, station, outside));
    if (c.at == AtFolder::Folder) std::filesystem::create_directory(station.Linux("in/kimeno"));
    const std::string folder = station.Linux(c.at == AtFolder::Parent ? "in/../in/kimeno" : "in/kimeno");
    DWORD error = 12345;
    int fd = -1;
    EXPECT_TRUE(standing::EndsInTime([&] { fd = WinOpenFolderBelow(folder, station.Linux(), c.make, &error); },
                                     {station.Linux("in")}));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fd >= 0, c.error == ERROR_SUCCESS);
    if (fd >= 0) {
      // The descriptor is the folder's own: a file made through it stands there.
      const int file = openat(fd, "uj.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      EXPECT_GE(file, 0);
      close(file);
      close(fd);
      EXPECT_TRUE(station.Exists("in/kimeno/uj.txt"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
  }
  // The trusted folder and what leads to it are the caller's: made when missing, a link there followed.
  TempDir station, outside;
  ASSERT_EQ(symlink(outside.Linux().c_str(), station.Linux("allomas").c_str()), 0);
  DWORD error = 0;
  const int fd = WinOpenFolderBelow(station.Linux("allomas/uj/print"), station.Linux("allomas/uj"), true, &error);
  EXPECT_GE(fd, 0) << error;
  if (fd >= 0) close(fd);
  EXPECT_TRUE(std::filesystem::is_directory(outside.Linux("uj/print")));
  EXPECT_EQ(WinOpenFolderBelow(station.Linux("masik"), station.Linux("allomas"), true, &error), -1);
  EXPECT_EQ(error, ERROR_INVALID_PARAMETER);
}

// A file deleted below a trusted folder: through a link at a folder below it nothing is deleted;
// a link at the name goes itself, what it points at stays; a folder or a read-only file stays.
TEST(WinFile, AFileDeletedBelowATrustedFolderIsNeverDeletedThroughALink) {
  const struct {
    AtFolder at;
    DWORD error;
  } cases[] = {{AtFolder::Folder, ERROR_SUCCESS}, {AtFolder::LinkOut, ERROR_DIRECTORY},
               {AtFolder::File, ERROR_DIRECTORY}, {AtFolder::Pipe, ERROR_DIRECTORY},
               {AtFolder::Missing, ERROR_PATH_NOT_FOUND}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.at));
    TempDir station, outside;
    outside.Write("k.dat", "kint");
    ASSERT_TRUE(PlaceAtFolder(c.at, station, outside));
    if (c.at == AtFolder::Folder) station.Write("in/k.dat", "K");
    BOOL deleted = FALSE;
    DWORD error = 0;
    EXPECT_TRUE(standing::EndsInTime(
        [&] {
          deleted = WinDeleteFileBelow(station.Win("in\\k.dat").c_str(), station.Win().c_str());
          error = GetLastError();
        },
        {station.Linux("in")}));
    EXPECT_EQ(deleted != FALSE, c.error == ERROR_SUCCESS);
    if (!deleted) {
      EXPECT_EQ(error, c.error);
    }
    if (c.at == AtFolder::Folder) {
      EXPECT_FALSE(station.Exists("in/k.dat"));
    }
    EXPECT_EQ(outside.Read("k.dat"), "kint");
  }
  TempDir station, outside;
  outside.Write("k.dat", "kint");
  std::filesystem::create_directories(station.Linux("in/mappa"));
  station.Write("in/ro.dat", "R");
  station.MakeReadOnly("in/ro.dat");
  ASSERT_EQ(symlink(outside.Linux("k.dat").c_str(), station.Linux("in/link.dat").c_str()), 0);
  EXPECT_TRUE(WinDeleteFileBelow(station.Win("in\\link.dat").c_str(), station.Win("in").c_str()));
  EXPECT_FALSE(std::filesystem::is_symlink(station.Linux("in/link.dat")));
  EXPECT_EQ(outside.Read("k.dat"), "kint");
  for (const char* kept : {"in\\mappa", "in\\ro.dat"}) {
    EXPECT_FALSE(WinDeleteFileBelow(station.Win(kept).c_str(), station.Win("in").c_str())) << kept;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << kept;
  }
  EXPECT_TRUE(station.Exists("in/mappa"));
  EXPECT_EQ(station.Read("in/ro.dat"), "R");
  EXPECT_FALSE(WinDeleteFileBelow(station.Win("masik\\k.dat").c_str(), station.Win("in").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A whole file read: a plain file within the limit only; what else stands at its name is neither
// read through nor waited on.
TEST(WinFile, AWholeReadTakesAPlainFileOnly) {
  for (const auto& c : standing::kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir, outside;
    outside.Write("csali.txt", "csali");
    ASSERT_TRUE(standing::Place(c.kind, dir.Linux("script.txt"), outside.Linux("csali.txt")));
    std::string text = "elotte";
    BOOL read = FALSE;
    DWORD error = 0;
    EXPECT_TRUE(standing::EndsInTime(
        [&] {
          read = WinReadWholeFile(dir.Win("script.txt").c_str(), &text, 100);
          error = GetLastError();
        },
        {dir.Linux("script.txt")}));
    // A second name is a plain file: reading it harms nothing.
    const bool plain = c.kind == standing::Kind::SecondName;
    EXPECT_EQ(read != FALSE, plain);
    EXPECT_EQ(text, plain ? "csali" : "elotte");
    if (!plain) {
      EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    }
  }
  TempDir dir;
  dir.Write("hosszu.txt", std::string(101, 'x'));
  dir.Write("pont.txt", std::string(100, 'x'));
  std::string text;
  EXPECT_FALSE(WinReadWholeFile(dir.Win("hosszu.txt").c_str(), &text, 100));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(WinReadWholeFile(dir.Win("pont.txt").c_str(), &text, 100));
  EXPECT_EQ(text, std::string(100, 'x'));
  EXPECT_FALSE(WinReadWholeFile(dir.Win("nincs.txt").c_str(), &text, 100));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Attributes are set on the entry itself: a link at the name never passes the change to what it
// points at; a pipe is never waited on; a plain file takes them.
TEST(WinFile, AttributesAreNeverSetThroughALink) {
  for (const auto& c : standing::kCases) {
    if (c.kind == standing::Kind::SecondName) continue;  // a plain file: set as any
    SCOPED_TRACE(c.name);
    TempDir dir, outside;
    outside.Write("csali.txt", "csali");
    ASSERT_TRUE(standing::Place(c.kind, dir.Linux("a.txt"), outside.Linux("csali.txt")));
    BOOL set = TRUE;
    DWORD error = 0;
    EXPECT_TRUE(standing::EndsInTime(
        [&] {
          set = SetFileAttributesA(dir.Win("a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
          error = GetLastError();
        },
        {dir.Linux("a.txt")}));
    EXPECT_FALSE(set);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetFileAttributesA(outside.Win("csali.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(standing::StillStands(c.kind, dir.Linux("a.txt")));
  }
  TempDir dir;
  dir.Write("b.txt", "b");
  EXPECT_TRUE(SetFileAttributesA(dir.Win("b.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesA(dir.Win("b.txt").c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(SetFileAttributesA(dir.Win("b.txt").c_str(), 0));
  EXPECT_EQ(GetFileAttributesA(dir.Win("b.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// A medium pulled out before each call of a whole file's writing and of a deletion in turn, and
// right after the last: the call is told done exactly when what it did stands on that medium (the
// file whole under its name, the file gone), whatever the medium does afterwards; one not done is
// told as a drive without its disk. Nothing lands in the mount point's folder on the station's
// disk, and no temporary file stays on the medium.
TEST(WinFolder, AMediumPulledAtAnyStepIsToldDoneExactlyWhenItHoldsTheWork) {
  TempDir dir;
  StickMedium stick(dir.Linux("stick"), dir.Linux("floppy"));
  if (!stick.skip.empty()) GTEST_SKIP() << stick.skip;
  WinSetMediaFolders({dir.Win("floppy")});
  struct End {
    ~End() {
      WinSetFaultHook(nullptr);
      WinSetMediaFolders({});
    }
  } end;
  const std::string onStick = dir.Linux("stick/m.dat");
  struct Row {
    std::string call;  // pulled before it; "" after the last
    bool told;
    DWORD error;
  };
  // Runs work with the medium pulled before its n-th call there (then the call goes on, as the
  // system lets it), or right after it returns when it makes fewer; the row it played.
  const auto pulledAt = [&](int n, const std::function<BOOL(const WinFolder&)>& work) {
    stick.PutIn();
    EXPECT_TRUE(stick.In()) << stick.skip;
    WinFolder medium;
    EXPECT_TRUE(medium.Open(dir.Win("floppy").c_str()));
    Row row{"", false, 0};
    int calls = 0;
    WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
      if (path.find("floppy") != std::string::npos && ++calls == n) {
        row.call = call;
        stick.Pull();
      }
      return 0;
    });
    SetLastError(0);
    row.told = work(medium) != FALSE;
    row.error = row.told ? 0 : GetLastError();
    WinSetFaultHook(nullptr);
    stick.Pull();
    EXPECT_TRUE(SettledNamesIn(dir.Linux("floppy")).empty());  // the station's disk beneath the medium
    return row;
  };
  const auto played = [&](const std::function<BOOL(const WinFolder&)>& work, const std::function<bool()>& holds,
                          const std::function<void()>& arrange) {
    std::vector<Row> rows;
    for (int n = 1; rows.empty() || !rows.back().call.empty(); ++n) {
      arrange();
      rows.push_back(pulledAt(n, work));
      SCOPED_TRACE(rows.back().call.empty() ? "after the last call" : rows.back().call);
      EXPECT_EQ(rows.back().told, holds());
      for (const std::string& name : SettledNamesIn(dir.Linux("stick"))) EXPECT_EQ(name, "m.dat");
    }
    return rows;
  };
  const auto expect = [](const std::vector<Row>& rows, const std::vector<Row>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i].call, expected[i].call);
      EXPECT_EQ(rows[i].told, expected[i].told);
      EXPECT_EQ(rows[i].error, expected[i].error);
    }
  };
  constexpr DWORD kNotReady = ERROR_NOT_READY;
  // Written: done once named, read back and the folder flushed on the medium.
  expect(played([](const WinFolder& medium) { return WinWriteFileIn(medium, "m.dat", "message", 7); },
                [&] { return std::filesystem::exists(onStick) && dir.Read("stick/m.dat") == "message"; },
                [&] { std::filesystem::remove(onStick); }),
         {{"CreateFileA", false, kNotReady},
          {"WriteFile", false, kNotReady},
          {"FlushFileBuffers", false, kNotReady},
          {"MoveFileA", false, kNotReady},
          {"ReadFile", true, 0},
          {"FlushFileBuffers", true, 0},
          {"", true, 0}});
  // Deleted: done once the system took it from the medium and the folder was flushed.
  expect(played([](const WinFolder& medium) { return WinDeleteFileIn(medium, "m.dat", true); },
                [&] { return !std::filesystem::exists(onStick); }, [&] { dir.Write("stick/m.dat", "message"); }),
         {{"DeleteFileA", false, kNotReady}, {"FlushFileBuffers", true, 0}, {"", true, 0}});
}

// A folder whose flush fails after the rename: not told done, with the system's error, though the
// name stands; after a deletion the system made (plain, or of the file meant): told done, the file
// gone.
TEST(WinFolder, AFolderFlushThatFailsLeavesAWriteUntoldAndADeletionDone) {
  TempDir dir;
  dir.Write("medium/old.dat", "old");
  WinFolder medium;
  ASSERT_TRUE(medium.Open(dir.Win("medium").c_str()));
  const std::string folder = dir.Win("medium");
  WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
    return call == "FlushFileBuffers" && path == folder ? DWORD{ERROR_WRITE_FAULT} : 0;
  });
  EXPECT_FALSE(WinWriteFileIn(medium, "m.dat", "message", 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_TRUE(WinDeleteFileIn(medium, "old.dat", true));
  dir.Write("medium/k.dat", "read");
  WinDeletion how;
  EXPECT_TRUE(WinDeleteFileInIf(medium, "k.dat", true, [](const std::string&) { return true; }, &how));
  EXPECT_EQ(how.keptAside, "");
  WinSetFaultHook(nullptr);
  EXPECT_EQ(dir.Read("medium/m.dat"), "message");
  EXPECT_FALSE(std::filesystem::exists(dir.Linux("medium/old.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir.Linux("medium/k.dat")));
  EXPECT_EQ(dir.FileNames("medium"), std::vector<std::string>{"m.dat"});
  EXPECT_TRUE(WinWriteFileIn(medium, "m.dat", "message", 7));
}

// A medium pulled out with a folder of it held open: its entries are still listed through the
// folder, never the station's folder's; a read there is refused; put in again, the folder opened
// before is still not it, only one opened anew is.
TEST(WinFolder, AFolderOfAMediumPulledOutIsNeverTheStationsDiskBeneathIt) {
  TempDir dir;
  StickMedium stick(dir.Linux("stick"), dir.Linux("floppy"));
  if (!stick.skip.empty()) GTEST_SKIP() << stick.skip;
  WinSetMediaFolders({dir.Win("floppy")});
  struct End {
    ~End() { WinSetMediaFolders({}); }
  } end;
  WinFolder medium;
  ASSERT_TRUE(medium.Open(dir.Win("floppy").c_str()));
  EXPECT_TRUE(WinWriteFileIn(medium, "m.dat", "message", 7));
  EXPECT_FALSE(WinDeleteFileIn(medium, "none.dat", true));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  stick.Pull();
  dir.Write("floppy/beneath.dat", "on the station's disk");
  WIN32_FIND_DATAA data;
  const HANDLE search = WinFindFirstFileIn(medium.Descriptor(), "*.dat", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "m.dat");
  EXPECT_FALSE(FindNextFileA(search, &data));
  FindClose(search);
  std::filesystem::remove(dir.Linux("floppy/beneath.dat"));
  std::string read;
  EXPECT_FALSE(WinReadFileIn(medium, "m.dat", &read, 100));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_FALSE(WinDeleteFileIn(medium, "m.dat", true));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_EQ(dir.Read("stick/m.dat"), "message");
  stick.PutIn();
  EXPECT_FALSE(medium.Reached());
  WinFolder again;
  ASSERT_TRUE(again.Open(dir.Win("floppy").c_str()));
  EXPECT_TRUE(WinDeleteFileIn(again, "m.dat", true));
  EXPECT_FALSE(std::filesystem::exists(dir.Linux("stick/m.dat")));
}

}  // namespace

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The deletion of the file meant, on the station's disk and on a FAT medium (whose file system
// takes no rename without replacing): a file put at the name before it is moved aside, or while it
// is looked at aside, is never removed in its place.
void ExpectOnlyTheFileMeantIsDeleted(const std::string& folder) {
  const std::string linux = folder;
  const std::string win = LinuxToWinPath(folder);
  const auto put = [&](const std::string& name, const std::string& bytes) {
    const std::string temp = linux + "/put.tmp";
    std::ofstream(temp, std::ios::binary) << bytes;
    ASSERT_EQ(rename(temp.c_str(), (linux + "/" + name).c_str()), 0);
  };
  const struct {
    const char* what;
    bool replacedBeforeTheMove;  // another message put at the name before it is moved aside
    bool putWhileLookedAt;       // and a third one while the one aside is looked at
    BOOL deleted;
    DWORD error;
    std::vector<std::string> left;  // what stands at the name (and aside) afterwards, by content
  } cases[] = {
      {"the file meant", false, false, TRUE, ERROR_SUCCESS, {}},
      {"replaced before the move", true, false, FALSE, ERROR_FILE_EXISTS, {"new"}},
      {"replaced, and again while looked at", true, true, FALSE, ERROR_FILE_EXISTS, {"newer", "new"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("k.dat", "read");
    WinFolder opened;
    ASSERT_TRUE(opened.Open(win.c_str()));
    if (c.replacedBeforeTheMove)
      WinSetFaultHook([&](const std::string& call, const std::string&) -> DWORD {
        if (call == "MoveFileA") put("k.dat", "new");
        return 0;
      });
    std::string looked;
    WinDeletion how;
    const BOOL deleted = WinDeleteFileInIf(opened, "k.dat", true, [&](const std::string& aside) {
      looked = aside;
      if (c.putWhileLookedAt) put("k.dat", "newer");
      std::string bytes;
      return WinReadWholeFile(aside.c_str(), &bytes, 100) && bytes == "read";
    }, &how);
    const DWORD error = GetLastError();
    WinSetFaultHook(nullptr);
    EXPECT_EQ(deleted, c.deleted);
    if (!deleted) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(looked, win + "\\~ECDL000.DEL");
    EXPECT_EQ(how.asideError, static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<std::string> left;
    for (const std::string& name : SettledNamesIn(linux)) {
      // A file that stays aside keeps the name aside, which no message mask takes, and is told.
      if (name != "k.dat") {
        EXPECT_EQ(name, "~ECDL000.DEL");
        EXPECT_EQ(how.keptAside, name);
      }
      left.push_back(Bytes(linux + "/" + name));
    }
    if (left.size() < 2) {
      EXPECT_EQ(how.keptAside, "");
    }
    if (!left.empty()) {
      EXPECT_EQ(Bytes(linux + "/k.dat"), c.left.front());
    }
    std::vector<std::string> expected = c.left;
    std::sort(expected.begin(), expected.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
    for (const std::string& name : SettledNamesIn(linux)) std::filesystem::remove(linux + "/" + name);
  }
  WinFolder opened;
  ASSERT_TRUE(opened.Open(win.c_str()));
  EXPECT_FALSE(WinDeleteFileInIf(opened, "none.dat", true, [](const std::string&) { return true; }));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// expect(folder) on a folder of the station's disk, then on a medium of each kind where one can
// be had.
void OnTheDiskAndOnMedia(const std::function<void(const std::string&)>& expect, const std::vector<FatKind>& kinds) {
  TempDir dir;
  std::filesystem::create_directories(dir.Linux("disk"));
  expect(dir.Linux("disk"));
  for (const FatKind kind : kinds) {
    const std::string name = kind == FatKind::Fat ? "fat" : "exfat";
    SCOPED_TRACE(name);
    FatMedium medium(dir.Linux(name + ".img"), dir.Linux(name), kind);
    if (!medium.skip.empty()) GTEST_SKIP() << "No " << name << " medium: " << medium.skip;
    expect(dir.Linux(name));
  }
}

// expect(folder) on a folder of the station's disk, then on a FAT medium where one can be had.
void OnTheDiskAndOnAFatMedium(const std::function<void(const std::string&)>& expect) {
  OnTheDiskAndOnMedia(expect, {FatKind::Fat});
}

// A name given without replacing, in one step where the file system takes RENAME_NOREPLACE, else
// (FAT and exFAT over FUSE) over a claim of its own: the file moves whole where nothing stands at
// the name; a file, a folder or a link there stays as it is (EEXIST), and the source with it; a
// failure leaves no claim at the name. MoveFileA names the same way.
void ExpectNamesGivenWithoutReplacing(const std::string& linux) {
  const int folder = open(linux.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::filesystem::create_directories(linux + "/in");
  const int in = open((linux + "/in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  const auto write = [&](const std::string& entry, const std::string& bytes) {
    std::ofstream(linux + "/" + entry, std::ios::binary) << bytes;
  };
  const bool links = symlink("cel.pdf", (linux + "/link-probe").c_str()) == 0;
  std::filesystem::remove(linux + "/link-probe");
  enum Standing { None, File, Folder, Link };
  const struct {
    const char* what;
    Standing standing;  // what stands at "Lap.pdf"
    const char* bytes;  // a file's
    bool fromIn;        // the source in the folder "in"
  } cases[] = {
      {"nothing there", None, "", false},     {"from another folder", None, "", true},
      {"a file there", File, "taken", false}, {"an empty file there", File, "", false},
      {"a folder there", Folder, "", false},  {"a link there", Link, "", false},
  };
  const std::string name = linux + "/Lap.pdf";
  for (const auto& c : cases) {
    if (c.standing == Link && !links) continue;  // FAT keeps no links
    SCOPED_TRACE(c.what);
    if (c.standing == File) write("Lap.pdf", c.bytes);
    if (c.standing == Folder) std::filesystem::create_directory(name);
    if (c.standing == Link) {
      ASSERT_EQ(symlink("cel.pdf", name.c_str()), 0);
    }
    std::vector<std::string> after = SettledNamesIn(linux);
    const std::string source = c.fromIn ? "in/a.tmp" : "a.tmp";
    write(source, "whole print");
    EXPECT_EQ(WinRenameNoReplace(c.fromIn ? in : folder, "a.tmp", folder, "Lap.pdf"), c.standing == None ? 0 : EEXIST);
    if (c.standing == None) {
      EXPECT_EQ(Bytes(name), "whole print");
      EXPECT_FALSE(std::filesystem::exists(linux + "/" + source));
      after.push_back("Lap.pdf");
      std::sort(after.begin(), after.end());
    } else {
      EXPECT_EQ(Bytes(linux + "/" + source), "whole print");
      std::filesystem::remove(linux + "/" + source);
    }
    EXPECT_EQ(SettledNamesIn(linux), after);  // no claim nor temporary file beside
    if (c.standing == File) {
      EXPECT_EQ(Bytes(name), c.bytes);
    }
    EXPECT_EQ(std::filesystem::is_directory(std::filesystem::symlink_status(name)), c.standing == Folder);
    EXPECT_EQ(std::filesystem::is_symlink(name), c.standing == Link);
    std::filesystem::remove_all(name);
  }
  // A source gone: nothing is left at the name.
  EXPECT_EQ(WinRenameNoReplace(folder, "nincs.tmp", folder, "Lap.pdf"), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name)));
  // A name the file system refuses (fusefat: a letter beyond ASCII) leaves the file where it was.
  write("a.tmp", "whole print");
  const std::string accented = "L\xC3\xA1p.pdf";
  const int error = WinRenameNoReplace(folder, "a.tmp", folder, accented);
  EXPECT_EQ(Bytes(linux + "/" + (error == 0 ? accented : "a.tmp")), "whole print") << error;
  std::filesystem::remove(linux + "/" + (error == 0 ? accented : "a.tmp"));
  close(in);
  close(folder);
  // MoveFileA names without replacing the same way.
  write("a.tmp", "moved");
  const std::string win = LinuxToWinPath(linux);
  EXPECT_TRUE(MoveFileA((win + "\\a.tmp").c_str(), (win + "\\Lap.pdf").c_str()));
  EXPECT_EQ(Bytes(linux + "/Lap.pdf"), "moved");
  write("b.tmp", "second");
  EXPECT_FALSE(MoveFileA((win + "\\b.tmp").c_str(), (win + "\\Lap.pdf").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Bytes(linux + "/Lap.pdf"), "moved");
  EXPECT_EQ(Bytes(linux + "/b.tmp"), "second");
}

TEST(WinFile, ANameIsGivenWithoutReplacingOnAnyFileSystem) {
  OnTheDiskAndOnMedia(ExpectNamesGivenWithoutReplacing, {FatKind::Fat, FatKind::ExFat});
}

TEST(WinFolder, ADeletionTakesOnlyTheFileMeant) { OnTheDiskAndOnAFatMedium(ExpectOnlyTheFileMeantIsDeleted); }

// The names aside: an 8.3 name in capitals of a fixed form, row by row.
TEST(WinFolder, ANameAsideIsOfOneShortForm) {
  const struct {
    const char* name;
    bool aside;
  } rows[] = {
      {"~ECDL000.DEL", true},  {"~ecdl999.del", true},  {"~ECDL00.DEL", false},      {"~ECDL0000.DEL", false},
      {"~ECDLa00.DEL", false}, {"~ECDL000.DAT", false}, {"~ECDL000.DEL.dat", false}, {"ECDL0000.DEL", false},
      {"k.dat.~w1-2-3-4-5-6.dat", false},
  };
  for (const auto& row : rows) EXPECT_EQ(WinAsideName(row.name), row.aside) << row.name;
  EXPECT_TRUE(WinMatchPattern(kWinAsideMask, "~ECDL000.DEL"));
  EXPECT_FALSE(WinMatchPattern("*.dat", "~ECDL000.DEL"));
}

// Files left aside by deletions cut short (a receive killed between the move aside and the
// removal, again and again): the next deletion takes the first free name aside, never one of
// theirs, and every name stays as short as the first.
void ExpectDeletionsBesideLeftovers(const std::string& linux) {
  const std::string win = LinuxToWinPath(linux);
  for (int kill = 0; kill < 5; ++kill) {
    SCOPED_TRACE(kill);
    std::ofstream(linux + "/k.dat", std::ios::binary) << "message " << kill;
    WinFolder opened;
    ASSERT_TRUE(opened.Open(win.c_str()));
    std::string looked;
    // Cut short as a kill would: the file stays aside.
    WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
      return call == "DeleteFileA" && path == looked ? static_cast<DWORD>(ERROR_INVALID_FUNCTION) : 0;
    });
    WinDeletion how;
    EXPECT_FALSE(WinDeleteFileInIf(opened, "k.dat", true, [&](const std::string& aside) {
      looked = aside;
      return true;
    }, &how));
    WinSetFaultHook(nullptr);
    char expected[24];
    std::snprintf(expected, sizeof expected, "~ECDL%03d.DEL", kill);
    EXPECT_EQ(looked, win + "\\" + expected);
    // Not given back, as a kill: the file stays aside under its short name.
    std::filesystem::rename(linux + "/k.dat", linux + "/" + expected);
  }
  std::vector<std::string> names = SettledNamesIn(linux);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"~ECDL000.DEL", "~ECDL001.DEL", "~ECDL002.DEL", "~ECDL003.DEL", "~ECDL004.DEL"}));
  for (int kill = 0; kill < 5; ++kill) {
    char name[24];
    std::snprintf(name, sizeof name, "~ECDL%03d.DEL", kill);
    EXPECT_EQ(Bytes(linux + "/" + name), "message " + std::to_string(kill));
  }
}

TEST(WinFolder, ADeletionNeverTakesTheNameOfAFileLeftAside) { OnTheDiskAndOnAFatMedium(ExpectDeletionsBesideLeftovers); }

// A move aside that fails (a root folder without a free entry): the file meant is looked at under
// its own name and removed there, told; another file there, or one that cannot be looked at, stays
// under its name, each told for what it is (never another file for a failed look).
TEST(WinFolder, ADeletionThatCannotMoveAsideLooksAtTheFileUnderItsName) {
  TempDir dir;
  std::filesystem::create_directories(dir.Linux("disk"));
  const std::string linux = dir.Linux("disk"), win = dir.Win("disk");
  const struct {
    const char* what;
    DWORD moveError;  // the move aside fails so (0: it is made)
    bool meant;
    DWORD lookError;  // the look at the entry fails so (0: it is read)
    BOOL deleted;
    DWORD error;
    DWORD asideError;
    bool staysAtItsName;
  } rows[] = {
      {"no entry free, the file meant", ERROR_DISK_FULL, true, 0, TRUE, ERROR_SUCCESS, ERROR_DISK_FULL, false},
      {"no entry free, another file", ERROR_DISK_FULL, false, 0, FALSE, ERROR_FILE_EXISTS, ERROR_DISK_FULL, true},
      {"no entry free, no look", ERROR_ACCESS_DENIED, false, ERROR_IO_DEVICE, FALSE, ERROR_IO_DEVICE, ERROR_ACCESS_DENIED, true},
      {"moved aside, no look", 0, false, ERROR_IO_DEVICE, FALSE, ERROR_IO_DEVICE, ERROR_SUCCESS, true},
      {"moved aside, another file", 0, false, 0, FALSE, ERROR_FILE_EXISTS, ERROR_SUCCESS, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::ofstream(linux + "/k.dat", std::ios::binary) << "read";
    WinFolder opened;
    ASSERT_TRUE(opened.Open(win.c_str()));
    WinSetFaultHook([&](const std::string& call, const std::string& path) -> DWORD {
      if (call == "MoveFileA") return row.moveError;
      if (call == "CreateFileA" && path.rfind(win + "\\", 0) == 0) return row.lookError;
      return 0;
    });
    WinDeletion how;
    std::vector<std::string> looked;
    const BOOL deleted = WinDeleteFileInIf(opened, "k.dat", true, [&](const std::string& path) {
      looked.push_back(path);
      return row.meant;
    }, &how);
    const DWORD error = GetLastError();
    WinSetFaultHook(nullptr);
    EXPECT_EQ(deleted, row.deleted);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(how.asideError, row.asideError);
    EXPECT_EQ(how.keptAside, "");
    EXPECT_EQ(looked, std::vector<std::string>{row.moveError ? win + "\\k.dat" : win + "\\~ECDL000.DEL"});
    EXPECT_EQ(SettledNamesIn(linux), row.staysAtItsName ? std::vector<std::string>{"k.dat"} : std::vector<std::string>{});
    if (row.staysAtItsName) {
      EXPECT_EQ(Bytes(linux + "/k.dat"), "read");
    }
    std::filesystem::remove(linux + "/k.dat");
  }
}

// A FAT medium whose root folder holds no free entry: a message is moved aside under its short name
// all the same and deleted, nothing lost from the listing and nothing left aside; also while a
// reader still holds it open (the driver refuses the removal and takes the entry all the same,
// as it does now and then for a file whose last close it has not caught up with). A name given
// there without replacing goes only onto the entries the old name frees, row by row; the others
// are refused, the file at its name (the driver would lose it).
TEST(WinFolder, InAFullRootFolderOfAFatMediumADeletionTakesTheFileAndARenameLosesNothing) {
  TempDir dir;
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  const std::string linux = dir.Linux("fat"), win = dir.Win("fat");
  std::ofstream(linux + "/k.dat", std::ios::binary) << "read";
  // Filled up: a file more finds no entry.
  int made = 0;
  for (; made < 1024; ++made) {
    const std::string name = linux + "/F" + std::to_string(made) + ".TXT";
    const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) break;
    close(fd);
  }
  ASSERT_LT(made, 1024);
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held open by a reader" : "closed");
    if (held) {
      // The entry the first deletion freed taken again: the folder is full once more.
      std::ofstream(linux + "/k.dat", std::ios::binary) << "read";
      const int more = open((linux + "/MORE.TXT").c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_LT(more, 0);
    }
    WinFolder opened;
    ASSERT_TRUE(opened.Open(win.c_str()));
    WinDeletion how;
    int reader = -1;
    const BOOL deleted = WinDeleteFileInIf(opened, "k.dat", true, [&](const std::string& aside) {
      std::string bytes;
      if (held) reader = open((linux + "/" + aside.substr(aside.rfind('\\') + 1)).c_str(), O_RDONLY | O_CLOEXEC);
      return WinReadWholeFile(aside.c_str(), &bytes, 100) && bytes == "read";
    }, &how);
    const DWORD error = GetLastError();
    if (reader >= 0) close(reader);
    EXPECT_EQ(held, reader >= 0);
    EXPECT_TRUE(deleted) << error;
    EXPECT_EQ(how.asideError, static_cast<DWORD>(ERROR_SUCCESS));
    const std::vector<std::string> names = SettledNamesIn(linux);
    EXPECT_EQ(names.size(), static_cast<size_t>(made));
    for (const std::string& name : names) EXPECT_EQ(name[0], 'F') << name;
  }
  std::ofstream(linux + "/k.dat", std::ios::binary) << "kept";
  const int root = open(linux.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  const struct {
    const char* to;
    bool renamed;
  } rows[] = {
      {"ABCDEFGHIJKLM", true},                    // 13: the slot "k.dat" frees
      {"ABCDEFGHIJKLMN", false},                  // 14: one slot more
      {"Kiadott_tanusitvany_hosszu.dat", false},  // three slots more
      {"k.dat", true},                            // back
  };
  std::string at = "k.dat";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.to);
    const int error = WinRenameNoReplace(root, at, root, row.to);
    EXPECT_EQ(error == 0, row.renamed) << error;
    if (error == 0) at = row.to;
    EXPECT_EQ(Bytes(linux + "/" + at), "kept");
    EXPECT_EQ(SettledNamesIn(linux).size(), static_cast<size_t>(made + 1));
  }
  close(root);
}

// Each name aside is told to before ahead of the move to it, and only a free one: a user's files of
// such names are passed, never moved or read. before refusing stops the deletion with its error,
// the file at its name. On the station's disk and on a FAT medium.
void ExpectEachMoveAsideToldBeforeIt(const std::string& linux) {
  const std::string win = LinuxToWinPath(linux);
  const std::vector<std::string> users{"~ECDL000.DEL", "~ECDL001.DEL"};
  for (const std::string& user : users) std::ofstream(linux + "/" + user, std::ios::binary) << user;
  const struct {
    const char* what;
    bool noted;
    std::vector<std::string> names;
  } rows[] = {
      {"noted", true, users},
      {"not noted", false, {"k.dat", users[0], users[1]}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::ofstream(linux + "/k.dat", std::ios::binary) << "read";
    WinFolder opened;
    ASSERT_TRUE(opened.Open(win.c_str()));
    std::vector<std::string> told, looked;
    const BOOL deleted = WinDeleteFileInIf(
        opened, "k.dat", true,
        [&](const std::string& aside) {
          looked.push_back(aside);
          return true;
        },
        nullptr,
        [&](const std::string& aside) {
          told.push_back(aside);
          EXPECT_EQ(Bytes(linux + "/k.dat"), "read");  // not moved yet
          if (!row.noted) SetLastError(ERROR_DISK_FULL);
          return row.noted;
        });
    const DWORD error = GetLastError();
    EXPECT_EQ(deleted, row.noted ? TRUE : FALSE);
    EXPECT_EQ(error, row.noted ? static_cast<DWORD>(ERROR_SUCCESS) : static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(told, std::vector<std::string>{"~ECDL002.DEL"});
    EXPECT_EQ(looked, row.noted ? std::vector<std::string>{win + "\\~ECDL002.DEL"} : std::vector<std::string>{});
    EXPECT_EQ(SettledNamesIn(linux), row.names);
    for (const std::string& user : users) EXPECT_EQ(Bytes(linux + "/" + user), user);
    std::filesystem::remove(linux + "/k.dat");
  }
}

TEST(WinFolder, EachMoveAsideIsToldBeforeItAndPassesOtherFilesOfNamesAside) {
  OnTheDiskAndOnAFatMedium(ExpectEachMoveAsideToldBeforeIt);
}

// A FAT medium mounted write-protected: a write and a deletion there are refused as such before
// anything (no name aside told), its file left as it is, and the system's text says so.
TEST(WinFolder, AWriteProtectedMediumIsToldSo) {
  TempDir dir;
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  std::ofstream(dir.Linux("fat/k.dat"), std::ios::binary) << "read";
  fat.Remount(false);
  ASSERT_TRUE(fat.skip.empty()) << fat.skip;
  WinFolder opened;
  ASSERT_TRUE(opened.Open(dir.Win("fat").c_str()));
  EXPECT_FALSE(WinWriteFileIn(opened, "m.dat", "message", 7));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  bool told = false;
  EXPECT_FALSE(WinDeleteFileInIf(opened, "k.dat", true, [](const std::string&) { return true; }, nullptr,
                                 [&](const std::string&) { return told = true; }));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_FALSE(told);
  EXPECT_FALSE(WinDeleteFileIn(opened, "k.dat", true));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
  EXPECT_EQ(SettledNamesIn(dir.Linux("fat")), std::vector<std::string>{"k.dat"});
  EXPECT_EQ(Bytes(dir.Linux("fat/k.dat")), "read");
  EXPECT_STREQ(SystemMessageText(ERROR_WRITE_PROTECT), "Az adathordozó írásvédett.\r\n");
}

// The calls of writes and of making files and folders, each giving the error it failed with
// (ERROR_SUCCESS when it did not fail): of the folder at linux (a Windows path win), file a name
// in it, data the bytes written.
using WritingCall = std::pair<std::string, std::function<DWORD()>>;
std::vector<WritingCall> WritingCalls(const std::string& linux, const std::string& win, const std::string& file,
                                      const std::string& data) {
  const auto told = [](bool done) { return done ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError(); };
  const DWORD size = static_cast<DWORD>(data.size());
  return {
      {"a whole file written in the folder held",
       [=] {
         WinFolder opened;
         return told(opened.Open(win.c_str()) && WinWriteFileIn(opened, file, data.data(), size));
       }},
      {"a whole file written by its path",
       [=] { return told(WinWriteWholeFile((win + "\\" + file).c_str(), data.data(), size)); }},
      {"a file made", [=] {
         const HANDLE h = Open(win + "\\" + file, GENERIC_WRITE, 0, CREATE_NEW);
         const DWORD error = told(h != INVALID_HANDLE_VALUE);
         if (h != INVALID_HANDLE_VALUE) CloseHandle(h), DeleteFileA((win + "\\" + file).c_str());
         return error;
       }},
      {"a folder made", [=] {
         const DWORD error = told(CreateDirectoryA((win + "\\" + file).c_str(), nullptr));
         if (error == ERROR_SUCCESS) RemoveDirectoryA((win + "\\" + file).c_str());
         return error;
       }},
      {"a folder made below a trusted one", [=] {
         DWORD error = ERROR_SUCCESS;
         const int fd = WinOpenFolderBelow(linux + "/" + file + "/below", linux, true, &error);
         if (fd >= 0) close(fd);
         return error;
       }},
  };
}

// A FAT stick filled to its last cluster: its driver (fusefat) refuses what needs a cluster more
// with EPERM (a write, a file made in a folder whose entries fill its clusters, a folder made), and
// every call that meets that is told the stick is full (ERROR_DISK_FULL, ENOSPC's), never a refused
// right, and leaves nothing. With room again the driver's EPERM for a name it takes no letter of
// stays a refusal.
TEST(WinFolder, AFullFatStickIsToldFullWhicheverWriteMeetsIt) {
  TempDir dir;
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  const std::string linux = dir.Linux("fat"), win = dir.Win("fat");
  std::filesystem::create_directories(linux + "/sub");
  std::ofstream(linux + "/old.dat", std::ios::binary) << "old";
  dir.Write("copied.dat", std::string(1 << 16, 'c'));
  fat.Fill("fill.bin");
  const std::string data(1 << 16, 'm');
  const auto told = [](bool done) { return done ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError(); };
  // The folder's entries filled: a file more needs a cluster more (each name here three entries).
  DWORD filled = ERROR_SUCCESS;
  int made = 0;
  for (; made < 1000; ++made) {
    const HANDLE h = Open(win + "\\sub\\file-number-" + std::to_string(made) + ".dat", GENERIC_WRITE, 0, CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE) {
      filled = GetLastError();
      break;
    }
    CloseHandle(h);
  }
  EXPECT_EQ(filled, static_cast<DWORD>(ERROR_DISK_FULL));
  // What the driver answers.
  const int end = open((linux + "/old.dat").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(end, 0);
  lseek(end, 0, SEEK_END);
  EXPECT_LT(write(end, data.data(), data.size()), 0);
  EXPECT_EQ(errno, EPERM) << "a write";
  close(end);
  const int more = open((linux + "/sub/file-number-more.dat").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  EXPECT_EQ(more < 0 ? errno : 0, EPERM) << "a file made";
  if (more >= 0) close(more);

  // Names of no fewer entries than those that filled the folder.
  auto calls = WritingCalls(linux + "/sub", win + "\\sub", "a-message-onto-the-stick.dat", data);
  calls.emplace_back("a whole file written in the root folder (its entry free, its bytes not)", [&] {
    WinFolder opened;
    const DWORD size = static_cast<DWORD>(data.size());
    return told(opened.Open(win.c_str()) && WinWriteFileIn(opened, "m.dat", data.data(), size));
  });
  calls.emplace_back("a write through a handle", [&] {
    const HANDLE h = Open(win + "\\old.dat", GENERIC_WRITE, 0, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    SetFilePointer(h, 0, nullptr, FILE_END);
    const DWORD error = told(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), nullptr, nullptr));
    CloseHandle(h);
    return error;
  });
  calls.emplace_back("a copy onto it", [&] {
    return told(CopyFileA(dir.Win("copied.dat").c_str(), (win + "\\m.dat").c_str(), TRUE));
  });
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    EXPECT_EQ(call(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(SettledNamesIn(linux), (std::vector<std::string>{"fill.bin", "old.dat", "sub"}));
    EXPECT_EQ(SettledNamesIn(linux + "/sub").size(), static_cast<size_t>(made));
  }
  EXPECT_EQ(Bytes(linux + "/old.dat"), "old");
  EXPECT_EQ(SystemErrorText(ERROR_DISK_FULL), SystemErrorText(WinErrorFromErrno(ENOSPC)));
  std::filesystem::remove(linux + "/fill.bin");
  for (const auto& [what, call] : WritingCalls(linux, win, "L\xC3\xA1p.dat", data)) {
    SCOPED_TRACE(std::string("room left, a name refused: ") + what);
    EXPECT_EQ(call(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(SettledNamesIn(linux), (std::vector<std::string>{"old.dat", "sub"}));
  }
}

// A folder no one may write in (immutable: EPERM for every user, root too) on a disk with room:
// a write or a making there is told refused, never full.
TEST(WinFile, AFolderNoOneMayWriteInIsARefusalWhereThereIsRoom) {
  TempDir dir;
  const std::string linux = dir.Linux("shut");
  std::filesystem::create_directories(linux);
  const struct Shut {
    int fd;
    int flags = 0;
    bool set = false;
    explicit Shut(const std::string& folder) : fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
      if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return;
      flags |= FS_IMMUTABLE_FL;
      set = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~Shut() {
      flags &= ~FS_IMMUTABLE_FL;
      if (set) ioctl(fd, FS_IOC_SETFLAGS, &flags);
      if (fd >= 0) close(fd);
    }
  } shut(linux);
  if (!shut.set) GTEST_SKIP() << "no immutable folder here (root, on a file system that keeps the flag)";
  const int fd = open((linux + "/m.dat").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  EXPECT_EQ(fd < 0 ? errno : 0, EPERM) << "the system's answer there";
  if (fd >= 0) close(fd);
  for (const auto& [what, call] : WritingCalls(linux, dir.Win("shut"), "m.dat", std::string(1 << 16, 'm'))) {
    SCOPED_TRACE(what);
    EXPECT_EQ(call(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_TRUE(SettledNamesIn(linux).empty());
}

// A FAT medium whose driver died, a folder of it held open: every call on it is told not ready,
// never an empty folder, a missing file or "Hibás függvény.".
TEST(WinFolder, AMediumWhoseDriverDiedIsNotReady) {
  TempDir dir;
  FatMedium fat(dir.Linux("fat.img"), dir.Linux("fat"));
  if (!fat.skip.empty()) GTEST_SKIP() << "No FAT medium: " << fat.skip;
  const std::string medium = dir.Win("fat");
  WinFolder opened;
  ASSERT_TRUE(opened.Open(medium.c_str()));
  ASSERT_TRUE(WinWriteFileIn(opened, "m.dat", "message", 7));
  ASSERT_TRUE(fat.KillDriver());
  WIN32_FIND_DATAA data;
  std::string read;
  const struct {
    const char* what;
    std::function<bool()> call;
  } calls[] = {
      {"a listing", [&] { return WinFindFirstFileIn(opened, "*.dat", &data) != INVALID_HANDLE_VALUE; }},
      {"a listing by its descriptor", [&] { return WinFindFirstFileIn(opened.Descriptor(), "*.dat", &data) != INVALID_HANDLE_VALUE; }},
      {"a read", [&] { return WinReadFileIn(opened, "m.dat", &read, 100) != FALSE; }},
      {"a write", [&] { return WinWriteFileIn(opened, "n.dat", "message", 7) != FALSE; }},
      {"a deletion", [&] { return WinDeleteFileInIf(opened, "m.dat", true, [](const std::string&) { return true; }) != FALSE; }},
      {"an open of its file", [&] { return Open(medium + "\\m.dat", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) != INVALID_HANDLE_VALUE; }},
      {"an open of the folder", [&] { WinFolder again; return again.Open(medium.c_str()) != FALSE; }},
  };
  for (const auto& c : calls) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY)) << c.what;
  }
}

}  // namespace

// A host started with its standard streams closed: the files it opens, makes and copies take
// none of descriptors 0-2 while they are open, so what it writes to standard output or error
// lands in none of them.
TEST(WinFile, AHostWithItsStandardStreamsClosedWritesIntoNoFileItOpened) {
  TempDir dir;
  const std::string told = "the host's own output\n";
  { std::ofstream(dir.Linux("source.txt")) << "copied"; }
  const std::string report = ectest::InForkedChild([&] {
    for (int stream = 0; stream <= 2; ++stream) close(stream);
    const HANDLE made = Open(dir.Win("made.txt"), GENERIC_WRITE, 0, CREATE_NEW);
    const HANDLE read = Open(dir.Win("source.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    const BOOL copied = CopyFileA(dir.Win("source.txt").c_str(), dir.Win("copy.txt").c_str(), TRUE);
    for (int stream = 0; stream <= 2; ++stream) (void)!write(stream, told.data(), told.size());
    DWORD n = 0;
    const BOOL written = WriteFile(made, "made", 4, &n, nullptr);
    CloseHandle(made);
    CloseHandle(read);
    return made != INVALID_HANDLE_VALUE && read != INVALID_HANDLE_VALUE && copied && written ? std::string()
                                                                                              : "a call failed";
  });
  EXPECT_EQ(report, "");
  const auto bytes = [&](const char* name) {
    std::ifstream in(dir.Linux(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes("made.txt"), "made");
  EXPECT_EQ(bytes("source.txt"), "copied");
  EXPECT_EQ(bytes("copy.txt"), "copied");
}
