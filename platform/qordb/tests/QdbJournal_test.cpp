#include "platform/qordb/QdbJournal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

// One file serves every commit: a shorter journal over a longer one reads back as itself, the
// cleared header holds none, and only its owner's closing removes it.
TEST_F(QdbJournalTest, TheReusedJournalReadsBackTheLastCommitOnly) {
  qordb::ReusableJournal journal;
  std::string path, again;
  ASSERT_TRUE(journal.Write(folder, 11, {{19, std::string(5000, 'a')}, {90, "bb"}}, &path));
  EXPECT_EQ(Read(path).substr(0, 6), "11 19:");
  ASSERT_TRUE(journal.Write(folder, 12, {{91, "c"}}, &again));
  EXPECT_EQ(again, path);
  EXPECT_EQ(Read(path), "12 91:c");
  EXPECT_EQ(qordb::ListJournals(folder), std::vector<std::string>{path});

  // A write torn after the header: the checksum refuses what it would mix.
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "QDB2\x20\0\0\0", 8, 0), 8);
  close(fd);
  EXPECT_EQ(Read(path), "unreadable");

  journal.Clear();
  EXPECT_EQ(Read(path), "unreadable");
  EXPECT_TRUE(qordb::ListJournals(folder).empty());
  EXPECT_EQ(qordb::ListJournals(folder, true), std::vector<std::string>{path});

  // Another's removal leaves a journal its owner keeps.
  ASSERT_TRUE(journal.Write(folder, 13, {{91, "d"}}, &again));
  qordb::RemoveJournalFile(path);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(qordb::ListJournals(folder).empty()) << "its header is cleared";
  journal.Close(false);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A journal kept at closing (it holds a failed commit) has no owner afterwards: it goes.
TEST_F(QdbJournalTest, AJournalKeptAtClosingIsRemovedLater) {
  qordb::ReusableJournal journal;
  std::string path;
  ASSERT_TRUE(journal.Write(folder, 21, {{19, "x"}}, &path));
  journal.Close(true);
  EXPECT_EQ(Read(path), "21 19:x");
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

}  // namespace
