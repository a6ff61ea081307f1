#include "platform/qordb/QdbWriteHook.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "base/MadeAnewInChild.h"
#include "platform/qordb/QdbBinding.h"
#include "platform/qordb/QdbFileMark.h"
#include "platform/qordb/QdbFolders.h"
#include "platform/qordb/QorDbHost.h"

namespace qordb {

namespace {

std::mutex hookMutex;
std::function<void(const char*)> writeHook;
std::atomic<bool> hooked{false};
// A forked child keeps the hook set.
[[maybe_unused]] const bool hookLockAnewInChild = forkfresh::MadeAnewInChild<hookMutex>();

void Before(const char* what) {
  if (!hooked.load(std::memory_order_relaxed)) return;
  std::function<void(const char*)> hook;
  {
    std::lock_guard lock(hookMutex);
    hook = writeHook;
  }
  if (hook) hook(what);
}

thread_local int systemError = 0;

// Keeps errno as a call of the default VFS that answered rc left it, when rc is a failure of the
// system's (a read past the end and the deletion of what is not there are none).
int Kept(int rc) {
  const int kind = rc & 0xFF;
  if ((kind == SQLITE_IOERR && rc != SQLITE_IOERR_DELETE_NOENT && rc != SQLITE_IOERR_SHORT_READ) ||
      kind == SQLITE_FULL || kind == SQLITE_CANTOPEN)
    systemError = errno;
  return rc;
}

sqlite3_vfs* base = nullptr;
sqlite3_vfs vfs{};
sqlite3_io_methods methods{};

// The first "-shm" regions of a handle whose maps are known backed (BackRegion): a map is backed
// once, SQLite asking for it again and again.
constexpr int kBackedRegions = 8;

// One open file: ours first, the default VFS's own right behind it.
struct File {
  sqlite3_file file;
  const char* name;  // a database file's name (SQLite keeps it while the file is open), else null
  dev_t dev;         // and the file its name (or a station log's) named as it was opened
  ino_t ino;
  bool log;          // a "-wal" file
  bool framesWritten;  // frames were written into it since its last sync (not its header only)
  const char* logName;  // a station database's log's name (SQLite keeps it), else null
  MarkedWrites marked;  // a station database's writes, proven against its mark
  volatile void* backed[kBackedRegions];  // a "-shm" region's map whose pages have their blocks
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Of(f)->real(); }

int Close(sqlite3_file* f) {
  if (Of(f)->marked.open) EndWrites(Of(f)->marked, Real(f), Of(f)->name);
  return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return Kept(Real(f)->pMethods->xRead(Real(f), p, n, at)); }
// A log's header: what SQLite writes at its start before its first frame (and may sync alone).
constexpr sqlite3_int64 kLogHeaderBytes = 32;

// The part of a commit shown together with others that this thread's COMMIT is (ShownTogether).
thread_local ShownTogether* tPart = nullptr;
// What this thread's next sync calls first (BeforeNextSync).
thread_local void (*tBeforeSync)() = nullptr;

// The database's name of a log's ("<database>-wal"), else "".
std::string DatabaseOfLog(const char* name) {
  const size_t length = name ? std::strlen(name) : 0;
  return length > 4 && std::strcmp(name + length - 4, "-wal") == 0 ? std::string(name, length - 4) : std::string();
}

// A log whose header is written starts (again).
void LogWrite(File* file, sqlite3_int64 at) {
  if (at >= kLogHeaderBytes) file->framesWritten = true;
  else if (at == 0 && file->logName) LogStarts(DatabaseOfLog(file->logName).c_str());
}

// Nothing is written into a station database's file that does not hold what the station last
// wrote there (QdbFileMark.h).
int Proven(File* file) {
  const int rc = ProveBeforeWrite(file->marked, file->real(), file->name);
  if (rc != SQLITE_OK) systemError = EPERM;
  return rc;
}

// A station database's log once the station went back under the process (StopWrites): left as it
// stands.
bool LogKept(File* file) {
  if (!file->logName || !WritesStopped()) return false;
  systemError = EPERM;
  return true;
}

int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  Before("write");
  File* file = Of(f);
  if (LogKept(file)) return SQLITE_IOERR_WRITE;
  if (file->log) LogWrite(file, at);
  std::vector<unsigned char> patched;
  if (file->marked.station) {
    if (const int rc = Proven(file); rc != SQLITE_OK) return rc;
    p = KeepMark(file->marked, p, n, at, &patched);
    NoteChange(file->marked, file->real(), p, n, at);
  }
  return Kept(Real(f)->pMethods->xWrite(Real(f), p, n, at));
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  Before("truncate");
  if (LogKept(Of(f))) return SQLITE_IOERR_TRUNCATE;
  if (Of(f)->marked.station) {
    if (const int rc = Proven(Of(f)); rc != SQLITE_OK) return rc;
    NoteTruncation(Of(f)->marked, Real(f), size);
  }
  return Kept(Real(f)->pMethods->xTruncate(Real(f), size));
}
int Sync(sqlite3_file* f, int flags) {
  Before("sync");
  if (Of(f)->marked.open)
    if (const int rc = Kept(EndWrites(Of(f)->marked, Real(f), Of(f)->name)); rc != SQLITE_OK) return rc;
  if (const auto before = std::exchange(tBeforeSync, nullptr)) before();
  const int rc = Kept(Real(f)->pMethods->xSync(Real(f), flags));
  // A commit's frames on the disk: SQLite shows them once this returns.
  if (std::exchange(Of(f)->framesWritten, false) && tPart) std::exchange(tPart, nullptr)->Arrive(true);
  return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Kept(Real(f)->pMethods->xLock(Real(f), level)); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Kept(Real(f)->pMethods->xFileControl(Real(f), op, arg)); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
// Why the pages of a "-shm" region could not be given disk blocks: no space where the database's
// file system has little more room for users than the region (its own blocks need some too),
// else an I/O error.
int WhyNotBacked(const char* name, int size) {
  struct statvfs fs {};
  if (!name || statvfs(name, &fs) != 0) return EIO;
  return fs.f_bavail * fs.f_frsize < 4ULL * static_cast<unsigned>(size) ? ENOSPC : EIO;
}

// SQLite extends a "-shm" file by one byte at the end of each memory page; where the file
// system's blocks are smaller than a page, only the page's last block gets disk space, and
// SQLite's first write into the rest of it on a full disk ends the process (SIGBUS). So each
// region mapped gets its pages' blocks first (a write fault taken for each page, nothing
// written); where they cannot be had, the map fails with the system's reason, before SQLite
// touched it. A kernel that cannot fault pages in so (before 5.14) leaves them as SQLite made them.
int BackRegion(File* file, volatile void* at, int size) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
  const auto to = reinterpret_cast<uintptr_t>(at) + static_cast<uintptr_t>(size);
  if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0 || errno != EFAULT) return SQLITE_OK;
  systemError = errno = WhyNotBacked(file->name, size);
  return SQLITE_IOERR_SHMSIZE;
}

int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
  const int rc = Kept(Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p));
  if (rc != SQLITE_OK || !*p) return rc;
  volatile void** known = region >= 0 && region < kBackedRegions ? &Of(f)->backed[region] : nullptr;
  if (known && *known == *p) return SQLITE_OK;
  const int backed = BackRegion(Of(f), *p, size);
  // SQLite keeps the region it is given even with an error: it gets none, and asks again.
  if (backed != SQLITE_OK) *p = nullptr;
  else if (known) *known = *p;
  // SQLite's descriptor on a station's index, found as a handle first maps it (LogReadsHeld): the
  // folds' looks find it remembered, whatever the host's descriptors are by then.
  if (backed == SQLITE_OK && region == 0 && Of(f)->marked.station) (void)LogReadsHeld(Of(f)->name);
  return backed;
}
// SQLite's lock of a log's fold (its checkpoint), among the "-shm" file's locks.
constexpr int kFoldLock = 1;

// HoldInsideNextCopy's hold, this thread's.
thread_local std::function<void()> tCopyHold;
// SQLite's lock of a log's index while it rebuilds it (its recovery), and HoldAtNextRecovery's hold,
// this thread's: before the lock is taken, or once it is.
constexpr int kRecoverLock = 2;
thread_local std::function<void()> tRecoverHold;
thread_local bool tRecoverHoldInside = false;
// The locks of SQLite's read marks of a log, which its look for reads of the log under the write
// lock takes all at once (a RESTART checkpoint; its copy takes them one by one), and
// HoldInsideNextLook's hold, this thread's.
constexpr int kFirstReadMarkLock = 4, kReadMarkLocks = 4;
thread_local std::function<void()> tLookHold;

// A station database's fold begins as its lock is taken and ends as it is let go: its writes end
// (SQLite syncs the file first unless told not to), and whether all of its log is in the file
// then is recorded.
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  File* file = Of(f);
  const bool fold = file->marked.station && (flags & SQLITE_SHM_EXCLUSIVE) && offset <= kFoldLock &&
                    kFoldLock < offset + n;
  if (fold && (flags & SQLITE_SHM_UNLOCK)) {
    EndWrites(file->marked, file->real(), file->name);
    LogState state;
    FoldEnds(file->marked, file->name, LogStateOf(f, &state) && state.frames == state.copied);
  }
  const bool recover = tRecoverHold && (flags & SQLITE_SHM_LOCK) && (flags & SQLITE_SHM_EXCLUSIVE) &&
                       offset <= kRecoverLock && kRecoverLock < offset + n;
  if (recover && !tRecoverHoldInside) std::exchange(tRecoverHold, nullptr)();
  const int rc = Kept(Real(f)->pMethods->xShmLock(Real(f), offset, n, flags));
  if (recover && rc == SQLITE_OK && tRecoverHold) std::exchange(tRecoverHold, nullptr)();
  if (tLookHold && rc == SQLITE_OK && (flags & SQLITE_SHM_LOCK) && (flags & SQLITE_SHM_EXCLUSIVE) &&
      offset == kFirstReadMarkLock && n == kReadMarkLocks)
    std::exchange(tLookHold, nullptr)();
  if (fold && (flags & SQLITE_SHM_LOCK) && rc == SQLITE_OK) {
    FoldBegins(file->marked, file->name);
    if (n == 1 && tCopyHold) std::exchange(tCopyHold, nullptr)();
  }
  return rc;
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
  std::fill(std::begin(Of(f)->backed), std::end(Of(f)->backed), nullptr);
  return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), at, n, p); }
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); }

// Keeps the device and inode of the file the name of a database file just opened names, where it
// is the handle's (the name looked at on both sides of SQLite's own look, which compares the name's
// file with the handle's), else none (inode 0: NotAtItsName tells the file replaced); from then on
// a look at the name alone tells. False where the name cannot be looked at.
bool KeepNamedFile(File* file) {
  struct stat before {}, after {};
  if (lstat(file->name, &before) != 0) return false;
  int moved = 0;
  file->real()->pMethods->xFileControl(file->real(), SQLITE_FCNTL_HAS_MOVED, &moved);
  const bool same = !moved && lstat(file->name, &after) == 0 && before.st_dev == after.st_dev &&
                    before.st_ino == after.st_ino;
  file->dev = same ? after.st_dev : 0;
  file->ino = same ? after.st_ino : 0;
  return true;
}

// Keeps the device and inode of the station log just opened at name, looked at on both sides of
// the opening (inode 0 where they differ: LogNotAtItsName tells it replaced).
void KeepNamedLog(File* file, const struct stat& before, bool wasThere) {
  struct stat after {};
  const bool same = lstat(file->logName, &after) == 0 &&
                    (!wasThere || (before.st_dev == after.st_dev && before.st_ino == after.st_ino));
  file->dev = same ? after.st_dev : 0;
  file->ino = same ? after.st_ino : 0;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = Of(f);
  file->file.pMethods = nullptr;
  file->name = (flags & SQLITE_OPEN_MAIN_DB) ? name : nullptr;
  file->log = (flags & SQLITE_OPEN_WAL) != 0;
  file->framesWritten = false;
  file->logName = nullptr;
  file->marked = MarkedWrites{false, false, false, 0, 0, -1};
  std::fill(std::begin(file->backed), std::end(file->backed), nullptr);
  // A database file is made here with the mode and group of the folder's databases, as the
  // process's umask says where there is none yet (SQLite would make it 0644 at most); SQLite
  // gives its "-wal" and "-shm" files the database file's mode.
  if (name && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_CREATE)) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      TakeDatabasesMode(fd, std::filesystem::path(name).parent_path().string());
      close(fd);
    }
  }
  const bool stationLog = file->log && MarkedPath(DatabaseOfLog(name).c_str());
  struct stat logBefore {};
  const bool logThere = stationLog && lstat(name, &logBefore) == 0;
  const int rc = Kept(base->xOpen(base, name, file->real(), flags, outFlags));
  if (rc != SQLITE_OK || !file->name || !KeepNamedFile(file)) file->name = nullptr;
  file->marked.station = file->name && MarkedPath(file->name);
  if (rc == SQLITE_OK && stationLog) {
    file->logName = name;
    KeepNamedLog(file, logBefore, logThere);
  }
  // A file the default VFS opened is closed through our methods; one it did not stays shut.
  if (file->real()->pMethods != nullptr) file->file.pMethods = &methods;
  return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  Before("delete");
  if (WritesStopped() && MarkedPath(DatabaseOfLog(name).c_str())) {
    systemError = EPERM;
    return SQLITE_IOERR_DELETE;
  }
  const int rc = Kept(base->xDelete(base, name, syncDir));
  if (rc == SQLITE_OK)
    if (const std::string database = DatabaseOfLog(name); !database.empty()) LogRemoved(database.c_str());
  return rc;
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return base->xAccess(base, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return base->xFullPathname(base, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return base->xDlOpen(base, name); }
void DlError(sqlite3_vfs*, int n, char* out) { base->xDlError(base, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* name))(void) { return base->xDlSym(base, h, name); }
void DlClose(sqlite3_vfs*, void* h) { base->xDlClose(base, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return base->xRandomness(base, n, out); }
// SQLite pauses through the VFS only while it tries a read again whose log's index another process
// holds (as it rebuilds it): pauses of a microsecond first, then ever longer ones, each straight
// after the last try. Past retryBoundMs since the first, no pause is made: its tries end at once.
std::atomic<int> retryBoundMs{10000};
thread_local std::chrono::steady_clock::time_point tPausesSince, tPausedLast;
int Sleep(sqlite3_vfs*, int micro) {
  const auto now = std::chrono::steady_clock::now();
  if (micro <= 1 || now - tPausedLast > std::chrono::milliseconds(50)) tPausesSince = now;
  if (now - tPausesSince >= std::chrono::milliseconds(retryBoundMs.load(std::memory_order_relaxed))) {
    tPausedLast = now;
    return 0;
  }
  const int rc = base->xSleep(base, micro);
  tPausedLast = std::chrono::steady_clock::now();
  return rc;
}
int CurrentTime(sqlite3_vfs*, double* out) { return base->xCurrentTime(base, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return base->xGetLastError ? base->xGetLastError(base, n, out) : 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return base->xCurrentTimeInt64(base, out); }

bool Register() {
  base = sqlite3_vfs_find(nullptr);
  if (!base || base->iVersion < 2) return false;
  methods.iVersion = 3;
  methods.xClose = Close;
  methods.xRead = Read;
  methods.xWrite = Write;
  methods.xTruncate = Truncate;
  methods.xSync = Sync;
  methods.xFileSize = FileSize;
  methods.xLock = Lock;
  methods.xUnlock = Unlock;
  methods.xCheckReservedLock = CheckReservedLock;
  methods.xFileControl = FileControl;
  methods.xSectorSize = SectorSize;
  methods.xDeviceCharacteristics = DeviceCharacteristics;
  methods.xShmMap = ShmMap;
  methods.xShmLock = ShmLock;
  methods.xShmBarrier = ShmBarrier;
  methods.xShmUnmap = ShmUnmap;
  methods.xFetch = Fetch;
  methods.xUnfetch = Unfetch;
  vfs.iVersion = 2;
  vfs.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
  vfs.mxPathname = base->mxPathname;
  vfs.zName = "qdb-hooked";
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  vfs.xAccess = Access;
  vfs.xFullPathname = FullPathname;
  vfs.xDlOpen = DlOpen;
  vfs.xDlError = DlError;
  vfs.xDlSym = DlSym;
  vfs.xDlClose = DlClose;
  vfs.xRandomness = Randomness;
  vfs.xSleep = Sleep;
  vfs.xCurrentTime = CurrentTime;
  vfs.xGetLastError = GetLastError;
  vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
}

}  // namespace

void BeforeFileChange(const char* what) { Before(what); }

void BeforeNextSync(void (*before)()) { tBeforeSync = before; }

void ShownTogether::Join() { tPart = this; }

void ShownTogether::Leave() {
  if (tPart == this) {
    tPart = nullptr;
    Arrive(false);
  }
}

void ShownTogether::Arrive(bool wait) {
  std::unique_lock lock(mu_);
  if (--left_ == 0) {
    shown_();
    cv_.notify_all();
    return;
  }
  if (wait) cv_.wait(lock, [this] { return left_ <= 0; });
}

void HoldInsideNextCopy(std::function<void()> hold) { tCopyHold = std::move(hold); }

void HoldAtNextRecovery(std::function<void()> hold, bool inside) {
  tRecoverHold = std::move(hold);
  tRecoverHoldInside = inside;
}

void HoldInsideNextLook(std::function<void()> hold) { tLookHold = std::move(hold); }

void LookHoldNow() {
  if (tLookHold) std::exchange(tLookHold, nullptr)();
}

void BoundRetries(int ms) { retryBoundMs.store(ms, std::memory_order_relaxed); }

int TakeSystemError() { return std::exchange(systemError, 0); }

namespace {
// The descriptors LogReadsHeld found on indexes, by the index's inode: each is proven by device and
// inode before it is asked (a slot two indexes share, or a descriptor closed and taken again since,
// is looked for again). Plain numbers: a fork or a race leaves nothing held.
constexpr int kIndexSlots = 16;
std::atomic<int> indexFds[kIndexSlots] = {};

// Whether a read holds a read mark of the index fd is a descriptor on (named): 1 held, 0 none, -1
// where fd is no descriptor on it (any more).
int ReadsHeldThrough(int fd, const struct stat& named) {
  const auto index = [&named](int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_dev == named.st_dev && st.st_ino == named.st_ino;
  };
  if (fd < 0 || !index(fd)) return -1;
  // An open file description's query sees every process's record locks, this one's too.
  struct flock marks {};
  marks.l_type = F_WRLCK;
  marks.l_whence = SEEK_SET;
  marks.l_start = kReadMarksAt;
  marks.l_len = kReadMarksEnd - kReadMarksAt + 1;
  // Closed and opened again meanwhile, the descriptor may have named another file as it was asked.
  if (fcntl(fd, F_OFD_GETLK, &marks) != 0 || !index(fd)) return -1;
  return marks.l_type != F_UNLCK ? 1 : 0;
}
}  // namespace

int LogReadsHeld(const std::string& path) {
  struct stat named {};
  if (stat((path + "-shm").c_str(), &named) != 0) return -1;
  // Asked through a descriptor the process has on the index (SQLite's own): one opened and closed
  // here would let go of SQLite's locks there. The one found last is asked first: the look costs
  // the same whatever number of descriptors the host holds, and needs none of its own.
  std::atomic<int>& slot = indexFds[named.st_ino % kIndexSlots];
  if (const int held = ReadsHeldThrough(slot.load(std::memory_order_relaxed) - 1, named); held >= 0) return held;
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return -1;
  int held = -1;
  while (const dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(fds) || fd > INT_MAX) continue;
    held = ReadsHeldThrough(static_cast<int>(fd), named);
    if (held < 0) continue;
    slot.store(static_cast<int>(fd) + 1, std::memory_order_relaxed);
    break;
  }
  closedir(fds);
  return held;
}

std::string NotAtItsName(sqlite3* db, struct stat* seen) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || f->pMethods != &methods ||
      !Of(f)->name)
    return "";
  const File* file = Of(f);
  struct stat named {};
  if (lstat(file->name, &named) != 0) return errno == ENOENT || errno == ENOTDIR ? "removed" : "";
  // The name's file as the handle's was kept as it was opened (KeepNamedFile).
  if (named.st_dev != file->dev || named.st_ino != file->ino || !S_ISREG(named.st_mode)) return kReplacedByAnother;
  if (seen) *seen = named;
  return "";
}

std::string LogNotAtItsName(sqlite3* db) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &f) != SQLITE_OK || !f ||
      f->pMethods != &methods || !Of(f)->logName)
    return "";
  const File* file = Of(f);
  struct stat named {};
  if (lstat(file->logName, &named) != 0) return errno == ENOENT || errno == ENOTDIR ? "removed" : "";
  return named.st_dev != file->dev || named.st_ino != file->ino ? kReplacedByAnother : "";
}

namespace {
// Whether the VFS is registered: 0 not yet tried, 1 registered, -1 refused. A plain value under
// the server's lock, which a fork waits for: no first-use guard a forked child could find held.
int vfsRegistered = 0;
}  // namespace

const char* HookedVfsName() {
  if (vfsRegistered == 0) vfsRegistered = Register() ? 1 : -1;
  return vfsRegistered > 0 ? vfs.zName : nullptr;
}

void SetFileWriteHook(std::function<void(const char* what)> hook) {
  std::lock_guard lock(hookMutex);
  writeHook = std::move(hook);
  hooked = static_cast<bool>(writeHook);
}

}  // namespace qordb
