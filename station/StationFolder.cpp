#include "station/StationFolder.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "base/ClassicText.h"
#include "base/StandardStreams.h"
#include "platform/qordb/QdbFolders.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/SeedLoader.h"
#include "base/SystemReason.h"

namespace station {

namespace {

// How often a wait for the folder tries again.
constexpr auto kRetry = std::chrono::milliseconds(10);

constexpr char kMarkerText[] =
    "A station is being made in this folder; this file goes when it is whole. Below: what the making made.\n";
// The whole marker of builds before the record: written before the first database, it tells
// that the making may have made every one.
constexpr char kEarlierMarkerText[] = "A station is being made in this folder; this file goes when it is whole.\n";
// The marker's record, appended as the making goes: "making <id>" with the text (the id each
// database it makes keeps: qordb::MakingOf), this line before the first database is made.
constexpr char kMakingWord[] = "making";
constexpr char kDatabasesLine[] = "databases";
// Builds before the id recorded each database made as "made <file> <device> <inode>".
constexpr char kMadeWord[] = "made";
// More than a making ever writes into its marker.
constexpr size_t kMarkerLimit = 64 * 1024;

// The journals SQLite keeps beside a database file (and beside the server's unfinished copy of
// a new one, "SYSDB.db.<process>.<number>.new").
constexpr const char* kJournalTails[] = {"-wal", "-shm", "-journal"};

std::string Lower(std::string text) {
  for (char& c : text) c = classic::ToLower(c);
  return text;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// The entries of the folder, by name; none when it cannot be read.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  return names;
}

// Whether name is an unfinished copy of the database file file, or one of its journals.
bool UnfinishedCopy(const std::string& name, const std::string& file) {
  if (!name.starts_with(file + ".")) return false;
  std::string rest = name.substr(file.size() + 1);
  for (const char* tail : kJournalTails)
    if (rest.ends_with(tail)) rest.resize(rest.size() - std::strlen(tail));
  if (!rest.ends_with(".new")) return false;
  rest.resize(rest.size() - 4);
  const size_t dot = rest.find('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < rest.size() &&
         rest.find_first_not_of("0123456789.") == std::string::npos && rest.find('.', dot + 1) == std::string::npos;
}

// The descriptors of the folders this process opens to hold. The folder's lock belongs to the
// open file description, which a child the host forks (without exec) shares: the child closes
// its copies at once, so that a hold ends with the process that took it. A descriptor is opened,
// recorded and locked under the lock the fork takes first; recursive, so that a fork from a
// signal handler that interrupted this thread inside it goes on.
std::recursive_mutex heldMutex;
std::vector<int*> held;
void CloseHeldInChild() {
  for (int* fd : held) {
    if (*fd >= 0) close(*fd);
    *fd = -1;  // the number is never closed again there
  }
  std::construct_at(&heldMutex);  // held by the forking thread
}
void Hold(int* fd) {
  static const bool registered =
      pthread_atfork([] { heldMutex.lock(); }, [] { heldMutex.unlock(); }, CloseHeldInChild) == 0;
  (void)registered;
  const std::lock_guard lock(heldMutex);
  held.push_back(fd);
}
// Closes a descriptor Hold registered.
void LetGo(int* fd) {
  const std::lock_guard lock(heldMutex);
  std::erase(held, fd);
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Opens folder and takes its lock, waiting up to kFolderWaitSeconds while another holds it: 0 with *fd the held folder, or the
// status with *why. *fd is registered (Hold) first: its owner lets it go (LetGo).
int TakeFolder(const std::string& folder, int* fd, std::string* why) {
  Hold(fd);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kFolderWaitSeconds);
  auto fail = [&](int status, const std::string& reason) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
    *why = reason;
    return status;
  };
  for (;;) {
    {
      const std::lock_guard noFork(heldMutex);
      if (*fd < 0 && (*fd = stdstreams::OffStandardStreams(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))) < 0)
        return fail(kStatusWrite, "the folder " + folder + " cannot be opened: " + ec::SystemReason(errno));
      if (flock(*fd, LOCK_EX | LOCK_NB) == 0) {
        // Held only while its name still names the folder locked: one made anew at the name is
        // opened again.
        struct stat held {}, named {};
        if (fstat(*fd, &held) == 0 && stat(folder.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
          return 0;
        close(*fd);
        *fd = -1;
      } else if (errno != EWOULDBLOCK && errno != EINTR) {
        return fail(kStatusWrite, "the folder " + folder + " cannot be locked: " + ec::SystemReason(errno));
      }
    }
    if (std::chrono::steady_clock::now() >= until)
      return fail(kStatusBusy, "another process has held the folder " + folder + " for " +
                                   std::to_string(kFolderWaitSeconds) +
                                   " seconds (it makes the station there or opens it); try again when it is done");
    std::this_thread::sleep_for(kRetry);
  }
}

// What a making's marker tells of what it made.
struct MakingRecord {
  std::string making;      // its id; none in a marker of builds before it
  bool databases = false;  // it began making the databases
  std::map<std::string, std::pair<dev_t, ino_t>> made;  // by builds before the id: the databases made, by file
};

// A new making's id: random, so no other making has it.
std::string NewMakingId() {
  std::random_device random;
  char id[33];
  for (int at = 0; at < 32; at += 8) std::snprintf(id + at, sizeof id - at, "%08x", static_cast<unsigned>(random()));
  return id;
}

MakingRecord ReadRecord(const std::string& text) {
  MakingRecord record;
  record.databases = text == kEarlierMarkerText;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == kDatabasesLine) record.databases = true;
    if (line.starts_with(std::string(kMakingWord) + " ")) record.making = line.substr(std::strlen(kMakingWord) + 1);
    char file[256] = "";
    unsigned long long device = 0, inode = 0;
    char tail = 0;
    if (line.starts_with(std::string(kMadeWord) + " ") &&
        std::sscanf(line.c_str() + std::strlen(kMadeWord), " %255s %llu %llu%c", file, &device, &inode, &tail) == 3)
      record.made[file] = {static_cast<dev_t>(device), static_cast<ino_t>(inode)};
  }
  return record;
}

}  // namespace

std::vector<std::string> DatabaseFiles() {
  std::vector<std::string> names;
  for (const qordb::SchemaDatabase& db : schema::BuiltInDatabases()) names.push_back(db.name + ".db");
  return names;
}

StationFolder::StationFolder(const std::string& folder, std::vector<std::string> ownFiles)
    : folder_(folder), ownFiles_(std::move(ownFiles)), status_(TakeFolder(folder_, &fd_, &why_)) {}

StationFolder::~StationFolder() { LetGo(&fd_); }

bool StationFolder::SyncEntries() { return fsync(fd_) == 0; }

int StationFolder::Look(bool* fresh, std::string* error) {
  *fresh = false;
  auto fail = [error](int status, const std::string& why) {
    if (error) *error = why;
    return status;
  };
  notice_.clear();
  struct stat marker {};
  if (fstatat(fd_, kMakingMarker, &marker, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(marker.st_mode) || marker.st_nlink != 1)
      return fail(kStatusWrite, std::string("the folder ") + folder_ + " holds " + kMakingMarker +
                                    ", which is not the plain file a station's making leaves; nothing is made or removed there");
    std::string text, stray;
    if (!ReadMarker(&text)) return fail(kStatusWrite, std::string(kMakingMarker) + " cannot be read: " + ec::SystemReason(errno));
    if (!MakingLeft(text, &stray)) {
      // A marker beside files that no unfinished making left (a copy taken while a station was
      // made, carried in; one of an earlier build; a making's own once its station is whole):
      // the files are the station's, opened as they are; the marker goes, so that it neither
      // blocks a making nor is told again. Alone (a making that made nothing), it goes untold.
      if (unlinkat(fd_, kMakingMarker, 0) != 0 || !SyncEntries())
        return fail(kStatusWrite, std::string(kMakingMarker) + " cannot be removed from " + folder_ + ": " + ec::SystemReason(errno));
      std::vector<std::string> files = DatabaseFiles();
      files.insert(files.end(), ownFiles_.begin(), ownFiles_.end());
      struct stat here {};
      if (std::any_of(files.begin(), files.end(), [&](const std::string& file) {
            return fstatat(fd_, file.c_str(), &here, AT_SYMLINK_NOFOLLOW) == 0;
          }))
        notice_ = "the folder " + folder_ + " held " + kMakingMarker + " beside files that no unfinished making left (" +
                  stray + "): they were kept as they are and the marker removed";
    } else if (int status = UndoMaking(error); status != 0) {
      return status;
    }
  } else if (errno != ENOENT) {
    return fail(kStatusWrite, std::string(kMakingMarker) + " cannot be read: " + ec::SystemReason(errno));
  }
  const std::vector<std::string> databases = DatabaseFiles();
  std::vector<std::string> names = databases;
  names.insert(names.end(), ownFiles_.begin(), ownFiles_.end());
  // A name of the station in any letter case is its file.
  std::vector<std::string> lowered;
  for (const std::string& name : Entries(folder_)) lowered.push_back(Lower(name));
  std::vector<std::string> found, missing;
  for (const std::string& name : names) {
    const bool here = std::find(lowered.begin(), lowered.end(), Lower(name)) != lowered.end();
    if (here) found.push_back(name);
    else if (std::find(databases.begin(), databases.end(), name) != databases.end()) missing.push_back(name);
  }
  if (found.empty()) {
    *fresh = true;
    return 0;
  }
  if (missing.empty()) return 0;
  return fail(kStatusPartStation, "the folder " + folder_ + " holds a station's files (" + Joined(found) +
                                      ") but not all of its databases (missing: " + Joined(missing) +
                                      "): a database of the station is lost; nothing is created or written there" +
                                      (notice_.empty() ? "" : "; " + notice_));
}

int StationFolder::BeginMaking(std::string* error) {
  making_ = NewMakingId();
  const std::string text = kMarkerText + std::string(kMakingWord) + " " + making_ + "\n";
  const int fd = stdstreams::OffStandardStreams(openat(fd_, kMakingMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd >= 0) qordb::TakeDatabasesMode(fd, folder_);
  const bool written =
      fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  int err = errno;
  if (fd >= 0) close(fd);
  if (written && SyncEntries()) return 0;
  if (written) err = errno;
  if (fd >= 0) unlinkat(fd_, kMakingMarker, 0);
  if (error) *error = std::string(kMakingMarker) + " cannot be written in " + folder_ + ": " + ec::SystemReason(err);
  return kStatusWrite;
}

bool StationFolder::ReadMarker(std::string* text) {
  const int fd = openat(fd_, kMakingMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t got = 0;
  while (text->size() <= kMarkerLimit && ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
    if (got > 0) text->append(buffer, static_cast<size_t>(got));
  const int err = errno;
  close(fd);
  errno = err;
  return got >= 0;
}

bool StationFolder::MakingLeft(const std::string& text, std::string* why) {
  const MakingRecord record = ReadRecord(text);
  if (text.size() > kMarkerLimit) {
    *why = "the marker is no making's";
    return false;
  }
  // Its marker is written before anything else of a making, its first line before the
  // databases: a making that got no further made nothing but its marker.
  if (!record.databases) {
    *why = "the marker tells of no database made";
    return false;
  }
  // Only what the marker proves its making made is removed: each database there keeps the
  // making's id, whatever device and inode a remount or a copy gave it, or (a marker of builds
  // before the id) has the device and inode a "made" line recorded. A marker that proves
  // nothing (the one line of the earliest builds, or no id and no "made" line) removes nothing.
  if (record.making.empty() && record.made.empty()) {
    *why = "the marker names no making of the files";
    return false;
  }
  // The making marks its databases whole one by one as its last step on them, all six there:
  // one marked, it finished them (a making stopped while it marked them left all six, some
  // unmarked), and they are the station's whatever the marker says.
  const std::vector<std::string> files = DatabaseFiles();
  size_t present = 0, marked = 0;
  for (const std::string& file : files) {
    struct stat here {};
    if (fstatat(fd_, file.c_str(), &here, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ++present;
    bool own = false;
    if (!record.making.empty()) {
      own = qordb::MakingOf(folder_ + "/" + file) == record.making;
    } else {
      const auto made = record.made.find(file);
      own = made != record.made.end() && made->second == std::pair{here.st_dev, here.st_ino};
    }
    if (!own) {
      *why = file + " is not a file the making made";
      return false;
    }
    if (qordb::MadeWhole(folder_ + "/" + file)) ++marked;
  }
  if (marked > 0 && (marked == files.size() || present < files.size())) {
    *why = "the making marked the station whole";
    return false;
  }
  return true;
}

int StationFolder::AppendToMarker(const std::string& lines, std::string* error) {
  const int fd = stdstreams::OffStandardStreams(openat(fd_, kMakingMarker, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  const bool written =
      fd >= 0 && write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size()) && fsync(fd) == 0;
  const int err = errno;
  if (fd >= 0) close(fd);
  if (written) return 0;
  if (error) *error = std::string(kMakingMarker) + " cannot be written in " + folder_ + ": " + ec::SystemReason(err);
  return kStatusWrite;
}

int StationFolder::BeginDatabases(std::string* error) { return AppendToMarker(std::string(kDatabasesLine) + "\n", error); }

int StationFolder::EndMaking(std::string* error) {
  if (SyncEntries() && unlinkat(fd_, kMakingMarker, 0) == 0 && SyncEntries()) return 0;
  if (error) *error = std::string(kMakingMarker) + " cannot be removed from " + folder_ + ": " + ec::SystemReason(errno);
  return kStatusWrite;
}

int StationFolder::UndoMaking(std::string* error) {
  std::vector<std::string> made;
  const std::vector<std::string> entries = Entries(folder_);
  for (const std::string& file : DatabaseFiles()) {
    made.push_back(file);
    for (const char* tail : kJournalTails) made.push_back(file + tail);
    for (const std::string& name : entries)
      if (UnfinishedCopy(name, file)) made.push_back(name);
  }
  made.insert(made.end(), ownFiles_.begin(), ownFiles_.end());
  for (const std::string& name : made) {
    if (unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (error)
      *error = "what a making of the station left in " + folder_ + " cannot be removed: " + name + ": " + ec::SystemReason(errno);
    return kStatusWrite;
  }
  // The files are gone for good before the marker that tells of them.
  if (SyncEntries() && (unlinkat(fd_, kMakingMarker, 0) == 0 || errno == ENOENT) && SyncEntries()) return 0;
  if (error) *error = std::string(kMakingMarker) + " cannot be removed from " + folder_ + ": " + ec::SystemReason(errno);
  return kStatusWrite;
}

}  // namespace station
