// Settling the commits over several databases that a folder's files hold in part, commit by
// commit from the files' own undo records: a commit is undone only where the folder's commit count
// proves that a crash left it part-way, and then in the files that took it, whatever else was put
// back beside it; files that stand from different moments (one put back from a backup, a set
// copied file by file while workstations saved) are named and nothing of theirs is undone. Times
// are only told, never compared: the order of commits is the folder's commit count each kept as
// it began (Priors::order).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/qordb/QdbJournal.h"

namespace qordb {

// One commit over several databases as settling finds it in the folder's files.
struct SeenCommit {
  int64_t txn = 0;
  std::vector<std::string> files;  // its database files, as its undo records name them
  Priors priors;                   // where they stood as it began (not known(): no record kept it)
  std::vector<bool> held;          // per file: the file holds its number
  std::vector<bool> recorded;      // per file: the file keeps its undo record
  std::vector<bool> atPrior;       // per file: the file's commit numbers are those it held as it began
  bool knownWhole = false;         // committed whole by this process: never judged part-way
  bool Whole() const;
};

// A database file as settling reads it.
struct SettledFile {
  std::string name;                 // its file's name, as undo records name it
  int number = 0;                   // its database's number
  sqlite3* db = nullptr;            // a handle on it, the caller's
  std::set<int64_t> numbers;        // the commit numbers it holds
  std::vector<UndoRecord> records;  // its undo records
};
// Reads file's commit numbers and undo records through its handle. 0 or the SQLite error code.
int ReadSettled(SettledFile& file);
// The file of files named name; one must be.
SettledFile& FileOf(std::vector<SettledFile>& files, const std::string& name);

// Every commit the undo records of files name, as the files stand; knownWhole(number, txn) says
// which this process committed whole. False, with *missing naming it, when a record names a file
// that is not among them.
bool SeeCommits(const std::vector<SettledFile>& files, const std::function<bool(int, int64_t)>& knownWhole,
                std::vector<SeenCommit>* commits, std::string* missing);

// What settling does with the commits seen.
struct Settlement {
  std::optional<int64_t> undo;         // the one commit a crash left part-way: undone where it is held
  std::vector<int64_t> leftAsTheyStand;  // held in part, from files of different moments: nothing undone
  std::vector<std::string> older;        // files from an older moment than the others
  std::vector<std::string> moments;      // every file of such commits, when the files stand from several moments
  bool unproven = false;  // commits held in part where the count proves nothing: none was undone
  bool differentMoments() const { return !moments.empty(); }
};

// Judges commits (every one the folder's undo records name) with the folder's commit count as
// read now (nullopt: it cannot be trusted, a file cut short) and its armed count (the count the
// next commit was to begin at, on the disk before the last one's parts commit; UINT64_MAX: none),
// commit by commit. A commit held in part is undone when the commit lock file proves it the one a
// crash left part-way (the count odd and one past its order; or its order armed, or the next
// count armed by it, with the count not past it: after a power cut the count may stand older;
// each opening's first commit moves both on first, so that a commit.lock kept from before the
// opening proves none of its commits)
// and it is what a crash leaves (every file that holds it keeps its undo record, every file
// without it stands where it stood as it began), whatever else stands part-way beside it. A count
// made anew or older than a commit the files hold (commit.lock lost or put back) proves nothing:
// then nothing is undone (unproven). Every other commit held in part is left as its files stand,
// its older side named: the files without it, or those with it where a file without it holds a
// later commit (they were put back from before it was undone). Files that cannot be one older
// moment (a file older than one and newer than another, or older files whose held and missing
// commits overlap in order) are told as copied at different moments. Reads nothing and writes
// nothing.
Settlement Judge(const std::vector<SeenCommit>& commits, std::optional<uint64_t> count, uint64_t armed = UINT64_MAX);

// A commit's time as a person reads it (local time), or "an unknown moment" for 0.
std::string MomentText(int64_t micros);
// What the host is told of commit undone: its moment and the files it was undone in.
std::string UndoneText(const Priors& priors, const std::vector<std::string>& files);
// What the host is told of file, older than the others; where the count proves nothing
// (Settlement::unproven), what can be known of it: a save stopped part-way or the file put back.
std::string OlderText(const std::string& file, bool unproven = false);
// What the host is told where the count proves nothing (Settlement::unproven).
std::string UnprovenText();
// What the host is told of files copied at different moments.
std::string DifferentMomentsText(const std::vector<std::string>& files);

}  // namespace qordb
