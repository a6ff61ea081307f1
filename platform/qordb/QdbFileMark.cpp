#include "platform/qordb/QdbFileMark.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/MadeAnewInChild.h"
#include "platform/qordb/QdbFolders.h"

namespace qordb {

namespace {

// A database's record in the commit lock file: its name's hash (never 0: 0 is a free record),
// the mark its file last got, the one a write under way gives it, the count of its log's starts,
// the start count a fold last found all of its log in the file at, and the file's modification
// time (in nanoseconds) and size as the server last wrote it.
constexpr long kNameAt = 0, kLastAt = 8, kPendingAt = 16, kStartsAt = 24, kEmptiedAt = 28, kWrittenAt = 32,
               kSizeAt = 40;
static_assert(kSizeAt + 8 <= kMarkRecordBytes && kMarksAt + kMarks * kMarkRecordBytes <= kMarkMakingLock);

// The commit lock file, the folder and the records found, by database path; a forked child
// starts with none (its handles are its parent's).
struct Marks {
  std::mutex mu;
  int fd = -1;
  std::string folder;
  std::map<std::string, long> records;  // the record's offset in the file
};
Marks marks;
std::atomic<bool> writesStopped{false};  // StopWrites
[[maybe_unused]] const bool marksAnewInChild = forkfresh::MadeAnewInChild<marks>();

uint32_t NameHash(const char* path) {
  uint32_t h = 2166136261u;
  const char* slash = std::strrchr(path, '/');
  for (const char* p = slash ? slash + 1 : path; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h ? h : 1;
}

template <class T>
bool GetField(long at, T* v) {
  return pread(marks.fd, v, sizeof *v, at) == static_cast<ssize_t>(sizeof *v);
}
template <class T>
bool PutField(long at, T v) {
  return WriteWithin(marks.fd, &v, sizeof v, at);
}

// Takes (or lets go) the byte a process making a record locks; a few tries while another holds
// it (it holds it for a few reads and writes).
bool MakingLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kMarkMakingLock;
  lock.l_len = 1;
  for (int tries = 0; tries < 200; ++tries) {
    if (fcntl(marks.fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The offset of path's record (marks.mu held), made with its file's mark `made` where there is
// none and made is given; -1 when there is none (no file of records, every record taken).
long RecordOf(const std::string& path, const uint64_t* made) {
  if (marks.fd < 0) return -1;
  const uint32_t hash = NameHash(path.c_str());
  // A record found before is still there unless the file was cut short or emptied meanwhile.
  if (const auto it = marks.records.find(path); it != marks.records.end()) {
    uint32_t name = 0;
    if (GetField(it->second + kNameAt, &name) && name == hash) return it->second;
    marks.records.erase(it);
  }
  const auto find = [hash](long* free) {
    *free = -1;
    for (int i = 0; i < kMarks; ++i) {
      const long at = kMarksAt + kMarkRecordBytes * static_cast<long>((hash + i) % kMarks);
      uint32_t name = 0;
      if (!GetField(at + kNameAt, &name)) return -1L;
      if (name == hash) return at;
      if (name == 0) {
        *free = at;
        return -1L;
      }
    }
    return -1L;
  };
  long free = -1;
  long at = find(&free);
  if (at < 0 && made && free >= 0 && MakingLock(F_WRLCK)) {
    at = find(&free);
    if (at < 0 && free >= 0 && PutField<uint64_t>(free + kLastAt, *made) && PutField<uint64_t>(free + kPendingAt, 0) &&
        PutField<uint32_t>(free + kStartsAt, 0) && PutField<uint32_t>(free + kEmptiedAt, 0) &&
        PutField<int64_t>(free + kWrittenAt, 0) && PutField<int64_t>(free + kSizeAt, 0) &&
        PutField<uint32_t>(free + kNameAt, hash))
      at = free;
    MakingLock(F_UNLCK);
  }
  if (at >= 0) marks.records[path] = at;
  return at;
}

// The file at path as it stands: its modification time in nanoseconds and its size (0, 0: none).
std::pair<int64_t, int64_t> Standing(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {0, 0};
  return {int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, int64_t{st.st_size}};
}
void RecordStanding(long at, const std::string& path) {
  const auto [written, size] = Standing(path);
  PutField<int64_t>(at + kWrittenAt, written);
  PutField<int64_t>(at + kSizeAt, size);
}

// The mark the file real reads holds; false when it has no header yet (being made).
bool FileMark(sqlite3_file* real, uint64_t* mark) {
  unsigned char header[100];
  if (real->pMethods->xRead(real, header, sizeof header, 0) != SQLITE_OK ||
      std::memcmp(header, "SQLite format 3", 16) != 0)
    return false;
  std::memcpy(mark, header + kMarkAt, kMarkBytes);
  return true;
}

// The mark at the file's place only (a write under way holds its header as it found it).
uint64_t MarkNow(sqlite3_file* real) {
  uint64_t mark = 0;
  // A file shorter than its header reads as zeros.
  real->pMethods->xRead(real, &mark, kMarkBytes, kMarkAt);
  return mark;
}

uint64_t DrawMark(uint64_t unlike) {
  for (;;) {
    uint64_t m = 0;
    if (getrandom(&m, sizeof m, 0) != static_cast<ssize_t>(sizeof m))
      m = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
    if (m != 0 && m != unlike) return m;
  }
}

// Whether the file real reads (the database at path) holds a mark of the station's: the last its
// record has, or the one a write under way (or ended before it was recorded) gives it. Read again
// while a write of another process moves them on; a file that holds neither while nothing moves
// is not the station's. *held: its mark. marks.mu held.
bool MarkProven(sqlite3_file* real, const std::string& path, uint64_t* held) {
  if (!FileMark(real, held)) {
    *held = 0;
    return true;  // nothing to prove on a file being made
  }
  const long at = RecordOf(path, held);
  if (at < 0) return true;
  uint64_t seen[3] = {~0ull, ~0ull, ~0ull};
  for (int tries = 0; tries < 1000; ++tries) {
    uint64_t pending = 0, last = 0;
    if (!GetField(at + kPendingAt, &pending) || !GetField(at + kLastAt, &last)) return true;
    if (*held == last) return true;
    if (*held == pending && pending != 0) {
      PutField<uint64_t>(at + kLastAt, pending);  // a write that ended before it was recorded
      return true;
    }
    const uint64_t now[3] = {*held, pending, last};
    if (std::memcmp(now, seen, sizeof now) == 0) return false;
    std::memcpy(seen, now, sizeof now);
    *held = MarkNow(real);
  }
  return false;
}

}  // namespace

void UseMarkFile(int fd, const std::string& folder) {
  std::lock_guard lock(marks.mu);
  writesStopped = false;
  marks.fd = fd;
  marks.folder = fd >= 0 ? folder : std::string();
  marks.records.clear();
}

void StopWrites() { writesStopped = true; }
bool WritesStopped() { return writesStopped.load(std::memory_order_relaxed); }

bool MarkedPath(const char* path) {
  if (!path) return false;
  const std::filesystem::path p(path);
  std::lock_guard lock(marks.mu);
  return !marks.folder.empty() && p.extension() == kFileSuffix && p.parent_path() == marks.folder;
}

int ProveBeforeWrite(MarkedWrites& w, sqlite3_file* real, const char* path) {
  if (!w.station) return SQLITE_OK;
  if (WritesStopped()) return SQLITE_IOERR_WRITE;
  if (w.open) return MarkNow(real) == w.held ? SQLITE_OK : SQLITE_IOERR_WRITE;
  std::lock_guard lock(marks.mu);
  uint64_t held = 0;
  if (!MarkProven(real, path, &held)) return SQLITE_IOERR_WRITE;
  w.held = held;
  w.next = DrawMark(held);
  w.open = true;
  w.changed = false;
  return SQLITE_OK;
}

const void* KeepMark(const MarkedWrites& w, const void* data, int n, sqlite3_int64 at,
                     std::vector<unsigned char>* patched) {
  if (!w.open || at >= kMarkAt + kMarkBytes || at + n <= kMarkAt) return data;
  patched->assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + n);
  unsigned char held[kMarkBytes];
  std::memcpy(held, &w.held, kMarkBytes);
  for (sqlite3_int64 i = std::max<sqlite3_int64>(at, kMarkAt); i < std::min<sqlite3_int64>(at + n, kMarkAt + kMarkBytes); ++i)
    (*patched)[static_cast<size_t>(i - at)] = held[i - kMarkAt];
  return patched->data();
}

void NoteChange(MarkedWrites& w, sqlite3_file* real, const void* data, int n, sqlite3_int64 at) {
  if (!w.open || w.changed) return;
  std::vector<unsigned char> standing(static_cast<size_t>(n));
  w.changed = real->pMethods->xRead(real, standing.data(), n, at) != SQLITE_OK ||
              std::memcmp(standing.data(), data, static_cast<size_t>(n)) != 0;
}

void NoteTruncation(MarkedWrites& w, sqlite3_file* real, sqlite3_int64 size) {
  sqlite3_int64 now = 0;
  if (w.open && !w.changed) w.changed = real->pMethods->xFileSize(real, &now) != SQLITE_OK || now != size;
}

int EndWrites(MarkedWrites& w, sqlite3_file* real, const char* path) {
  if (!w.open) return SQLITE_OK;
  w.open = false;
  uint64_t held = 0;
  // A file left as it was keeps its mark (its record is not written); one left without a header
  // (cut short) takes none.
  if (!w.changed || !FileMark(real, &held)) return SQLITE_OK;
  // Recorded as coming before the file holds it, as the file's once it does.
  std::lock_guard lock(marks.mu);
  const long at = RecordOf(path, nullptr);
  if (at >= 0) PutField<uint64_t>(at + kPendingAt, w.next);
  if (const int rc = real->pMethods->xWrite(real, &w.next, kMarkBytes, kMarkAt); rc != SQLITE_OK) return rc;
  if (at >= 0) {
    PutField<uint64_t>(at + kLastAt, w.next);
    RecordStanding(at, path);
  }
  return SQLITE_OK;
}

void LogStarts(const char* path) {
  if (!MarkedPath(path)) return;
  std::lock_guard lock(marks.mu);
  uint32_t starts = 0;
  if (const long at = RecordOf(path, nullptr); at >= 0 && GetField(at + kStartsAt, &starts))
    PutField<uint32_t>(at + kStartsAt, starts + 1);
}

bool LogStartCount(const char* path, uint32_t* starts) {
  if (!MarkedPath(path)) return false;
  std::lock_guard lock(marks.mu);
  const long at = RecordOf(path, nullptr);
  return at >= 0 && GetField(at + kStartsAt, starts);
}

void FoldBegins(MarkedWrites& w, const char* path) {
  std::lock_guard lock(marks.mu);
  uint32_t starts = 0;
  const long at = RecordOf(path, nullptr);
  w.startsAtFold = at >= 0 && GetField(at + kStartsAt, &starts) ? starts : -1;
}

void FoldEnds(MarkedWrites& w, const char* path, bool emptied) {
  std::lock_guard lock(marks.mu);
  uint32_t was = 0;
  if (const long at = RecordOf(path, nullptr); at >= 0 && emptied && w.startsAtFold >= 0 &&
      (!GetField(at + kEmptiedAt, &was) || was != static_cast<uint32_t>(w.startsAtFold)))
    PutField<uint32_t>(at + kEmptiedAt, static_cast<uint32_t>(w.startsAtFold));
  w.startsAtFold = -1;
}

void LogRemoved(const char* path) {
  if (!MarkedPath(path)) return;
  std::lock_guard lock(marks.mu);
  uint32_t starts = 0;
  if (const long at = RecordOf(path, nullptr); at >= 0 && GetField(at + kStartsAt, &starts))
    PutField<uint32_t>(at + kEmptiedAt, starts);
}

bool HoldsStationsMark(sqlite3_file* real, const char* path) {
  if (!MarkedPath(path)) return true;
  std::lock_guard lock(marks.mu);
  uint64_t held = 0;
  return MarkProven(real, path, &held);
}

namespace {
// The mark in the header of the file at path, read outside SQLite; false when it is no database.
bool MarkAt(const std::string& path, uint64_t* mark) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char header[100];
  const bool db = pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                  std::memcmp(header, "SQLite format 3", 16) == 0;
  close(fd);
  if (db) std::memcpy(mark, header + kMarkAt, kMarkBytes);
  return db;
}

// Whether the log at path holds a frame (its header and at least one frame's header).
bool LogHoldsFrames(const std::string& log) {
  struct stat st {};
  return lstat(log.c_str(), &st) == 0 && st.st_size > 32 + 24;
}

// Whether no log stands at log's name (a crash leaves a log that started, its header alone where
// the crash came before its frames: nothing of it was lost).
bool LogGone(const std::string& log) {
  struct stat st {};
  return lstat(log.c_str(), &st) != 0 && errno == ENOENT;
}

// Whether the log of path held saves not yet in the file as its record last told, and is gone,
// the file as the server last wrote it.
bool LostLog(long at, const std::string& path, uint32_t* starts) {
  uint32_t emptied = 0;
  int64_t written = 0, size = 0;
  return GetField(at + kStartsAt, starts) && GetField(at + kEmptiedAt, &emptied) && *starts != emptied &&
         LogGone(path + "-wal") && GetField(at + kWrittenAt, &written) && GetField(at + kSizeAt, &size) &&
         Standing(path) == std::make_pair(written, size);
}
}  // namespace

std::string LostLogOf(const std::string& path) {
  if (!MarkedPath(path.c_str())) return "";
  std::lock_guard lock(marks.mu);
  const long at = RecordOf(path, nullptr);
  uint32_t starts = 0;
  if (at < 0 || !LostLog(at, path, &starts)) return "";
  const std::string name = std::filesystem::path(path).filename().string();
  return "database file " + name + " was opened without its log " + name +
         "-wal, which held saves not yet in the file (deleted or lost?): the saves made since its log was last " +
         "folded into the file may be lost; check the last saves and make them again where they are missing";
}

void AdoptMade(const std::string& path, sqlite3* db) {
  uint64_t mark = 0;
  sqlite3_file* file = nullptr;
  if (db && (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
             !file->pMethods))
    return;
  if (!MarkedPath(path.c_str()) || !(file ? FileMark(file, &mark) : MarkAt(path, &mark))) return;
  std::lock_guard lock(marks.mu);
  const long at = RecordOf(path, &mark);
  if (at < 0) return;
  uint32_t starts = 0, emptied = 0;
  // The log's saves are in the file, told lost, or gone with a file written since: none is owed.
  if (GetField(at + kStartsAt, &starts) && GetField(at + kEmptiedAt, &emptied) && starts != emptied &&
      !LogHoldsFrames(path + "-wal"))
    PutField<uint32_t>(at + kEmptiedAt, starts);
  if (const auto [written, size] = Standing(path); written != 0) {
    int64_t was = 0, wasSize = 0;
    if (!GetField(at + kWrittenAt, &was) || was != written || !GetField(at + kSizeAt, &wasSize) || wasSize != size)
      RecordStanding(at, path);
  }
  // Written only where it differs: an opening that finds the station as it left it changes nothing.
  uint64_t last = 0;
  if (!GetField(at + kLastAt, &last) || last != mark) PutField<uint64_t>(at + kLastAt, mark);
}

}  // namespace qordb
