#include "platform/qordb/QdbJournal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/qordb/QdbUpdate.h"
#include "testsupport/StandingEntries.h"

namespace {

class QdbJournalTest : public ::testing::Test {
 protected:
  std::string folder = (std::filesystem::temp_directory_path() /
                        ("qdbjournal_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                         "_" + std::to_string(getpid())))
                           .string();
  void SetUp() override {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // The number and entries read back, or "unreadable".
  static std::string Read(const std::string& path) {
    int64_t txn = 0;
    std::vector<qordb::JournalEntry> entries;
    if (!qordb::ReadJournal(path, &txn, &entries)) return "unreadable";
    std::string out = std::to_string(txn);
    for (const auto& e : entries) out += " " + std::to_string(e.db) + ":" + e.changeset;
    return out;
  }
};

// A journal file an earlier process kept for reuse: what follows the journal is left from
// longer ones; a torn header is refused by the checksum; a cleared one holds none.
TEST_F(QdbJournalTest, AReusedJournalFileReadsBackItsLastJournalOnly) {
  std::string path;
  ASSERT_TRUE(qordb::WriteJournal(folder, 12, {{91, "c"}}, &path));
  {
    std::ofstream(path, std::ios::app) << std::string(5000, 'a');  // left from an earlier commit
  }
  EXPECT_EQ(Read(path), "12 91:c");
  EXPECT_EQ(qordb::ListJournals(folder), std::vector<std::string>{path});
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "QDB2\x20\0\0\0", 8, 0), 8);
  EXPECT_EQ(Read(path), "unreadable");
  ASSERT_EQ(pwrite(fd, "\0\0\0\0", 4, 0), 4);
  close(fd);
  EXPECT_TRUE(qordb::ListJournals(folder).empty());
  EXPECT_EQ(qordb::ListJournals(folder, true), std::vector<std::string>{path});
}

// Removing a journal file leaves one its owner still keeps (it holds a lock on its first
// byte), with its header cleared; one without an owner goes.
TEST_F(QdbJournalTest, RemovingAJournalLeavesOneItsOwnerKeeps) {
  std::string path;
  ASSERT_TRUE(qordb::WriteJournal(folder, 21, {{19, "x"}}, &path));
  const int owner = open(path.c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_len = 1;
  ASSERT_EQ(fcntl(owner, F_OFD_SETLK, &fl), 0);
  qordb::RemoveJournalFile(path);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(qordb::ListJournals(folder).empty()) << "its header is cleared";
  close(owner);
  qordb::RemoveJournalFile(path);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A journal of one commit, checksum at the end of the file, is still read.
TEST_F(QdbJournalTest, JournalsOfOneCommitAreRead) {
  std::string path;
  ASSERT_TRUE(qordb::WriteJournal(folder, 31, {{19, "y"}, {90, "zz"}}, &path));
  EXPECT_EQ(Read(path), "31 19:y 90:zz");
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
  EXPECT_EQ(Read(path), "unreadable");
}

// Entries of another kind at the temporary names files were written through, and at a
// journal's name: the files are written whole beside them, a journal is not read or cleared
// through them, nothing waits on them, and they are left standing.
TEST_F(QdbJournalTest, EntriesOfAnotherKindAtItsNamesAreNeitherFollowedNorWaitedOn) {
  const std::string decoy = folder + ".decoy";
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const struct {
    const char* name;
    std::function<std::string()> step;  // what the server made of it
  } rows[] = {
      {"update.list.tmp",
       [&] { return qordb::WriteUpdateList(folder, {"A.db"}) ? bytes(folder + "/update.list") : "not written"; }},
      {"commit-7.journal.tmp",
       [&] {
         std::string path;
         return qordb::WriteJournal(folder, 7, {{2, "e"}}, &path) ? Read(path) : "not written";
       }},
      {"commit-7.journal",
       [&] {
         const std::string path = folder + "/commit-7.journal";
         const std::string out = std::to_string(qordb::ListJournals(folder).size()) + " " + Read(path);
         qordb::RemoveJournalFile(path);
         return out;
       }},
  };
  const std::map<std::string, std::string> made = {
      {"update.list.tmp", "A.db\n"}, {"commit-7.journal.tmp", "7 2:e"}, {"commit-7.journal", "0 unreadable"}};
  for (const auto& row : rows) {
    for (const standing::Case& c : standing::kCases) {
      SCOPED_TRACE(std::string(row.name) + ", " + c.name);
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      std::string journal;
      ASSERT_TRUE(qordb::WriteJournal(folder, 5, {{1, "d"}}, &journal));  // the decoy reads as a journal
      std::filesystem::rename(journal, decoy);
      const std::string decoyBytes = bytes(decoy), entry = folder + "/" + row.name;
      ASSERT_TRUE(standing::Place(c.kind, entry, decoy));
      std::string got;
      EXPECT_TRUE(standing::EndsInTime([&] { got = row.step(); }, {entry}));
      EXPECT_EQ(got, made.at(row.name));
      EXPECT_EQ(bytes(decoy), decoyBytes);
      EXPECT_FALSE(std::filesystem::exists(standing::Nowhere(decoy)));
      EXPECT_TRUE(standing::StillStands(c.kind, entry));
    }
  }
  std::filesystem::remove(decoy);
}

// A temporary of the update list that an ended process left goes when the update is finished;
// one of a living process, or one of another kind, stays.
TEST_F(QdbJournalTest, TemporariesOfTheUpdateListGoWithTheirProcess) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string gone = folder + "/update.list." + std::to_string(ended) + ".3.tmp";
  const std::string living = folder + "/update.list." + std::to_string(getpid()) + ".4.tmp";
  const std::string linked = folder + "/update.list." + std::to_string(ended) + ".5.tmp";
  std::ofstream(gone) << "A.db\n";
  std::ofstream(living) << "A.db\n";
  ASSERT_EQ(symlink(gone.c_str(), linked.c_str()), 0);
  ASSERT_TRUE(qordb::FinishUpdate(folder));
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_TRUE(std::filesystem::exists(living));
  EXPECT_TRUE(std::filesystem::is_symlink(linked));
}

// Where a commit's files stood reads back with the commit's order; records of earlier builds
// (no order) read with it unknown; a text that is none reads as nothing known.
TEST_F(QdbJournalTest, PriorsReadBackWithTheirOrder) {
  qordb::Priors priors;
  priors.time = 1700000000000000;
  priors.order = 42;
  priors.digests = {0x1234, 0xfedcba9876543210ull};
  const std::string text = qordb::PriorsText(priors);
  const struct {
    std::string text;
    int64_t time, order;
    size_t digests;
  } rows[] = {
      {text, priors.time, 42, 2},
      {"1700000000000000;0000000000001234,fedcba9876543210", priors.time, -1, 2},  // an earlier build's
      {"1700000000000000;0000000000001234;", 0, -1, 0},
      {"1700000000000000;0000000000001234;4x", 0, -1, 0},
      {"", 0, -1, 0},
  };
  for (const auto& row : rows) {
    const qordb::Priors read = qordb::ParsePriors(row.text);
    EXPECT_EQ(read.time, row.time) << row.text;
    EXPECT_EQ(read.order, row.order) << row.text;
    EXPECT_EQ(read.digests.size(), row.digests) << row.text;
  }
  EXPECT_EQ(qordb::ParsePriors(text).digests, priors.digests);
}

}  // namespace
