// Settling the commits over several databases that a folder's files hold in part. Judged over
// every undo record of every file together, never commit by commit: a commit is undone only
// where a crash left it part-way, and then in the files that took it; files that stand from
// different moments (one put back from a backup, a set copied file by file while workstations
// saved) are named and nothing is undone anywhere. Times are only told, never compared: the
// order of commits is the folder's commit count each kept as it began (Priors::order).
#pragma once

#include <cstdint>
#include <optional>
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

// What settling does with the commits seen.
struct Settlement {
  std::optional<int64_t> undo;         // the one commit a crash left part-way: undone where it is held
  std::vector<int64_t> leftAsTheyStand;  // held in part, from files of different moments: nothing undone
  std::vector<std::string> older;        // files from an older moment than the others
  std::vector<std::string> moments;      // every file of such commits, when the files stand from several moments
  bool differentMoments() const { return !moments.empty(); }
};

// Judges commits (every one the folder's undo records name) with the folder's commit count as
// read now (nullopt: it cannot be trusted, a file cut short). A commit held in part is undone only
// when it is the only one held in part, every file that holds it keeps its undo record, every
// file without it stands where it stood as it began, and the count says a commit stood part-way
// at its order (odd, one past it) or never counted past it (a count that lost its last writes).
// Any other is left as its files stand, its older side named: the files without it, or those
// with it where a file without it holds a later commit (they were put back from before it was
// undone). Files that cannot be one older moment (a file older than one and newer than another,
// or older files whose held and missing commits overlap in order) are told as copied at
// different moments. Reads nothing and writes nothing.
Settlement Judge(const std::vector<SeenCommit>& commits, std::optional<uint64_t> count);

// A commit's time as a person reads it (local time), or "an unknown moment" for 0.
std::string MomentText(int64_t micros);
// What the host is told of commit undone: its moment and the files it was undone in.
std::string UndoneText(const Priors& priors, const std::vector<std::string>& files);
// What the host is told of file, older than the others.
std::string OlderText(const std::string& file);
// What the host is told of files copied at different moments.
std::string DifferentMomentsText(const std::vector<std::string>& files);

}  // namespace qordb
