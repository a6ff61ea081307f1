#include "vod/AsideRecords.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "edi/EdiFolders.h"
#include "platform/win/WinFile.h"
#include "testsupport/EndedWriter.h"
#include "testsupport/TempDir.h"

namespace {

// A record's file as a process of that mark wrote it.
std::string RecordText(const std::string& medium, const std::string& aside, const std::string& bytes,
                       const std::string& by) {
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, vodfolders::BytesHash(bytes));
  return "medium=" + medium + "\nside=" + aside + "\nname=k.dat\nsize=" + std::to_string(bytes.size()) +
         "\nhash=" + hash + "\nby=" + by + "\n";
}

// A record is the station's to act on only while no other process here may still be between it
// and its move: its own, an ended process's, another machine's; a file that is no record, and a
// record of another medium, is none of the medium's. Only its own and an ended process's are
// settled: a file no longer aside under them is gone for good.
TEST(AsideRecords, AMediumsRecordsAreThoseNoProcessHereStillWorksOn) {
  TempDir dir;
  const std::string medium = dir.Win("floppy");
  // Another process of this machine at work, held until the test has looked.
  int marked[2], hold[2];
  ASSERT_EQ(pipe(marked), 0);
  ASSERT_EQ(pipe(hold), 0);
  const pid_t child = fork();
  if (child == 0) {
    const std::string mark = WinProcessMark();
    char c = 0;
    if (write(marked[1], mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()) || read(hold[0], &c, 1) < 0) _exit(3);
    _exit(0);
  }
  ASSERT_GT(child, 0);
  close(marked[1]);
  char running[128] = {};
  ASSERT_GT(read(marked[0], running, sizeof running - 1), 0);
  close(marked[0]);
  const std::string own = WinProcessMark();
  const struct {
    const char* what;
    std::string text;
    bool listed, settled;
  } rows[] = {
      {"its own", RecordText(medium, "~ECDL000.DEL", "a", own), true, true},
      {"an ended process's", RecordText(medium, "~ECDL001.DEL", "b", EndedProcessMark()), true, true},
      {"another machine's", RecordText(medium, "~ECDL002.DEL", "c", OtherSystemsName(own, "")), true, false},
      {"another process's still at work", RecordText(medium, "~ECDL003.DEL", "d", running), false, false},
      {"nobody's mark", RecordText(medium, "~ECDL004.DEL", "e", "x" + own), false, false},
      {"another medium's", RecordText(dir.Win("other"), "~ECDL005.DEL", "f", own), false, false},
      {"no name aside", RecordText(medium, "k.dat", "g", own), false, false},
      {"cut short", RecordText(medium, "~ECDL006.DEL", "h", own).substr(0, 40), false, false},
      {"a line more", RecordText(medium, "~ECDL007.DEL", "i", own) + "x=y\n", false, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) dir.Write("in/Felretett/" + std::to_string(i) + ".rec", rows[i].text);
  vodaside::Records records(dir.Win("in"));
  const std::vector<vodaside::Record> listed = records.Of(medium);
  const char c = 'g';
  EXPECT_EQ(write(hold[1], &c, 1), 1);
  close(hold[1]);
  close(hold[0]);
  int status = 0;
  waitpid(child, &status, 0);
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    const vodaside::Record* found = nullptr;
    for (const vodaside::Record& record : listed)
      if (record.file == std::to_string(i) + ".rec") found = &record;
    ASSERT_EQ(found != nullptr, rows[i].listed);
    if (!found) continue;
    EXPECT_EQ(found->Settled(), rows[i].settled);
    EXPECT_EQ(found->name, "k.dat");
    const std::string bytes(1, static_cast<char>('a' + i));
    EXPECT_TRUE(found->Holds(bytes));
    EXPECT_FALSE(found->Holds(bytes + bytes));
    EXPECT_FALSE(found->Holds("z"));
  }
}

// A record noted is listed as it was noted and goes when dropped; the same move noted again is the
// same record. One that cannot be written (a field with a line end) is refused.
TEST(AsideRecords, ANoteIsListedUntilDropped) {
  TempDir dir;
  const std::string medium = dir.Win("floppy");
  vodaside::Records records(dir.Win("in"));
  vodaside::Record noted, again, refused;
  ASSERT_TRUE(records.Note(medium, "~ECDL000.DEL", "k.dat", "message", &noted));
  ASSERT_TRUE(records.Note(medium, "~ECDL000.DEL", "k.dat", "message", &again));
  EXPECT_EQ(again.file, noted.file);
  EXPECT_FALSE(records.Note(medium, "~ECDL001.DEL", "k\n.dat", "message", &refused));
  EXPECT_EQ(refused.file, "");
  const std::vector<vodaside::Record> listed = records.Of(medium);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].aside, "~ECDL000.DEL");
  EXPECT_EQ(listed[0].name, "k.dat");
  EXPECT_TRUE(listed[0].Holds("message"));
  EXPECT_TRUE(listed[0].Settled());
  EXPECT_TRUE(records.Of(dir.Win("other")).empty());
  records.Drop(listed[0]);
  EXPECT_TRUE(records.Of(medium).empty());
  EXPECT_TRUE(dir.FileNames("in/Felretett").empty());
}

}  // namespace
