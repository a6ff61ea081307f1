/*
 * Tests the folder helpers against real temporary folders, whose files are reached both by Windows
 * paths (dir.Win) and by Linux ones (dir.Linux). The name rules and the shown form are checked as
 * tables of input and expected text. Writing is checked by making one Windows call fail at a time
 * through a process-wide hook, which has to be cleared again after each step. Reading and listing
 * are checked with a link, a folder and a badly named file beside a plain one.
 */
#include "platform/edi/EdiFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win/WinFile.h"
#include "testsupport/TempDir.h"

namespace {

// Compared whole with what NameFault returns, so a change of wording there has to be made here
// too.
const std::string kPath = "a neve elérési utat vagy nem megengedett jelet tartalmaz";
const std::string kControl = "a neve vezérlőkaraktert tartalmaz";
const std::string kLong = "a neve túl hosszú ebben a könyvtárban";

// Each rule of a plain name, row by row: a name of 253 characters just fits beside "C:\in".
TEST(EdiFolders, ANameIsJoinedToAFolderOnlyWhenItIsAPlainName) {
  // The length rows count folder, separator and name against MAX_PATH (260): "C:\in" is 5, so 5 +
  // 1 + 253 = 259 fits and 5 + 1 + 254 = 260 is refused.
  const struct {
    std::string name;
    std::string fault;
  } cases[] = {
      {"QORNAK_000001.dat", ""},
      {"ékezetes név.dat", ""},
      {"", "a neve üres"},
      {".", "a neve üres"},
      {"..", kPath},
      {"..\\..\\x.dat", kPath},
      {"a..dat", kPath},
      {"zz\\0.dat", kPath},
      {"a/b.dat", kPath},
      {"C:x.dat", kPath},
      {"*.dat", kPath},
      {"a?.dat", kPath},
      {"a\"b.dat", kPath},
      {"a<b.dat", kPath},
      {"a>b.dat", kPath},
      {"a|b.dat", kPath},
      {std::string("a\x01.dat"), kControl},
      {std::string("a\x1F.dat"), kControl},
      {std::string("a\x7F.dat"), kControl},
      {std::string("a\r\n.dat"), kControl},
      {std::string(249, 'n') + ".dat", ""},
      {std::string(250, 'n') + ".dat", kLong},
  };
  for (const auto& c : cases) {
    // Shown through ShownName so that a failing row with control bytes stays readable in the
    // test's output.
    SCOPED_TRACE(vodfolders::ShownName(c.name));
    EXPECT_EQ(vodfolders::NameFault(c.name, {"C:\\in"}), c.fault);
  }
  // Every folder the name is joined to counts.
  EXPECT_EQ(vodfolders::NameFault(std::string(249, 'n') + ".dat", {"C:\\in", "C:\\in\\Hibas"}), kLong);
  // The longer folder decides: "C:\in\Hibas" is 11 characters, and 11 + 1 + 247 = 259 just fits.
  EXPECT_EQ(vodfolders::NameFault(std::string(243, 'n') + ".dat", {"C:\\in", "C:\\in\\Hibas"}), "");
}

// The bound counts bytes of the name, not of the shown text: exactly 100 get no ending, 255 keep
// the first 100 and tell the full size. The bytes shown as codes have no character in code page
// 1250, whereas 0xE1 has one and stays.
TEST(EdiFolders, AShownNameIsReadableAndBounded) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"zz\\0.dat", "zz\\0.dat"},
      {std::string("a\x01\x7F.dat"), "a[0x01][0x7F].dat"},
      {std::string("\x81\x83\x88\x90\x98\xE1.dat"), "[0x81][0x83][0x88][0x90][0x98]\xE1.dat"},
      {std::string(100, 'n'), std::string(100, 'n')},
      {std::string(255, 'n'), std::string(100, 'n') + "... (255 bájt)"},
  };
  for (const auto& c : cases) EXPECT_EQ(vodfolders::ShownName(c.name), c.shown);
}

// A failed write leaves neither its temporary file nor a changed file of the name, at each
// step it can fail; once the failure has passed the same write works.
TEST(EdiFolders, AFailedWriteLeavesNothingHalf) {
  TempDir dir;
  dir.Write("QORECE_000003.dat", "régi");
  const std::string bytes = "új";
  // The calls in the order WriteWholeFile reaches them: opening the temporary file, writing,
  // flushing, and the move to the final name.
  for (const char* step : {"CreateFileA", "WriteFile", "FlushFileBuffers", "MoveFileExA"}) {
    SCOPED_TRACE(step);
    WinSetFaultHook([step](const std::string& call, const std::string&) -> DWORD {
      return call == step ? DWORD{ERROR_DISK_FULL} : 0;
    });
    const vodfolders::WriteResult result = vodfolders::WriteWholeFile(dir.Win("QORECE_000003.dat"), bytes.data(), bytes.size());
    // Cleared before the next write, otherwise the last step's failure would also hit the write
    // after the loop.
    WinSetFaultHook(nullptr);
    EXPECT_EQ(result, std::string(step) == "CreateFileA" ? vodfolders::WriteResult::NotCreated
                                                          : vodfolders::WriteResult::NotWritten);
    // The one name left proves that "QORECE_000003.dat.tmp" was removed.
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"QORECE_000003.dat"});
    EXPECT_EQ(dir.Read("QORECE_000003.dat"), "régi");
  }
  EXPECT_EQ(vodfolders::WriteWholeFile(dir.Win("QORECE_000003.dat"), bytes.data(), bytes.size()), vodfolders::WriteResult::Written);
  EXPECT_EQ(dir.Read("QORECE_000003.dat"), bytes);
}

TEST(EdiFolders, APlainFileIsReadWithinItsBoundAndALinkNever) {
  TempDir dir, outside;
  dir.Write("a.dat", "12345");
  outside.Write("kint.dat", "kint");
  // The target holds only 4 bytes, well within the limit of 100 used below, so the refusal of the
  // link cannot come from its size.
  ASSERT_EQ(symlink(outside.Linux("kint.dat").c_str(), dir.Linux("link.dat").c_str()), 0);
  std::string bytes;
  EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win("a.dat"), 5, &bytes), vodfolders::ReadResult::Read);
  EXPECT_EQ(bytes, "12345");
  // One byte over the limit: 5 > 4 gives TooLong, and the text of the read before is cleared
  // rather than left standing.
  EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win("a.dat"), 4, &bytes), vodfolders::ReadResult::TooLong);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win("link.dat"), 100, &bytes), vodfolders::ReadResult::Failed);
  EXPECT_EQ(vodfolders::ReadPlainFile(dir.Win("nincs.dat"), 100, &bytes), vodfolders::ReadResult::Failed);
  // The listing tells the link and a folder apart from the file and never joins a bad name.
  std::filesystem::create_directories(dir.Linux("mappa.dat"));
  dir.Write(std::string("b\x01.dat"), "x");
  std::vector<std::string> listed;
  for (const vodfolders::Entry& e : vodfolders::ListEntries(dir.Win(), "*.dat")) listed.push_back(e.name + ": " + e.fault);
  // ListEntries does not sort, so the order expected here is the one the folder search gives.
  // Refused entries stay in the list with their reason; only TakenNames drops them.
  EXPECT_EQ(listed, (std::vector<std::string>{"a.dat: ", std::string("b\x01.dat: ") + kControl,
                                              "link.dat: nem közönséges fájl, hanem hivatkozás",
                                              "mappa.dat: nem közönséges fájl"}));
}

}  // namespace
