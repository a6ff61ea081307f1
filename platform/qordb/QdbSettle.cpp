#include "platform/qordb/QdbSettle.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>

namespace qordb {

bool SeenCommit::Whole() const {
  return knownWhole || std::all_of(held.begin(), held.end(), [](bool h) { return h; });
}

int ReadSettled(SettledFile& file) {
  file.numbers.clear();
  const int rc = CommitNumbers(file.db, &file.numbers);
  return rc != SQLITE_OK ? rc : ListUndo(file.db, &file.records);
}

SettledFile& FileOf(std::vector<SettledFile>& files, const std::string& name) {
  return *std::find_if(files.begin(), files.end(), [&name](const SettledFile& f) { return f.name == name; });
}

bool SeeCommits(const std::vector<SettledFile>& files, const std::function<bool(int, int64_t)>& knownWhole,
                std::vector<SeenCommit>* commits, std::string* missing) {
  commits->clear();
  std::map<int64_t, size_t> at;
  for (const SettledFile& f : files)
    for (const UndoRecord& r : f.records) {
      const auto [it, fresh] = at.emplace(r.txn, commits->size());
      if (fresh) {
        SeenCommit& c = commits->emplace_back();
        c.txn = r.txn;
        c.files = r.files;
        c.priors = r.priors;
      }
      SeenCommit& c = (*commits)[it->second];
      if (!c.priors.known() && r.priors.known() && r.files == c.files) c.priors = r.priors;
      c.knownWhole = c.knownWhole || knownWhole(f.number, r.txn);
    }
  std::map<std::string, const SettledFile*> byName;
  for (const SettledFile& f : files) byName[f.name] = &f;
  for (SeenCommit& c : *commits)
    for (size_t i = 0; i < c.files.size(); ++i) {
      const auto named = byName.find(c.files[i]);
      if (named == byName.end()) {
        *missing = c.files[i];
        return false;
      }
      const SettledFile& f = *named->second;
      const bool recorded = std::any_of(f.records.begin(), f.records.end(),
                                        [&c](const UndoRecord& r) { return r.txn == c.txn; });
      c.held.push_back(f.numbers.count(c.txn) > 0);
      c.recorded.push_back(recorded);
      c.atPrior.push_back(c.priors.known() && DigestOf(f.numbers) == c.priors.digests[i]);
    }
  return true;
}

namespace {

// The order a commit began at, or -1 when its records do not keep it.
int64_t OrderOf(const SeenCommit& c) { return c.priors.known() ? c.priors.order : -1; }

// Whether the folder's commit lock file proves commit c the one a crash left part-way: its count
// odd and one past c's order (a process ended inside it), or the count armed for c, or the one c
// armed for the next, on the disk before c's parts commit, where the count has not passed c (a
// power cut may have left the count older). A count that cannot be trusted, one made anew
// (commit.lock lost) or one older than a commit the files hold (commit.lock put back) proves
// nothing: CountProves.
bool CountedPartWay(const SeenCommit& c, uint64_t count, uint64_t armed) {
  const int64_t order = OrderOf(c);
  const bool odd = (count & 1) != 0;
  if (order < 0) return odd;  // records of earlier builds keep no order
  const auto at = static_cast<uint64_t>(order);
  if (odd && at + 1 == count) return true;
  return count <= at + 1 && (armed == at || armed == at + 2);
}

// Whether the commit lock file can prove anything of the commits: every commit the files hold
// began before its count, or at its armed count or before.
bool CountProves(const std::vector<SeenCommit>& commits, std::optional<uint64_t> count, uint64_t armed) {
  if (!count) return false;
  return std::all_of(commits.begin(), commits.end(), [&count, armed](const SeenCommit& c) {
    const int64_t order = OrderOf(c);
    const auto at = static_cast<uint64_t>(order);
    return order < 0 || at < *count || (armed != UINT64_MAX && at <= armed);
  });
}

// Whether c is what a crash leaves: taken with its undo record by some files, and the others
// standing where they stood as it began.
bool LeftByACrash(const SeenCommit& c) {
  for (size_t i = 0; i < c.files.size(); ++i) {
    if (c.held[i] && !c.recorded[i]) return false;
    if (!c.held[i] && c.priors.known() && !c.atPrior[i]) return false;
  }
  return true;
}

}  // namespace

Settlement Judge(const std::vector<SeenCommit>& commits, std::optional<uint64_t> count, uint64_t armed) {
  Settlement out;
  // The commit a crash left part-way is undone whatever else stands part-way (files put back
  // beside it are named below); without a count that proves it, none is.
  const SeenCommit* crashed = nullptr;
  if (CountProves(commits, count, armed)) {
    std::vector<const SeenCommit*> candidates;
    for (const SeenCommit& c : commits)
      if (!c.Whole() && CountedPartWay(c, *count, armed) && LeftByACrash(c)) candidates.push_back(&c);
    // Records of earlier builds keep no order: one of them only where it is the only one held in part.
    const size_t partWay = std::count_if(commits.begin(), commits.end(), [](const SeenCommit& c) { return !c.Whole(); });
    if (candidates.size() == 1 && (OrderOf(*candidates[0]) >= 0 || partWay == 1)) crashed = candidates[0];
  }
  if (crashed) out.undo = crashed->txn;
  std::vector<const SeenCommit*> partial;
  for (const SeenCommit& c : commits)
    if (!c.Whole() && &c != crashed) partial.push_back(&c);
  if (partial.empty()) return out;
  out.unproven = !CountProves(commits, count, armed);
  // The newest commit each file holds, in the folder's order.
  std::map<std::string, int64_t> newestHeld;
  for (const SeenCommit& c : commits) {
    const int64_t order = OrderOf(c);
    if (order < 0 || &c == crashed) continue;
    for (size_t i = 0; i < c.files.size(); ++i)
      if (c.held[i]) newestHeld[c.files[i]] = std::max(newestHeld[c.files[i]], order);
  }
  std::set<std::string> older, newer;
  std::map<std::string, int64_t> oldestMissing;  // of the files older for missing a commit
  for (const SeenCommit* c : partial) {
    out.leftAsTheyStand.push_back(c->txn);
    const int64_t order = OrderOf(*c);
    // A file without it that holds a later commit is the newer one: those with it were put back
    // from a moment before it was undone.
    bool holdersOlder = false;
    for (size_t i = 0; order >= 0 && i < c->files.size(); ++i) {
      const auto newest = newestHeld.find(c->files[i]);
      if (!c->held[i] && newest != newestHeld.end() && newest->second > order) holdersOlder = true;
    }
    for (size_t i = 0; i < c->files.size(); ++i) {
      const std::string& file = c->files[i];
      (c->held[i] == holdersOlder ? older : newer).insert(file);
      if (!c->held[i] && !holdersOlder && order >= 0) {
        const auto [at, fresh] = oldestMissing.emplace(file, order);
        if (!fresh) at->second = std::min(at->second, order);
      }
    }
  }
  // Older files of one moment hold nothing later than any of them misses.
  bool several = std::any_of(older.begin(), older.end(), [&newer](const std::string& f) { return newer.count(f); });
  int64_t newestOfOlder = -1, oldestMissed = INT64_MAX;
  for (const std::string& file : older) {
    if (const auto at = newestHeld.find(file); at != newestHeld.end()) newestOfOlder = std::max(newestOfOlder, at->second);
    if (const auto at = oldestMissing.find(file); at != oldestMissing.end()) oldestMissed = std::min(oldestMissed, at->second);
  }
  if (newestOfOlder > oldestMissed) several = true;
  if (several) {
    std::set<std::string> all(older);
    all.insert(newer.begin(), newer.end());
    out.moments.assign(all.begin(), all.end());
  } else {
    out.older.assign(older.begin(), older.end());
  }
  return out;
}

std::string MomentText(int64_t micros) {
  if (micros <= 0) return "an unknown moment";
  const time_t seconds = static_cast<time_t>(micros / 1000000);
  struct tm local {};
  char text[32];
  if (!localtime_r(&seconds, &local) || strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
    return "an unknown moment";
  return text;
}

namespace {
std::string JoinedNames(const std::vector<std::string>& files) {
  std::string out;
  for (const std::string& f : files) out += (out.empty() ? "" : ", ") + f;
  return out;
}
}  // namespace

std::string UndoneText(const Priors& priors, const std::vector<std::string>& files) {
  return "a commit over several databases made at " + MomentText(priors.known() ? priors.time : 0) +
         " was stopped part-way (its workstation ended inside it): it was undone in " + JoinedNames(files) +
         "; the station opens as it stood before that commit";
}

std::string OlderText(const std::string& file, bool unproven) {
  if (unproven)
    return "database file " + file +
           " lacks commits over several databases that the station's other databases hold: a save that a crash "
           "or a killed workstation stopped part-way, or this file put back; commit.lock cannot tell which, so "
           "none of them was undone and the station opens as its files stand; check the last saves over several "
           "databases and make again those that are missing";
  return "database file " + file +
         " is older than the station's other databases (put back alone from an older backup?): the commits over "
         "several databases it shares with them differ; none of them was undone and the station opens as its files "
         "stand; to go back to the backup, put back every database of the station from it while every workstation "
         "is closed";
}

std::string UnprovenText() {
  return "commit.lock, which counts the station's commits over several databases, is missing, new or older than "
         "the databases (lost, or put back with some of them?): it cannot tell a commit stopped part-way from a "
         "database put back, so nothing was undone";
}

std::string DifferentMomentsText(const std::vector<std::string>& files) {
  return "database files " + JoinedNames(files) +
         ": the databases were copied at different moments (each copied alone while workstations saved?): the "
         "commits over several databases they share differ; none of them was undone and the station opens as its "
         "files stand; to go back to one moment, put back every database of the station from one backup taken while "
         "every workstation was closed";
}

}  // namespace qordb
