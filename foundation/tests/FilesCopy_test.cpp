/*
 * Runs the copying, moving, deleting and measuring functions of Files on real files in a temporary
 * folder. The functions get Windows paths from dir.Win, while the checks look at the same files
 * through their Linux names. Failures that a real disk would not give on demand come from a fault
 * hook, which sees the name and path of a call and returns an error code, or 0 to let the call go
 * on. The hook stays set until it is cleared, so the order of setting and clearing it matters
 * within a test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/Files.h"
#include "testsupport/EndedWriter.h"
#include "testsupport/TempDir.h"

namespace {

// Three files of one byte each, one of them in a subfolder, and an empty target folder. The size
// checks count on this: 3 bytes with subfolders, 2 without.
struct CopyFixture : ::testing::Test {
  CopyFixture() {
    dir.Write("src/a.txt", "A");
    dir.Write("src/b.txt", "B");
    dir.Write("src/x/y.txt", "Y");
    std::filesystem::create_directories(dir.Linux("dst"));
  }
  // Hooks set by the tests capture the fixture or its locals, so none may outlive it. Clearing
  // here also covers a test that stops early at an ASSERT.
  ~CopyFixture() override { WinSetFaultHook(nullptr); }
  std::string Src() const { return dir.Win("src"); }
  std::string Dst() const { return dir.Win("dst"); }
  TempDir dir;
};

TEST_F(CopyFixture, DeleteFile) {
  // A file that is not there counts as deleted, even with the last flag asking for an exception.
  // The middle flag lets a read-only file go.
  EXPECT_TRUE(Files::DeleteFile(dir.Win("none"), false, true));
  dir.MakeReadOnly("src/a.txt");
  EXPECT_FALSE(Files::DeleteFile(dir.Win("src\\a.txt"), false, false));
  EXPECT_THROW(Files::DeleteFile(dir.Win("src\\a.txt"), false, true), QorFileExcept);
  EXPECT_TRUE(Files::DeleteFile(dir.Win("src\\a.txt"), true, true));
  EXPECT_FALSE(dir.Exists("src/a.txt"));
}

TEST_F(CopyFixture, CopyModes) {
  // A mask that matches nothing gives false, not an exception.
  EXPECT_FALSE(Files::CopyFiles(Src(), Dst(), "*.none", "", 0, false));
  dir.Write("dst/a.txt", "old");
  try {
    // The mode decides about a target that exists: 0 refuses with 704, 1 keeps it, 2 replaces it
    // unless it is read-only, 3 replaces it even then.
    Files::CopyFiles(Src(), Dst(), "*.txt", "", 0, false);
    ADD_FAILURE();
  } catch (const QorFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 704);
    EXPECT_EQ(e.GetArgs().at(0), dir.Win("dst\\a.txt"));
  }
  // The conflict at a.txt ends the whole run, so b.txt is not copied either.
  EXPECT_FALSE(dir.Exists("dst/b.txt"));
  EXPECT_TRUE(Files::CopyFiles(Src(), Dst(), "*.txt", "", 1, false));
  EXPECT_EQ(dir.Read("dst/a.txt"), "old");
  EXPECT_EQ(dir.Read("dst/b.txt"), "B");
  dir.MakeReadOnly("dst/a.txt");
  EXPECT_TRUE(Files::CopyFiles(Src(), Dst(), "*.txt", "", 2, false));
  EXPECT_EQ(dir.Read("dst/a.txt"), "old");  // read-only target kept
  EXPECT_TRUE(Files::CopyFiles(Src(), Dst(), "*.txt", "", 3, false));
  EXPECT_EQ(dir.Read("dst/a.txt"), "A");
  // The extension given replaces that of the source, so the target is a.bak. That name is free,
  // and mode 0 passes although dst already holds a.txt.
  EXPECT_TRUE(Files::CopyFiles(Src(), Dst(), "a.txt", "bak", 0, false));
  EXPECT_EQ(dir.Read("dst/a.bak"), "A");
}

TEST_F(CopyFixture, RecursiveCopyAndMissingTarget) {
  EXPECT_TRUE(Files::CopyFiles(Src(), Dst(), "*.txt", "", 0, true));
  // Subfolders are made below the target as needed, but the target folder itself must exist, or
  // 707 is thrown.
  EXPECT_EQ(dir.Read("dst/x/y.txt"), "Y");
  EXPECT_EQ(dir.Read("dst/a.txt"), "A");
  try {
    Files::CopyFiles(Src(), dir.Win("nodst"), "*.txt", "", 0, true);
    ADD_FAILURE();
  } catch (const QorFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 707);
  }
}

TEST_F(CopyFixture, FailureOfAnyFileIsReported) {
  WinSetFaultHook([this](const std::string& call, const std::string& path) -> DWORD {
    // CopyFileA is seen under its source path, so this one file fails and the others are copied.
    return call == "CopyFileA" && path == dir.Win("src\\a.txt") ? static_cast<DWORD>(ERROR_DISK_FULL) : 0u;
  });
  // A failed copy shows in the result only: no exception is thrown and the loop goes on to b.txt.
  EXPECT_FALSE(Files::CopyFiles(Src(), Dst(), "*.txt", "", 0, false));
  EXPECT_TRUE(dir.Exists("dst/b.txt"));  // the other files still go
  EXPECT_FALSE(dir.Exists("dst/a.txt"));
}

TEST_F(CopyFixture, MoveKeepsTheSourceWhenTheMoveFails) {
  WinSetFaultHook([this](const std::string& call, const std::string& path) -> DWORD {
    return call == "MoveFileExA" && path == dir.Win("src\\a.txt") ? static_cast<DWORD>(ERROR_DISK_FULL) : 0u;
  });
  EXPECT_FALSE(Files::MoveFiles(Src(), Dst(), "*.txt", "", 0, false));
  // The source may go only once its own move has succeeded. b.txt, which did move, is gone from
  // src.
  EXPECT_EQ(dir.Read("src/a.txt"), "A");
  EXPECT_FALSE(dir.Exists("src/b.txt"));
  EXPECT_EQ(dir.Read("dst/b.txt"), "B");
  // With the hook gone, the refusal below can come only from the read-only target.
  WinSetFaultHook(nullptr);
  dir.Write("dst/a.txt", "old");
  dir.MakeReadOnly("dst/a.txt");
  // Mode 2 differs here from copying: a read-only target is not quietly kept but stops the move.
  EXPECT_THROW(Files::MoveFiles(Src(), Dst(), "*.txt", "", 2, false), QorFileExcept);  // 708
  EXPECT_TRUE(Files::MoveFiles(Src(), Dst(), "*.txt", "", 3, false));
  EXPECT_EQ(dir.Read("dst/a.txt"), "A");
}

// A move into a folder below a base: the folder is made as one of its own; a link there is named
// (711) and nothing moves through it, even one swapped in after the check.
TEST_F(CopyFixture, AMoveBelowABaseNeverGoesThroughALink) {
  // The folder the link points at. It must still be empty after each refused move.
  TempDir outside;
  const std::string src = dir.Win("src\\a.txt"), dst = dir.Win("src\\Feldolgozott\\a.txt");
  ASSERT_EQ(symlink(outside.Linux().c_str(), dir.Linux("src/Feldolgozott").c_str()), 0);
  try {
    Files::MoveFile(src, dst, Src(), 3, true);
    ADD_FAILURE() << "not refused";
  } catch (const QorFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 711);
    EXPECT_EQ(e.GetArgs().at(0), dir.Win("src\\Feldolgozott"));
  }
  // The same refusal without the exception flag is a plain false.
  EXPECT_FALSE(Files::MoveFile(src, dst, Src(), 3, false));
  // This removes the link itself, not the folder behind it, so the next move has to make the
  // folder anew.
  std::filesystem::remove(dir.Linux("src/Feldolgozott"));
  // The link comes after the folder was checked, just before the move.
  WinSetFaultHook([&](const std::string& call, const std::string&) -> DWORD {
    // The swap waits until the move has made a real folder. Since is_directory follows links, the
    // second condition is needed to keep the hook from swapping again once its own link stands
    // there.
    if (call == "MoveFileA" && std::filesystem::is_directory(dir.Linux("src/Feldolgozott")) &&
        !std::filesystem::is_symlink(dir.Linux("src/Feldolgozott"))) {
      // The folder can be removed in one call because it is still empty just before the move.
      std::filesystem::remove(dir.Linux("src/Feldolgozott"));
      std::filesystem::create_directory_symlink(outside.Linux(), dir.Linux("src/Feldolgozott"));
    }
    return 0u;
  });
  // A link found this late gives false even with the exception flag set, unlike the 711 of the
  // earlier check.
  EXPECT_FALSE(Files::MoveFile(src, dst, Src(), 3, true));
  EXPECT_EQ(dir.Read("src/a.txt"), "A");
  EXPECT_TRUE(std::filesystem::is_empty(outside.Linux()));
  // The hook must go before the retry, or it would swap the new folder as well.
  WinSetFaultHook(nullptr);
  std::filesystem::remove(dir.Linux("src/Feldolgozott"));
  EXPECT_TRUE(Files::MoveFile(src, dst, Src(), 3, true));
  EXPECT_EQ(dir.Read("src/Feldolgozott/a.txt"), "A");
}

TEST_F(CopyFixture, MoveFileReplacesInOneStep) {
  dir.Write("dst/t.txt", "old");
  // The refusal of mode 0 comes back as false here because the last flag is false.
  EXPECT_FALSE(Files::MoveFile(dir.Win("src\\a.txt"), dir.Win("dst\\t.txt"), 0, false));
  EXPECT_TRUE(Files::MoveFile(dir.Win("src\\a.txt"), dir.Win("dst\\t.txt"), 2, false));
  EXPECT_EQ(dir.Read("dst/t.txt"), "A");
  dir.MakeReadOnly("dst/t.txt");
  EXPECT_FALSE(Files::MoveFile(dir.Win("src\\b.txt"), dir.Win("dst\\t.txt"), 2, false));
  EXPECT_TRUE(Files::MoveFile(dir.Win("src\\b.txt"), dir.Win("dst\\t.txt"), 3, false));
  EXPECT_EQ(dir.Read("dst/t.txt"), "B");
  // A missing source throws even though the last flag is false.
  EXPECT_THROW(Files::MoveFile(dir.Win("src\\none"), dir.Win("dst\\t.txt"), 3, false), QorFileExcept);  // 705
}

TEST_F(CopyFixture, DeleteFilesAndRemoveFolder) {
  dir.Write("src/c.txt", "C");
  dir.MakeReadOnly("src/c.txt");
  EXPECT_THROW(Files::DeleteFiles(Src(), "*.*", false, false), QorFileExcept);  // 708 at c.txt
  // a.txt was deleted before c.txt stopped the run: what is already deleted is not brought back.
  EXPECT_FALSE(dir.Exists("src/a.txt"));
  EXPECT_TRUE(dir.Exists("src/c.txt"));
  EXPECT_TRUE(Files::DeleteFiles(Src(), "*.*", true, false));
  EXPECT_TRUE(dir.Exists("src/x/y.txt"));
  // The subfolder x still holds y.txt, so a removal that may not empty the folder fails. The last
  // flag chooses between false and an exception.
  EXPECT_FALSE(Files::RemoveFolder(Src(), false, false, false));
  EXPECT_THROW(Files::RemoveFolder(Src(), false, false, true), QorFileExcept);
  // A trailing backslash on the folder name is accepted.
  EXPECT_TRUE(Files::RemoveFolder(Src() + "\\", true, false, true));
  EXPECT_FALSE(dir.Exists("src"));
  EXPECT_THROW(Files::DeleteFiles(Src(), "*.*", false, false), QorFileExcept);  // 705
}

// A link to a folder outside is an entry of its own: a recursive listing never searches through
// it, a recursive deletion removes the link and nothing it points at, and a folder removal at
// the link fails, never emptying what it points at.
TEST_F(CopyFixture, RecursiveWorkNeverGoesThroughALinkToAFolder) {
  TempDir outside;
  outside.Write("kint/k.txt", "K");
  ASSERT_EQ(symlink(outside.Linux("kint").c_str(), dir.Linux("src/x/link").c_str()), 0);
  FileNameList names;
  EXPECT_TRUE(Files::ListFileNames(Src(), "*.txt", &names, true));
  // k.txt, reachable only through the link, must not be listed although it matches the mask.
  EXPECT_EQ(names, (FileNameList{dir.Win("src\\a.txt"), dir.Win("src\\b.txt"), dir.Win("src\\x\\y.txt")}));
  // Aimed straight at the link the removal fails, while below, met on the way through src, the
  // link is removed as an entry.
  EXPECT_FALSE(Files::RemoveFolder(dir.Win("src\\x\\link"), true, true, false));
  EXPECT_EQ(outside.Read("kint/k.txt"), "K");
  EXPECT_TRUE(Files::RemoveFolder(Src(), true, true, true));
  EXPECT_FALSE(dir.Exists("src"));
  EXPECT_EQ(outside.Read("kint/k.txt"), "K");
}

TEST_F(CopyFixture, TargetsSpaceAndSizes) {
  FileNameList none;
  // With true the question is whether all targets exist, with false whether one does. An empty
  // list therefore gives true and then false.
  EXPECT_TRUE(Files::TargetsExist(none, Dst(), "", true, nullptr));
  EXPECT_FALSE(Files::TargetsExist(none, Dst(), "", false, nullptr));
  dir.Write("dst/a.txt", "");
  std::string name;
  // b.txt has no target yet, so the name handed back is that of a.txt, the one that exists.
  EXPECT_TRUE(Files::TargetsExist(FileNameList{dir.Win("src\\b.txt"), dir.Win("src\\a.txt")}, Dst(), "", false, &name));
  EXPECT_EQ(name, dir.Win("dst\\a.txt"));
  EXPECT_FALSE(Files::TargetsExist(FileNameList{dir.Win("src\\b.txt")}, Dst(), "", true, nullptr));
  // The probe is a file of the test's own; what an interrupted test left goes: plain files of
  // the probe's names whose writer ended only. A probe still being tested with, a name the
  // module does not make and a link of an ended writer's name are neither removed nor written
  // through.
  const auto bare = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  // Two calls with the same arguments must give two different names, one for a plain file and one
  // for the link.
  const std::string ended = bare(EndedWritersName(dir.Linux("dst/qorWTest"), ".tmp"));
  const std::string endedLink = bare(EndedWritersName(dir.Linux("dst/qorWTest"), ".tmp"));
  // The file is held as long as this object lives, so it has to stay in scope past WriteTest.
  const HeldFile held(dir.Linux("dst/qorWTest"), ".tmp", "");
  const std::string running = held.Name();
  // The name belongs to a running process, but nobody holds the file, so it counts as left over
  // and is removed.
  const std::string unheld = bare(WinUniqueName(dir.Linux("dst/qorWTest"), ".tmp"));  // of this process, held by none
  dir.Write("dst/qorWTest.tmp", "");
  dir.Write("dst/qorWTest.~1-1-0.tmp", "");
  dir.Write("dst/" + ended, "");
  dir.Write("dst/" + unheld, "");
  dir.Write("kint.txt", "kint");
  ASSERT_EQ(symlink(dir.Linux("kint.txt").c_str(), dir.Linux("dst/" + endedLink).c_str()), 0);
  EXPECT_TRUE(Files::WriteTest(Dst()));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.Linux("dst"))) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // The names in ended and unheld are missing here because those files must go, and so must the
  // probe WriteTest made itself. Both lists are sorted because a directory is read in no fixed
  // order.
  std::vector<std::string> kept{"a.txt", "qorWTest.tmp", "qorWTest.~1-1-0.tmp", running, endedLink};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_EQ(dir.Read("kint.txt"), "kint");
  std::filesystem::remove(dir.Linux("dst/" + endedLink));
  EXPECT_FALSE(Files::WriteTest(dir.Win("nodst")));
  EXPECT_EQ(Files::GetFolderSize(Src(), true).Value(), 3u);
  EXPECT_EQ(Files::GetFolderSize(Src(), false).Value(), 2u);
  EXPECT_GT(Files::GetFreeSpace(Dst()).Value(), 0u);
  // Starting from 1 shows that a folder that cannot be measured sets the total to 0. The values
  // not wanted may be null.
  uint64_t total = 1;
  Files::GetDiskSpace(dir.Win("nodst"), nullptr, &total, nullptr);
  EXPECT_EQ(total, 0u);
}

TEST(FilesSize, AsString) {
  // The arguments are the low and the high 32 bits of the size. Kb are cut down, so 1536 bytes are
  // 1 Kb, and a high word of 1 is 4 Gb.
  EXPECT_EQ(Files::AsString(qoULonglong(1536, 0)), "1 Kb");
  EXPECT_EQ(Files::AsString(qoULonglong(1023, 0)), "0 Kb");
  EXPECT_EQ(Files::AsString(qoULonglong(5 * 1024 + 0xC0000000u, 0)), "3 Gb + 5 Kb");
  EXPECT_EQ(Files::AsString(qoULonglong(0, 1)), "4 Gb + 0 Kb");
  // 0x40000000 in the high word is 2^62 bytes, or 2^32 Gb, a count that no longer fits 32 bits.
  EXPECT_THROW(Files::AsString(qoULonglong(0, 0x40000000u)), QorExceptBaseArg);
}

// A size needed is shown rounded up to whole Kb, a size free cut down.
TEST(FilesSize, AsStringRoundsANeedUp) {
  // One byte short of 1 Gb shows the carry: rounded up, 1048576 Kb turns into "1 Gb + 0 Kb", while
  // cut down it stays 1048575 Kb.
  const struct {
    uint64_t bytes;
    const char* needed;
    const char* free;
  } cases[] = {{0, "0 Kb", "0 Kb"},
               {1, "1 Kb", "0 Kb"},
               {73, "1 Kb", "0 Kb"},
               {1023, "1 Kb", "0 Kb"},
               {1024, "1 Kb", "1 Kb"},
               {1025, "2 Kb", "1 Kb"},
               {2047, "2 Kb", "1 Kb"},
               {(1ULL << 30) - 1, "1 Gb + 0 Kb", "1048575 Kb"},
               {1ULL << 30, "1 Gb + 0 Kb", "1 Gb + 0 Kb"},
               {(1ULL << 30) + 1, "1 Gb + 1 Kb", "1 Gb + 0 Kb"}};
  for (const auto& c : cases) {
    const qoULonglong size(static_cast<uint32_t>(c.bytes), static_cast<uint32_t>(c.bytes >> 32));
    EXPECT_EQ(Files::AsString(size, true), c.needed) << c.bytes;
    EXPECT_EQ(Files::AsString(size), c.free) << c.bytes;
  }
}

// The full-medium box: a 73-byte message needs 1 Kb, never "0 Kb".
TEST_F(CopyFixture, TheFullMediumBoxShowsTheNeedRoundedUp) {
  dir.Write("src/uzenet.txt", std::string(73, 'x'));
  // With the space query failing, the free space counts as 0, so even 73 bytes do not fit.
  WinSetFaultHook([](const std::string& call, const std::string&) -> DWORD {
    return call == "GetDiskFreeSpaceExA" ? static_cast<DWORD>(ERROR_WRITE_FAULT) : 0u;  // no space seen
  });
  try {
    Files::MoveFile(dir.Win("src\\uzenet.txt"), dir.Win("dst\\uzenet.txt"), 0, true);
    ADD_FAILURE() << "not refused";
  } catch (const QorFileExcept& e) {
    EXPECT_EQ(e.GetCode(), 706);
    // Argument 1 is the size needed, rounded up, and argument 2 the free space, cut down.
    EXPECT_EQ(e.GetArgs().at(1), "1 Kb");
    EXPECT_EQ(e.GetArgs().at(2), "0 Kb");
  }
  EXPECT_TRUE(dir.Exists("src/uzenet.txt"));
}

}  // namespace
