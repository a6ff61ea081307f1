#include "platform/qordb/QdbBinding.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>
#include <string>
#include <utility>

#include "base/SystemReason.h"
#include "platform/qordb/QdbFileMark.h"
#include "platform/qordb/QdbFolders.h"

namespace qordb {

namespace {

// SQLite's file formats: the stamp is the header's application_id; a log has a header, then
// frames of a header and a page each; a "-shm" file starts with the log's index (two copies of
// its header, then the checkpoint's state) and its processes' lock bytes.
constexpr int kStampAt = 68;
constexpr int kLogHeader = 32;
constexpr int kFrameHeader = 24;
constexpr uint32_t kLogMagic = 0x377f0682;  // the low bit: the checksums' byte order
constexpr int kIndexPage = 32768;
constexpr int kIndexHeader = 48;
constexpr int kPageSizeAt = 14, kMaxFrameAt = 16, kLastSumAt = 24, kSaltsAt = 32, kBackfilledAt = 96, kIndexBytes = 136;
constexpr off_t kShmLockBytes = 120, kShmLockLength = 9;  // the log's locks and the last one's: held while mapped

uint32_t Big32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
void PutBig32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The stamps drawn here: kStampMark in the top byte, never in the next (so that no stamp drawn
// here is ever taken for one that follows another, as earlier builds' stamps did), the rest drawn
// at random.
constexpr uint32_t kStampMark = 0xEC;
bool Drawn(uint32_t stamp) { return stamp >> 24 == kStampMark && ((stamp >> 16) & 0xFF) != kStampMark; }

uint32_t DrawStamp(uint32_t prior) {
  for (;;) {
    uint32_t r = 0;
    if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r))
      r = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() * 0x9E3779B1u);
    const uint32_t stamp = (kStampMark << 24) | (r & 0xFFFFFF);
    if (Drawn(stamp) && stamp != prior) return stamp;
  }
}

// Earlier builds' stamps: the low half of the stamp before in the top half.
bool Follows(uint32_t next, uint32_t stamp) { return next >> 16 == (stamp & 0xFFFF); }

// Reads n bytes at an offset of a file; whether all were there.
using Reader = std::function<bool(void* to, int n, int64_t at)>;

Reader ReaderOf(int fd) {
  return [fd](void* to, int n, int64_t at) { return pread(fd, to, static_cast<size_t>(n), at) == n; };
}
// Through SQLite's own handle on the file: a descriptor of this process's own closed on the file
// would let go of SQLite's locks on it.
Reader ReaderOf(sqlite3_file* f) {
  return [f](void* to, int n, int64_t at) { return f->pMethods->xRead(f, to, n, at) == SQLITE_OK; };
}

// The stamp in a database file's header, as the file stands.
bool ReadStamp(const Reader& read, uint32_t* stamp) {
  unsigned char header[100];
  if (!read(header, sizeof header, 0) || std::memcmp(header, "SQLite format 3", 16) != 0) return false;
  *stamp = Big32(header + kStampAt);
  return true;
}

// A log's first frame: whether it holds one (salts as its header's, or as salts when given);
// a first frame of page 1 with a stamp tells the log's first stamp.
struct FirstFrame {
  int frameSize = 0;
  unsigned char salts[8]{};
  bool stamped = false;  // a page 1 with a stamp: made by a commit that stamped it
  uint32_t first = 0;
};

bool ReadFirstFrame(const Reader& read, const unsigned char* salts, FirstFrame* out) {
  unsigned char header[kLogHeader], frame[kFrameHeader], page[100];
  if (!read(header, sizeof header, 0) || (Big32(header) & ~1u) != kLogMagic) return false;
  uint32_t pageSize = Big32(header + 8);
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
  if (!read(frame, sizeof frame, kLogHeader) || !read(page, sizeof page, kLogHeader + kFrameHeader)) return false;
  std::memcpy(out->salts, salts ? salts : header + 16, 8);
  if (std::memcmp(frame + 8, out->salts, 8) != 0) return false;
  out->frameSize = kFrameHeader + static_cast<int>(pageSize);
  out->first = Big32(page + kStampAt);
  out->stamped = Big32(frame) == 1 && out->first != 0;
  return true;
}

// Whether a page-1 frame among the log's first frames holds stamp.
bool StampInLog(const Reader& read, const FirstFrame& log, uint32_t frames, uint32_t stamp) {
  for (uint32_t i = frames; i-- > 0;) {
    unsigned char frame[kFrameHeader], value[4];
    const int64_t at = kLogHeader + int64_t{i} * log.frameSize;
    if (read(frame, sizeof frame, at) && Big32(frame) == 1 && std::memcmp(frame + 8, log.salts, 8) == 0 &&
        read(value, sizeof value, at + kFrameHeader + kStampAt) && Big32(value) == stamp)
      return true;
  }
  return false;
}

// Whether every page the log's committed frames (of its first frames) hold stands in the file as
// the log's last version of it has it, page 1's stamp and mark aside: all of the log is in the file, and
// applying it again changes nothing.
bool AllInFile(const Reader& readLog, const Reader& readFile, const FirstFrame& log, uint32_t frames) {
  const int pageSize = log.frameSize - kFrameHeader;
  uint32_t committed = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    unsigned char frame[kFrameHeader];
    if (!readLog(frame, sizeof frame, kLogHeader + int64_t{i} * log.frameSize) ||
        std::memcmp(frame + 8, log.salts, 8) != 0)
      break;
    if (Big32(frame + 4) != 0) committed = i + 1;  // a commit's last frame gives the database's size
  }
  std::set<uint32_t> seen;
  std::vector<unsigned char> inLog(static_cast<size_t>(pageSize)), inFile(static_cast<size_t>(pageSize));
  for (uint32_t i = committed; i-- > 0;) {
    unsigned char frame[kFrameHeader];
    const int64_t at = kLogHeader + int64_t{i} * log.frameSize;
    if (!readLog(frame, sizeof frame, at)) return false;
    const uint32_t page = Big32(frame);
    if (page == 0 || !seen.insert(page).second) continue;
    if (!readLog(inLog.data(), pageSize, at + kFrameHeader) ||
        !readFile(inFile.data(), pageSize, int64_t{page - 1} * pageSize))
      return false;
    if (page == 1) {
      for (auto* p : {inLog.data(), inFile.data()}) {
        std::memset(p + kStampAt, 0, 4);
        std::memset(p + kMarkAt, 0, kMarkBytes);
      }
    }
    if (inLog != inFile) return false;
  }
  return true;
}

// Whether a file holding stamp and a log whose first frame is first (of frames) belong together:
// the log's page-1 frames hold the file's stamp; or, for logs of earlier builds, the log was
// begun after it; or all of the log is in the file.
bool Belong(const Reader& readLog, const Reader& readFile, const FirstFrame& first, uint32_t frames, uint32_t stamp) {
  if (!first.stamped) return true;  // nothing tells
  if (first.first == stamp || StampInLog(readLog, first, frames, stamp)) return true;
  if (!(Drawn(first.first) && Drawn(stamp)) && Follows(first.first, stamp)) return true;
  return AllInFile(readLog, readFile, first, frames);
}

// The log's index in the "-shm" file SQLite has mapped for db's file.
struct Index {
  bool mapped = false;
  uint32_t frames = 0, backfilled = 0;
  unsigned char salts[8]{};
  uint32_t pageSize = 0;
  uint32_t lastSum[2]{};  // the checksum of the log's last frame (its frame header's, big-endian there)
};

bool ReadIndex(sqlite3_file* f, Index* index) {
  volatile void* mapped = nullptr;
  if (f->pMethods->iVersion < 2 || f->pMethods->xShmMap(f, 0, kIndexPage, 0, &mapped) != SQLITE_OK || !mapped)
    return false;
  const volatile unsigned char* m = static_cast<const volatile unsigned char*>(mapped);
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char copy[kIndexBytes];
    for (int i = 0; i < kIndexBytes; ++i) copy[i] = m[i];
    // A writer between its two copies of the header: read again.
    if (std::memcmp(copy, copy + kIndexHeader, kIndexHeader) != 0 || copy[12] == 0) continue;
    std::memcpy(&index->frames, copy + kMaxFrameAt, 4);
    std::memcpy(index->salts, copy + kSaltsAt, 8);
    std::memcpy(&index->backfilled, copy + kBackfilledAt, 4);
    uint16_t size = 0;
    std::memcpy(&size, copy + kPageSizeAt, 2);
    index->pageSize = (size & 0xFE00u) + ((size & 1u) << 16);
    std::memcpy(index->lastSum, copy + kLastSumAt, 8);
    index->mapped = true;
    return true;
  }
  return false;
}

sqlite3_file* FileOf(sqlite3* db, int op) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", op, &f) != SQLITE_OK || !f || !f->pMethods) return nullptr;
  return f;
}

// The stamp db's view of its file holds.
int ViewStamp(sqlite3* db, uint32_t* stamp) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA main.application_id", -1, &s, nullptr);
  if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    *stamp = static_cast<uint32_t>(sqlite3_column_int(s, 0));
    rc = SQLITE_OK;
  }
  sqlite3_finalize(s);
  return rc;
}

// What this process knows of each database file, by its path: the file as it last found it
// whole (st and stamp, with the log's salts as they were then), the stamp its commit under way
// wrote into the file's header, and the stamps it saw the file hold before a newer one: a file
// holds none of those again.
struct Found {
  // The log as this process last saw it through the index (LogWentBack): its salts, its frames
  // and the station's count of its starts then.
  bool logSeen = false;
  unsigned char logSalts[8]{};
  uint32_t logFrames = 0;
  uint32_t logStarts = 0;
  bool whole = false;
  struct stat st {};
  uint32_t stamp = 0;
  unsigned char salts[8]{};
  uint32_t stamping = 0;
  std::set<uint32_t> replaced;
  // The log's index and the file at its name (when looked at) as the commit under way was checked
  // (CheckAndStamp), for CommitLanded.
  bool checked = false;
  Index beforeCommit;
  bool checkedNamed = false;
  struct stat checkedSt {};
};
std::map<std::string, Found> foundWhole;

// The station's shared file of starting stamps (UseStampFile), and a database's place in it.
int stampFd = -1;
off_t StartingStampAt(const char* path) {
  uint32_t h = 2166136261u;
  for (const char* p = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path; *p; ++p)
    h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return kStartingStampsAt + 4 * static_cast<off_t>(h % kStartingStamps);
}
uint32_t StartingStamp(const char* path) {
  unsigned char value[4];
  return stampFd >= 0 && pread(stampFd, value, 4, StartingStampAt(path)) == 4 ? Big32(value) : 0;
}
void TellStartingStamp(const char* path, uint32_t stamp) {
  unsigned char value[4];
  PutBig32(value, stamp);
  // Unsaid (a file cut short), a process ending before its commit may leave the others taking
  // the file for one put back: they refuse saves, and lose nothing.
  WriteWithin(stampFd, value, 4, StartingStampAt(path));
}

// Whether db's file (at name), holding stamp, holds what the server last wrote, as the log's index
// says. While the log holds frames the file does not, the file's stamp is one of the log's page-1
// frames; with all of the log in the file, the file is the database SQLite reads, and its stamp
// the one db's view holds (unless it holds a stamp a process is starting a log with). A stamp
// this process saw replaced never stands there again.
bool Holds(sqlite3* db, const char* name, const Index& index, uint32_t stamp, bool byView = true) {
  const Found& known = foundWhole[name];
  if (stamp == known.stamping || stamp == StartingStamp(name)) return true;
  if (known.replaced.count(stamp)) return false;
  if (index.frames > index.backfilled) {
    sqlite3_file* log = FileOf(db, SQLITE_FCNTL_JOURNAL_POINTER);
    FirstFrame first;
    if (!log || !ReadFirstFrame(ReaderOf(log), index.salts, &first) || !first.stamped) return true;
    return first.first == stamp || StampInLog(ReaderOf(log), first, index.frames, stamp) ||
           (!(Drawn(first.first) && Drawn(stamp)) && Follows(first.first, stamp));
  }
  uint32_t view = 0;
  if (!byView || ViewStamp(db, &view) != SQLITE_OK || !Drawn(view)) return true;  // nothing tells
  return stamp == view;
}

constexpr char kWrittenOver[] = "was written over (a backup put back in its place?)";
constexpr char kWentBack[] =
    "went back to an earlier moment (the station's folder, or this database with its log, put back from a backup?)";

// Whether the log file holds the log index indexes: its header's salts, and every frame's bytes.
bool LogFileIsIndexed(sqlite3* db, const Index& index) {
  if (index.frames == 0) return true;
  sqlite3_file* log = FileOf(db, SQLITE_FCNTL_JOURNAL_POINTER);
  if (!log) return true;  // not opened by this handle yet: SQLite reads it through the index first
  unsigned char header[kLogHeader];
  sqlite3_int64 size = 0;
  if (log->pMethods->xRead(log, header, sizeof header, 0) != SQLITE_OK || (Big32(header) & ~1u) != kLogMagic ||
      std::memcmp(header + 16, index.salts, 8) != 0 || log->pMethods->xFileSize(log, &size) != SQLITE_OK)
    return false;
  uint32_t pageSize = Big32(header + 8);
  if (pageSize == 1) pageSize = 65536;
  return size >= kLogHeader + int64_t{index.frames} * (kFrameHeader + pageSize);
}

// db's log (file at name) as index tells it, against what this process last saw of it: the same
// log (its salts) never holds fewer frames, and another one holding frames is one the station
// counted as started since (LogStartCount: a log put back with its index holds an older count or
// none past it). With logFile, the log file is looked at too (LogFileIsIndexed: one put back under
// an index left standing). "" (what it sees remembered) or what became of the file.
std::string LogWentBack(sqlite3* db, const char* name, const Index& index, bool logFile) {
  if (!index.mapped) return "";
  Found& known = foundWhole[name];
  const bool sameLog = known.logSeen && std::memcmp(known.logSalts, index.salts, 8) == 0;
  if (sameLog && index.frames < known.logFrames) return kWentBack;
  if (logFile && !LogFileIsIndexed(db, index)) {
    // A save that starts the log over writes the index's new header before the log file's (with
    // its first frame): a look outside the file's write lock that met one between tells nothing.
    Index again;
    sqlite3_file* file = FileOf(db, SQLITE_FCNTL_FILE_POINTER);
    if (!file || !ReadIndex(file, &again) || again.frames != index.frames ||
        std::memcmp(again.salts, index.salts, 8) != 0)
      return "";
    return kWentBack;
  }
  if (sameLog) {
    known.logFrames = index.frames;
    return "";
  }
  uint32_t starts = 0;
  const bool counted = LogStartCount(name, &starts);
  if (known.logSeen && index.frames > 0 && counted && starts <= known.logStarts) return kWentBack;
  known.logSeen = true;
  std::memcpy(known.logSalts, index.salts, 8);
  known.logFrames = index.frames;
  // A log with no frames yet may take its salts as its header is written (counted before the
  // index shows them): the count read then may be that log's own.
  if (counted) known.logStarts = index.frames == 0 && starts > 0 ? starts - 1 : starts;
  return "";
}

// db's file checked against what the server last wrote: "" or what became of it; found whole, it
// is remembered. A file unchanged since it was last found whole, its log not started over since,
// is not read. *index: the log's index as read (frames 0 when not mapped). named: the file at its
// name as the caller just looked at it, else looked at here. withLog false: the log is not looked
// at (LogWentBack), the caller looks at it itself. byView false: with every frame of the log in
// the file, the stamp the handle's view holds tells nothing.
std::string Check(sqlite3* db, Index* index, const struct stat* named = nullptr, bool withLog = true,
                  bool byView = true) {
  const char* name = sqlite3_db_filename(db, "main");
  sqlite3_file* file = FileOf(db, SQLITE_FCNTL_FILE_POINTER);
  struct stat st {};
  // A file removed is told where its name is looked at (NotAtItsName).
  if (!name || !*name || !file || (named ? (st = *named, false) : lstat(name, &st) != 0)) return "";
  *index = Index{};
  if (!ReadIndex(file, index)) return "";  // no log mapped: nothing to tell by
  if (std::string what = withLog ? LogWentBack(db, name, *index, true) : ""; !what.empty()) return what;
  Found& known = foundWhole[name];
  if (known.whole && SameFile(known.st, st) && std::memcmp(known.salts, index->salts, 8) == 0) return "";
  uint32_t stamp = 0;
  if (!ReadStamp(ReaderOf(file), &stamp) || !Holds(db, name, *index, stamp, byView) || !HoldsStationsMark(file, name))
    return kWrittenOver;
  if (known.stamp != 0 && known.stamp != stamp) known.replaced.insert(known.stamp);
  known.whole = true;
  known.st = st;
  known.stamp = stamp;
  std::memcpy(known.salts, index->salts, 8);
  return "";
}

// An open descriptor, closed at the end of the scope.
struct Descriptor {
  int fd;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Whether a process has the "-shm" file at path mapped (SQLite holds its lock bytes meanwhile).
bool MappedByAnother(const std::string& path) {
  const Descriptor shm(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (shm.fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShmLockBytes;
  lock.l_len = kShmLockLength;
  return fcntl(shm.fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// A name beside path for a log set aside, standing nowhere yet: "<log>.aside-<date>-<time>",
// with a counter after it where that stands.
std::string AsideName(const std::string& log) {
  char when[32] = "";
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local)) strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
  const std::string base = log + ".aside-" + when;
  std::string name = base;
  struct stat st {};
  for (int n = 2; lstat(name.c_str(), &st) == 0; ++n) name = base + "-" + std::to_string(n);
  return name;
}

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

std::string CheckAndStamp(sqlite3* db, int* rc, const struct stat* named) {
  *rc = SQLITE_OK;
  Index index;
  if (std::string what = Check(db, &index, named); !what.empty()) return what;
  if (const char* name = sqlite3_db_filename(db, "main"); name && *name && index.mapped) {
    Found& known = foundWhole[name];
    known.checked = true;
    known.beforeCommit = index;
    known.checkedNamed = named != nullptr;
    if (named) known.checkedSt = *named;
  }
  // A log that is empty, or all of it in the file, may start over with this commit: the file's
  // header takes a new stamp first, synced, then the commit's page 1.
  const char* name = sqlite3_db_filename(db, "main");
  sqlite3_file* file = FileOf(db, SQLITE_FCNTL_FILE_POINTER);
  if (!name || !*name || !file || !index.mapped || index.frames != index.backfilled) return "";
  uint32_t view = 0;
  if ((*rc = ViewStamp(db, &view)) != SQLITE_OK) return "";
  const uint32_t stamp = DrawStamp(view);
  unsigned char value[4];
  PutBig32(value, stamp);
  Found& known = foundWhole[name];
  known.stamping = stamp;
  known.whole = false;
  TellStartingStamp(name, stamp);
  if ((*rc = file->pMethods->xWrite(file, value, 4, kStampAt)) != SQLITE_OK ||
      (*rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL)) != SQLITE_OK)
    return "";
  // The file as this stamp left it, for CommitLanded.
  known.checkedNamed = known.checkedNamed && lstat(name, &known.checkedSt) == 0;
  *rc = sqlite3_exec(db, ("PRAGMA main.application_id=" + std::to_string(static_cast<int32_t>(stamp))).c_str(),
                     nullptr, nullptr, nullptr);
  return "";
}

void Committed(sqlite3* db) {
  const char* name = sqlite3_db_filename(db, "main");
  if (!name) return;
  const auto it = foundWhole.find(name);
  if (it == foundWhole.end() || it->second.stamping == 0) return;
  Found& known = it->second;
  // Found whole after the commit (CommitLanded), the file holds the new stamp already.
  if (known.stamp != 0 && known.stamp != known.stamping) known.replaced.insert(known.stamp);
  known.stamp = known.stamping;
  known.stamping = 0;
}

std::string CommitLanded(sqlite3* db, const struct stat* named) {
  const char* name = sqlite3_db_filename(db, "main");
  sqlite3_file* file = FileOf(db, SQLITE_FCNTL_FILE_POINTER);
  sqlite3_file* log = FileOf(db, SQLITE_FCNTL_JOURNAL_POINTER);
  if (!name || !*name || !file || !log) return "";
  const auto it = foundWhole.find(name);
  if (it == foundWhole.end() || !std::exchange(it->second.checked, false)) return "";
  Found& known = it->second;
  const Index before = known.beforeCommit;
  Index index;
  // The file: as it was checked, else found whole again (its log is looked at below).
  if (named && known.checkedNamed && SameFile(known.checkedSt, *named)) {
    if (!ReadIndex(file, &index)) return "";
  } else if (std::string what = Check(db, &index, named, false); !what.empty() || !index.mapped) {
    return what;
  }
  // The log: the frame before the commit's still holds the checksum the index gave it then (a
  // frame's checksum covers every frame before it); a log started over holds the index's salts.
  unsigned char frame[kFrameHeader];
  if (before.frames > 0 && before.pageSize >= 512 && std::memcmp(before.salts, index.salts, 8) == 0) {
    const int64_t at = kLogHeader + int64_t{before.frames - 1} * (kFrameHeader + before.pageSize);
    if (log->pMethods->xRead(log, frame, sizeof frame, at) != SQLITE_OK || std::memcmp(frame + 8, index.salts, 8) != 0 ||
        Big32(frame + 16) != before.lastSum[0] || Big32(frame + 20) != before.lastSum[1])
      return kWentBack;
    // The same log holds the commit's frames: an index copied back from before them is fewer.
    if (known.logSeen && std::memcmp(known.logSalts, index.salts, 8) == 0)
      known.logFrames = std::max(known.logFrames, index.frames);
    return "";
  }
  unsigned char header[kLogHeader];
  if (log->pMethods->xRead(log, header, sizeof header, 0) != SQLITE_OK || (Big32(header) & ~1u) != kLogMagic ||
      std::memcmp(header + 16, index.salts, 8) != 0)
    return kWentBack;
  return "";
}

std::string WrittenOver(sqlite3* db, bool look) {
  Index index;
  std::string what = Check(db, &index, nullptr, true, !look);
  if (what.empty() || sqlite3_get_autocommit(db) == 0) return what;
  // Looked at again under the file's write lock: no process is starting its log over meanwhile.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return look ? "" : what;
  what = Check(db, &index, nullptr, true, !look);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return what;
}

bool ChangedSinceFoundWhole(sqlite3* db, const struct stat& named) {
  const char* name = sqlite3_db_filename(db, "main");
  if (!name || !*name) return false;
  const auto it = foundWhole.find(name);
  return it == foundWhole.end() || !it->second.whole || !SameFile(it->second.st, named);
}

std::string WentBack(sqlite3* db, bool logFile) {
  const char* name = sqlite3_db_filename(db, "main");
  sqlite3_file* file = FileOf(db, SQLITE_FCNTL_FILE_POINTER);
  Index index;
  if (!name || !*name || !file || !ReadIndex(file, &index)) return "";
  return LogWentBack(db, name, index, logFile);
}

bool LogStateOf(sqlite3* db, LogState* state) {
  sqlite3_file* file = FileOf(db, SQLITE_FCNTL_FILE_POINTER);
  return file && LogStateOf(file, state);
}

bool LogStateOf(sqlite3_file* file, LogState* state) {
  Index index;
  if (!ReadIndex(file, &index)) return false;
  state->frames = index.frames;
  state->copied = index.backfilled;
  std::memcpy(&state->salt, index.salts, sizeof state->salt);
  return true;
}

void ForgetFiles() { foundWhole.clear(); }

bool OpenElsewhere(const std::string& path) { return MappedByAnother(path + "-shm"); }

void UseStampFile(int fd) { stampFd = fd; }

bool BindLog(const std::string& path, std::string* told, std::string* refused) {
  const std::string log = path + "-wal";
  // Read again while another process changed either file meanwhile (a checkpoint, a log begun
  // anew): what is read must be one moment's.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const Descriptor database(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const Descriptor logFile(open(log.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {}, logSt {};
    if (database.fd < 0 || logFile.fd < 0 || fstat(database.fd, &st) != 0 || fstat(logFile.fd, &logSt) != 0 ||
        !S_ISREG(st.st_mode) || !S_ISREG(logSt.st_mode))
      return true;
    uint32_t stamp = 0;
    FirstFrame first;
    // A file that is no database is refused where it is opened; a log without a frame applies nothing.
    if (!ReadStamp(ReaderOf(database.fd), &stamp) || !ReadFirstFrame(ReaderOf(logFile.fd), nullptr, &first))
      return true;
    const auto frames = static_cast<uint32_t>((logSt.st_size - kLogHeader) / first.frameSize);
    const bool own = Belong(ReaderOf(logFile.fd), ReaderOf(database.fd), first, frames, stamp);
    FirstFrame again;
    struct stat now {}, logNow {};
    if (lstat(path.c_str(), &now) != 0 || !SameFile(st, now) || lstat(log.c_str(), &logNow) != 0 ||
        logNow.st_ino != logSt.st_ino || !ReadFirstFrame(ReaderOf(logFile.fd), nullptr, &again) ||
        std::memcmp(again.salts, first.salts, 8) != 0)
      continue;
    if (own) return true;
    const std::string name = BaseName(path), logName = BaseName(log);
    // Under a write lock on the database's lock bytes nobody opens it meanwhile.
    const Descriptor lockFd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kSqliteLockBytes;
    lock.l_len = kSqliteLockLength;
    if (lockFd.fd < 0 || fcntl(lockFd.fd, F_OFD_SETLK, &lock) != 0 || MappedByAnother(path + "-shm")) {
      *refused = "database file " + name + " was put back or written over while a program had the station open: " +
                 logName + " is the log of the file it replaced; close every program of the station and start it " +
                 "again, and put a station's files back only while every workstation is closed";
      return false;
    }
    const std::string aside = AsideName(log);
    if (rename(log.c_str(), aside.c_str()) != 0) {
      *refused = "database file " + name + " was put back after its log " + logName + " was written, and the log " +
                 "cannot be set aside: " + ec::SystemReason(errno);
      return false;
    }
    unlink((path + "-shm").c_str());
    *told = "database file " + name + " was put back after its log was written: " + logName +
            ", another file's log, is set aside as " + BaseName(aside) + " and not applied; " + name +
            " opens as it stands";
    return true;
  }
  return true;
}

}  // namespace qordb
