/*
 * Checks how commits over several database files are settled, without opening a database: Judge
 * gets plain values and its answer is compared as text. Seen turns a compact row into the
 * SeenCommit that Judge takes, and Describe flattens the Settlement into one line, so a case reads
 * as marks in, words out. The table varies the marks together with the count and the armed order.
 * Two further tests cover a commit already known to be whole and the wording given to the host.
 */
#include "platform/qordb/QdbSettle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One commit over files A.db, B.db, C.db, D.db as a row gives it: its number, its order (the
// count as it began; -1 for records of earlier builds), its time, its files ("AB") and how each
// stands: H held with its record, N held without it, L without it where it stood as it began,
// M without it and standing elsewhere.
struct Commit {
  int64_t txn;
  // Orders in the rows are even and a commit moves the count by two: one of order 10 stands at 11
  // while part-way and at 12 once whole.
  int64_t order;
  int64_t time;
  // One letter per file, in step with marks: position i in both texts speaks of the same file, so
  // the two must be equally long.
  const char* files;
  const char* marks;
};

// Fills the per-file lists in step with files. "HL" over "AB" gives A.db and B.db with held {true,
// false}, recorded {true, false} and atPrior {false, true}. M sets none of the three flags, which
// is what tells it from L.
qordb::SeenCommit Seen(const Commit& row) {
  qordb::SeenCommit c;
  c.txn = row.txn;
  c.priors.time = row.time;
  c.priors.order = row.order;
  for (const char* f = row.files; *f; ++f) {
    const char mark = row.marks[f - row.files];
    c.files.push_back(std::string(1, *f) + ".db");
    // The zero only keeps digests as long as files; how a file stands is told by the flags below.
    c.priors.digests.push_back(0);
    // N counts as held here but not as recorded below. That difference alone turns "undo 1" into
    // "older B.db" at count 11, as the rows with "HL" and "NL" show.
    c.held.push_back(mark == 'H' || mark == 'N');
    c.recorded.push_back(mark == 'H');
    c.atPrior.push_back(mark == 'L');
  }
  return c;
}

// What settling does, as a line: "undo <txn>", "older <files>", "moments <files>" or "nothing".
std::string Describe(const qordb::Settlement& s) {
  std::string out;
  // Puts a space before the word only when something precedes it: an undo with an older file reads
  // "undo 2 older D.db", while older files alone begin the line.
  auto list = [&out](const char* what, const std::vector<std::string>& files) {
    if (files.empty()) return;
    out += (out.empty() ? "" : " ") + std::string(what);
    for (const std::string& f : files) out += " " + f;
  };
  // Assigns instead of appending, so it must run before the two lists; after them it would wipe
  // what they wrote.
  if (s.undo) out = "undo " + std::to_string(*s.undo);
  list("older", s.older);
  list("moments", s.moments);
  // Carries its own space and comes last. With nothing before it the line would still not be
  // empty, so it could not pass for "nothing".
  if (s.unproven) out += " unproven";
  return out.empty() ? "nothing" : out;
}

constexpr int64_t kMorning = 1'700'000'000'000'000;  // a time; an hour later is kMorning + kHour
constexpr int64_t kHour = 3'600'000'000;

// Each row of the rule, judged over all the commits together; times never decide (rows with the
// clock set back between two commits answer as the same rows without).
TEST(QdbSettleTest, ACommitIsUndoneOnlyWhereACrashLeftItPartWay) {
  // Marks "HL" at order 10 show how the numbers decide. Count 11 undoes the commit and count 12
  // reports B.db as older. Count 10 undoes it with 10 or 12 armed, but reports B.db as older with
  // 14 or nothing armed.
  const struct {
    const char* name;
    std::vector<Commit> commits;
    // Empty means no count could be had, which is a different input from the 0 of a new
    // commit.lock, though both rows expect the same answer.
    std::optional<uint64_t> count;
    const char* settled;
    // Rows that give no fifth value take this default, so it has to stay the last member.
    uint64_t armed = UINT64_MAX;  // none
  } rows[] = {
      {"whole commits", {{1, 10, kMorning, "AB", "HH"}, {2, 12, kMorning, "BC", "HH"}}, 14, "nothing"},
      {"a crash part-way: the count odd, one past its order", {{1, 10, kMorning, "AB", "HL"}}, 11, "undo 1"},
      {"commit.lock put back from just before it (the count even at its order)", {{1, 10, kMorning, "AB", "HL"}}, 10,
       "older B.db unproven"},
      {"a power cut: its order armed, the count as it began", {{1, 10, kMorning, "AB", "HL"}}, 10, "undo 1", 10},
      {"a power cut: its order armed, the count older still", {{1, 10, kMorning, "AB", "HL"}}, 7, "undo 1", 10},
      {"a power cut: the next count armed, the count as it began", {{1, 10, kMorning, "AB", "HL"}}, 10, "undo 1", 12},
      {"a power cut: the next count armed, the count odd", {{1, 10, kMorning, "AB", "HL"}}, 11, "undo 1", 12},
      {"its order armed, the count past it (a file put back lacking the last commit)",
       {{1, 10, kMorning, "AB", "HL"}}, 12, "older B.db", 12},
      {"armed for an earlier commit (commit.lock put back from before the opening that preceded it)",
       {{1, 10, kMorning, "AB", "HL"}}, 8, "older B.db unproven", 8},
      {"armed past it by two commits", {{1, 10, kMorning, "AB", "HL"}}, 10, "older B.db", 14},
      {"its order armed, a file without it standing elsewhere", {{1, 10, kMorning, "AB", "HM"}}, 10, "older B.db", 10},
      {"its order armed, a later commit held", {{1, 10, kMorning, "AB", "HL"}, {2, 12, kMorning, "CD", "HH"}}, 10,
       "older B.db unproven", 10},
      {"commit.lock lost (a new one counts from 0)", {{1, 10, kMorning, "AB", "HL"}}, 0, "older B.db unproven"},
      {"commit.lock older than a whole commit, a crash after it",
       {{1, 10, kMorning, "AC", "HH"}, {2, 12, kMorning, "AB", "HL"}}, 11, "older B.db unproven"},
      {"the count cut short", {{1, 10, kMorning, "AB", "HL"}}, std::nullopt, "older B.db unproven"},
      {"a crash among whole commits", {{1, 8, kMorning, "ABC", "HHH"}, {2, 10, kMorning, "AB", "LH"}}, 11, "undo 2"},
      {"a crash beside a file put back from before an earlier commit",
       {{1, 8, kMorning, "CD", "HL"}, {2, 10, kMorning, "AB", "HL"}}, 11, "undo 2 older D.db"},
      {"a crash beside files copied at different moments",
       {{1, 4, kMorning, "CD", "LH"}, {2, 6, kMorning, "DE", "LH"}, {3, 10, kMorning, "AB", "HL"}}, 11,
       "undo 3 moments C.db D.db E.db"},
      {"a file put back lacking only the last commit", {{1, 10, kMorning, "AB", "HL"}}, 12, "older B.db"},
      {"the count odd for a later commit that left nothing", {{1, 10, kMorning, "AB", "HL"}}, 13, "older B.db"},
      {"a file without it stands elsewhere", {{1, 10, kMorning, "AB", "HM"}}, 11, "older B.db"},
      {"a file holds it without its record", {{1, 10, kMorning, "AB", "NL"}}, 11, "older B.db"},
      {"B put back from before two commits over different files",
       {{1, 10, kMorning, "AB", "HL"}, {2, 12, kMorning + kHour, "BC", "MH"}}, 14, "older B.db"},
      {"the same, the clock set back between them",
       {{1, 10, kMorning + kHour, "AB", "HL"}, {2, 12, kMorning, "BC", "MH"}}, 14, "older B.db"},
      {"the same, a crash after them (the count odd)",
       {{1, 10, kMorning, "AB", "HL"}, {2, 12, kMorning, "BC", "MH"}}, 13, "older B.db"},
      {"those with it put back from before it was undone (B holds a later one)",
       {{1, 10, kMorning, "AB", "HM"}, {2, 12, kMorning, "BC", "HH"}}, 14, "older A.db"},
      {"the same, the clock set back",
       {{1, 10, kMorning + kHour, "AB", "HM"}, {2, 12, kMorning, "BC", "HH"}}, 14, "older A.db"},
      {"a file older than one and newer than another",
       {{1, 10, kMorning, "AB", "LH"}, {2, 12, kMorning, "BC", "LH"}}, 14, "moments A.db B.db C.db"},
      {"older files that are no one moment",
       {{1, 10, kMorning, "AC", "LH"}, {2, 12, kMorning, "BC", "LH"}, {3, 14, kMorning, "AD", "HH"}}, 16,
       "moments A.db B.db C.db"},
      {"two files put back from one older moment",
       {{1, 10, kMorning, "AC", "LH"}, {2, 12, kMorning, "BC", "LH"}}, 16, "older A.db B.db"},
      {"records of an earlier build, the count odd", {{1, -1, kMorning, "AB", "HL"}}, 11, "undo 1"},
      {"two records of an earlier build, the count odd",
       {{1, -1, kMorning, "AB", "HL"}, {2, -1, kMorning, "CD", "HL"}}, 11, "older B.db D.db"},
      {"records of an earlier build, the count even", {{1, -1, kMorning, "AB", "HL"}}, 12, "older B.db"},
  };
  for (const auto& row : rows) {
    std::vector<qordb::SeenCommit> commits;
    // A row's commits go into one call because one can change the verdict on another: at count 10
    // with 10 armed, commit 1 is undone when alone, but not once a later commit 2 is held.
    for (const Commit& c : row.commits) commits.push_back(Seen(c));
    EXPECT_EQ(Describe(qordb::Judge(commits, row.count, row.armed)), row.settled) << row.name;
  }
}

// A commit known whole by this process is never taken for one part-way.
TEST(QdbSettleTest, ACommitKnownWholeIsNeverUndone) {
  // Same marks, order and count as the table's first crash row, which answers "undo 1", so only
  // knownWhole can account for the different answer.
  qordb::SeenCommit c = Seen({1, 10, kMorning, "AB", "HL"});
  c.knownWhole = true;
  // This also rules out B.db being reported as older, although its mark is L.
  EXPECT_EQ(Describe(qordb::Judge({c}, 11)), "nothing");
}

// What the host is told names the files and the commit's moment.
TEST(QdbSettleTest, WhatIsToldNamesTheFilesAndTheMoment) {
  qordb::Priors priors;
  priors.time = kMorning;
  // Taken from MomentText itself, so the sentence expected below need not spell out a date.
  const std::string moment = qordb::MomentText(kMorning);
  EXPECT_EQ(moment.size(), 19u) << moment;  // "YYYY-MM-DD hh:mm:ss"
  EXPECT_EQ(qordb::UndoneText(priors, {"SYSDB.db", "QDBTEST.db"}),
            "a commit over several databases made at " + moment +
                " was stopped part-way (its workstation ended inside it): it was undone in SYSDB.db, QDBTEST.db; "
                "the station opens as it stood before that commit");
  // A time of 0 is told as unknown and not as a date.
  EXPECT_EQ(qordb::MomentText(0), "an unknown moment");
  // Only this part of the text is pinned; the words around it may change without failing the test.
  EXPECT_NE(qordb::DifferentMomentsText({"A.db", "B.db"}).find("database files A.db, B.db: the databases were copied "
                                                                "at different moments"),
            std::string::npos);
}

}  // namespace
