#include "platform/qordb/QdbJournal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
