#include "platform/qordb/QdbJournal.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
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


// A handle that keeps its statements hands out the one it prepared again, its bindings cleared; a
// second use of the same text while the first steps gets a statement of its own, so neither reads
// the other's rows; a handle that keeps none prepares one for each use. Forgotten before the
// handle closes, nothing of them is left (the handle closes whole).
TEST(QdbStatement, AKeptStatementIsHandedOutAgainButNeverTwiceAtOnce) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(qordb::Run(db, "CREATE TABLE t (n INTEGER)"), SQLITE_OK);
  ASSERT_EQ(qordb::Run(db, "INSERT INTO t VALUES (1), (2), (3)"), SQLITE_OK);
  static const char kAll[] = "SELECT n FROM t ORDER BY n";
  static const char kOne[] = "SELECT n FROM t WHERE n = ?1";
  auto rows = [](const qordb::Statement& s, int limit) {
    std::string out;
    for (int i = 0; i < limit && sqlite3_step(s.get()) == SQLITE_ROW; ++i)
      out += std::to_string(sqlite3_column_int(s.get(), 0));
    return out;
  };
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps ? "a handle that keeps its statements" : "a handle that keeps none");
    if (keeps) qordb::KeepStatements(db);
    sqlite3_stmt* first = nullptr;
    {
      const qordb::Statement outer(db, kAll);
      ASSERT_EQ(outer.status(), SQLITE_OK);
      first = outer.get();
      EXPECT_EQ(rows(outer, 1), "1");
      const qordb::Statement inner(db, kAll);  // the outer one steps still
      EXPECT_NE(inner.get(), outer.get());
      EXPECT_EQ(rows(inner, 3), "123");
      EXPECT_EQ(rows(outer, 3), "23");
    }
    {
      const qordb::Statement again(db, kAll);
      if (keeps) {
        EXPECT_EQ(again.get(), first) << "kept and reset";
      }
      EXPECT_EQ(rows(again, 3), "123");
    }
    {
      const qordb::Statement bound(db, kOne);
      sqlite3_bind_int(bound.get(), 1, 2);
      EXPECT_EQ(rows(bound, 3), "2");
    }
    {
      const qordb::Statement unbound(db, kOne);
      EXPECT_EQ(rows(unbound, 3), "") << "no binding left from the last use";
    }
    EXPECT_EQ(qordb::Run(db, "INSERT INTO t VALUES (4)"), SQLITE_OK);
    EXPECT_EQ(qordb::Run(db, "INSERT INTO nowhere VALUES (4)"), SQLITE_ERROR);
    EXPECT_NE(std::string(sqlite3_errmsg(db)).find("no such table: nowhere"), std::string::npos) << sqlite3_errmsg(db);
    ASSERT_EQ(qordb::Run(db, "DELETE FROM t WHERE n = 4"), SQLITE_OK);
    qordb::ForgetStatements(db);
    EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr) << "a statement left on the handle";
  }
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

}  // namespace
