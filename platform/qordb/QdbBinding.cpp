#include "platform/qordb/QdbBinding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
constexpr int kMaxFrameAt = 16, kSaltsAt = 32, kBackfilledAt = 96, kIndexBytes = 136;
constexpr off_t kShmLockBytes = 120, kShmLockLength = 9;  // the log's locks and the last one's: held while mapped

uint32_t Big32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The stamp a commit gives a file that stands as st and holds prior: the low half of prior
// (the stamp it follows) above a digest of the file as it stands (its inode, size and time of
// its last write: not its change time, which a chmod of the station's files moves too); never
// 0 (a file no commit of the server stamped).
uint32_t NextStamp(const struct stat& st, uint32_t prior) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ prior;
  for (const uint64_t v :
       {uint64_t(st.st_ino), uint64_t(st.st_size), uint64_t(st.st_mtim.tv_sec), uint64_t(st.st_mtim.tv_nsec)}) {
    h = (h ^ v) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
  }
  const auto digest = static_cast<uint32_t>((h ^ (h >> 32)) & 0xFFFF);
  return (prior << 16) | (digest != 0 ? digest : 1);
}

// Whether stamp is the one a commit that stamped next followed.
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

// Whether a page-1 frame of the log's first frames holds stamp: looked for from frame from
// back to the first, then on to the last (a checkpoint carries the last page 1 up to where it
// went into the file).
bool StampInLog(const Reader& read, const FirstFrame& log, uint32_t frames, uint32_t from, uint32_t stamp) {
  if (from > frames) from = frames;
  const auto holds = [&](uint32_t i) {
    unsigned char frame[kFrameHeader], value[4];
    const int64_t at = kLogHeader + int64_t{i} * log.frameSize;
    return read(frame, sizeof frame, at) && Big32(frame) == 1 && std::memcmp(frame + 8, log.salts, 8) == 0 &&
           read(value, sizeof value, at + kFrameHeader + kStampAt) && Big32(value) == stamp;
  };
  for (uint32_t i = from; i-- > 0;)
    if (holds(i)) return true;
  for (uint32_t i = from; i < frames; ++i)
    if (holds(i)) return true;
  return false;
}

// Whether a page the log holds (page 1 aside) stands in the file as one of its versions there,
// looking back from frame from: a checkpoint took part of the log into the file.
bool PartInFile(const Reader& readLog, const Reader& readFile, const FirstFrame& log, uint32_t frames, uint32_t from) {
  const int pageSize = log.frameSize - kFrameHeader;
  std::vector<unsigned char> inLog(static_cast<size_t>(pageSize)), inFile(static_cast<size_t>(pageSize));
  for (uint32_t i = std::min(from, frames); i-- > 0;) {
    unsigned char frame[kFrameHeader];
    const int64_t at = kLogHeader + int64_t{i} * log.frameSize;
    if (!readLog(frame, sizeof frame, at) || std::memcmp(frame + 8, log.salts, 8) != 0) continue;
    const uint32_t page = Big32(frame);
    if (page <= 1 || !readLog(inLog.data(), pageSize, at + kFrameHeader) ||
        !readFile(inFile.data(), pageSize, int64_t{page - 1} * pageSize))
      continue;
    if (inLog == inFile) return true;
  }
  return false;
}

// Whether a file standing as st with stamp and a log whose first frame is first (of frames;
// from: those a checkpoint may have taken into the file) belong together: the log was begun on
// this file as it stands; or its page 1 went into the file; or the file holds the stamp the log
// began after, and part of the log went into it.
bool Belong(const Reader& readLog, const Reader& readFile, const FirstFrame& first, uint32_t frames, uint32_t from,
            const struct stat& st, uint32_t stamp) {
  if (!first.stamped) return true;  // a log of builds before the stamps: nothing tells
  if (NextStamp(st, stamp) == first.first || StampInLog(readLog, first, frames, from, stamp)) return true;
  return Follows(first.first, stamp) && PartInFile(readLog, readFile, first, frames, from);
}

// The log's index in the "-shm" file SQLite has mapped for db's file.
struct Index {
  uint32_t frames = 0, backfilled = 0;
  unsigned char salts[8]{};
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
// whole (st, stamp, when whole), the stamp of its commit under way and the one it follows, and
// the stamps its commits replaced: the file holds none of those again while its log is empty.
struct Found {
  bool whole = false;
  struct stat st {};
  uint32_t stamp = 0;
  uint32_t stamping = 0, prior = 0;
  std::set<uint32_t> replaced;
};
std::map<std::string, Found> foundWhole;

// Whether db's file, standing as st and holding stamp, holds what its log and db's view of it
// say: with the log empty, the view's stamp; else the log belongs to it (Belong).
bool HoldsWhatTheLogSays(sqlite3* db, sqlite3_file* file, const struct stat& st, uint32_t stamp, uint32_t view,
                         const Found& known) {
  Index index;
  if (!ReadIndex(file, &index)) return true;  // no log mapped: nothing to tell by
  // A handle opened since reads the file as it stands: a stamp this process's commits replaced
  // tells an older file.
  if (index.frames == 0) return stamp == view && known.replaced.count(stamp) == 0;
  sqlite3_file* log = FileOf(db, SQLITE_FCNTL_JOURNAL_POINTER);
  FirstFrame first;
  if (!log || !ReadFirstFrame(ReaderOf(log), index.salts, &first)) return true;
  return Belong(ReaderOf(log), ReaderOf(file), first, index.frames, index.backfilled, st, stamp);
}

constexpr char kWrittenOver[] = "was written over (a backup put back in its place?)";

// db's file (at name, standing as st) checked against what the server last wrote, with view the
// stamp db's view holds: "" or what became of it. Found whole, it is remembered.
std::string Check(sqlite3* db, sqlite3_file* file, const char* name, const struct stat& st, uint32_t view) {
  uint32_t stamp = 0;
  if (!ReadStamp(ReaderOf(file), &stamp)) return kWrittenOver;
  Found& known = foundWhole[name];
  if (known.whole && SameFile(known.st, st) && known.stamp == stamp) return "";
  if (!HoldsWhatTheLogSays(db, file, st, stamp, view, known)) return kWrittenOver;
  known.whole = true;
  known.st = st;
  known.stamp = stamp;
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

std::string CheckAndStamp(sqlite3* db, int* rc) {
  *rc = SQLITE_OK;
  const char* name = sqlite3_db_filename(db, "main");
  sqlite3_file* file = FileOf(db, SQLITE_FCNTL_FILE_POINTER);
  struct stat st {};
  // A file removed is told where its name is looked at (NotAtItsName).
  if (!name || !*name || !file || lstat(name, &st) != 0) return "";
  uint32_t view = 0;
  if ((*rc = ViewStamp(db, &view)) != SQLITE_OK) return "";
  if (std::string what = Check(db, file, name, st, view); !what.empty()) return what;
  Found& known = foundWhole[name];
  known.stamping = NextStamp(st, view);
  known.prior = view;
  const std::string stamp = "PRAGMA main.application_id=" + std::to_string(static_cast<int32_t>(known.stamping));
  *rc = sqlite3_exec(db, stamp.c_str(), nullptr, nullptr, nullptr);
  return "";
}

void Committed(sqlite3* db) {
  const char* name = sqlite3_db_filename(db, "main");
  if (!name) return;
  const auto it = foundWhole.find(name);
  if (it == foundWhole.end() || it->second.stamping == 0) return;
  if (it->second.prior != 0) it->second.replaced.insert(it->second.prior);
  it->second.stamping = 0;
}

std::string WrittenOver(sqlite3* db) {
  const char* name = sqlite3_db_filename(db, "main");
  sqlite3_file* file = FileOf(db, SQLITE_FCNTL_FILE_POINTER);
  struct stat st {};
  if (!name || !*name || !file || lstat(name, &st) != 0) return "";
  uint32_t view = 0;
  if (ViewStamp(db, &view) != SQLITE_OK) {
    // The view cannot be read: written over where the file changed since it was last found whole.
    const auto it = foundWhole.find(name);
    return it != foundWhole.end() && it->second.whole && !SameFile(it->second.st, st) ? kWrittenOver : "";
  }
  return Check(db, file, name, st, view);
}

void ForgetFiles() { foundWhole.clear(); }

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
    const bool own = Belong(ReaderOf(logFile.fd), ReaderOf(database.fd), first, frames, frames, st, stamp);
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
                 "cannot be set aside: " + std::strerror(errno);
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
