#include "platform/qordb/QdbJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace qordb {

namespace {

constexpr char kMagic[4] = {'Q', 'D', 'B', 'J'};   // a journal of one commit, checksum at the end of the file
constexpr char kMagic2[4] = {'Q', 'D', 'B', '2'};  // with its length: the file may be longer

uint32_t Checksum(const std::string& bytes) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

template <class T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
bool Get(const std::string& in, size_t& at, T& v) {
  if (in.size() - at < sizeof v) return false;
  std::memcpy(&v, in.data() + at, sizeof v);
  at += sizeof v;
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

namespace {

// The journal as written: "QDB2", the body's length, the body (number, entries), the
// checksum of all before it. Bytes after it are left from earlier commits.
std::string Encode(int64_t txn, const std::vector<JournalEntry>& entries) {
  std::string body;
  Put(body, txn);
  Put(body, static_cast<uint32_t>(entries.size()));
  for (const JournalEntry& e : entries) {
    Put(body, static_cast<int32_t>(e.db));
    Put(body, static_cast<uint32_t>(e.changeset.size()));
    body += e.changeset;
  }
  std::string bytes(kMagic2, sizeof kMagic2);
  Put(bytes, static_cast<uint32_t>(body.size()));
  bytes += body;
  Put(bytes, Checksum(bytes));
  return bytes;
}

bool PWriteAll(int fd, const std::string& bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// An exclusive lock on the file's first byte: held by the journal's owner while it lives.
bool LockFirstByte(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0;
}

constexpr size_t kJournalSize = 64 * 1024;  // made this long: most commits fit without growing it

}  // namespace

bool WriteJournal(const std::string& folder, int64_t txn, const std::vector<JournalEntry>& entries,
                  std::string* path) {
  const std::string bytes = Encode(txn, entries);
  const std::string name = folder + "/commit-" + std::to_string(txn) + ".journal";
  const std::string tmp = name + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
  close(fd);
  if (!written || rename(tmp.c_str(), name.c_str()) != 0 || !SyncFolder(folder)) {
    unlink(tmp.c_str());
    unlink(name.c_str());
    return false;
  }
  *path = name;
  return true;
}

bool ReusableJournal::Write(const std::string& folder, int64_t txn, const std::vector<JournalEntry>& entries,
                            std::string* path) {
  if (fd_ >= 0 && owner_ != getpid()) {
    close(fd_);  // the parent's: its lock stays with the parent
    fd_ = -1;
  }
  if (fd_ < 0) {
    const std::string name = folder + "/commit-r" + std::to_string(getpid()) + "-" + std::to_string(txn) + ".journal";
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool made = LockFirstByte(fd, F_WRLCK, false) && PWriteAll(fd, std::string(kJournalSize, '\0'), 0) &&
                      fsync(fd) == 0 && SyncFolder(folder);
    if (!made) {
      close(fd);
      unlink(name.c_str());
      return false;
    }
    fd_ = fd;
    owner_ = getpid();
    path_ = name;
  }
  if (!PWriteAll(fd_, Encode(txn, entries), 0) || fdatasync(fd_) != 0) {
    Clear();
    return false;
  }
  *path = path_;
  return true;
}

bool ReusableJournal::Is(const std::string& path) const { return fd_ >= 0 && owner_ == getpid() && path == path_; }

void ReusableJournal::Clear() {
  if (fd_ >= 0 && owner_ == getpid()) PWriteAll(fd_, std::string(sizeof kMagic2, '\0'), 0);
}

void ReusableJournal::Close(bool keep) {
  if (fd_ < 0) return;
  if (owner_ == getpid() && !keep) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}

void RemoveJournalFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    unlink(path.c_str());
    return;
  }
  if (LockFirstByte(fd, F_WRLCK, false)) unlink(path.c_str());
  else PWriteAll(fd, std::string(sizeof kMagic2, '\0'), 0);  // its owner reuses it
  close(fd);
}

bool ReadJournal(const std::string& path, int64_t* txn, std::vector<JournalEntry>* entries) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  if (bytes.size() < sizeof kMagic + 16) return false;
  size_t at = sizeof kMagic;
  if (std::memcmp(bytes.data(), kMagic2, sizeof kMagic2) == 0) {
    uint32_t bodyLen = 0;
    if (!Get(bytes, at, bodyLen) || bytes.size() - at < size_t{bodyLen} + 4) return false;
    bytes.resize(at + bodyLen + 4);  // what follows is left from earlier commits
  } else if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    return false;
  }
  uint32_t sum = 0;
  std::memcpy(&sum, bytes.data() + bytes.size() - 4, 4);
  bytes.resize(bytes.size() - 4);
  if (Checksum(bytes) != sum) return false;
  uint32_t count = 0;
  if (!Get(bytes, at, *txn) || !Get(bytes, at, count)) return false;
  entries->clear();
  for (uint32_t i = 0; i < count; ++i) {
    int32_t db = 0;
    uint32_t len = 0;
    if (!Get(bytes, at, db) || !Get(bytes, at, len) || bytes.size() - at < len) return false;
    entries->push_back({db, bytes.substr(at, len)});
    at += len;
  }
  return at == bytes.size();
}

std::vector<std::string> ListJournals(const std::string& folder, bool all) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("commit-", 0) != 0 || entry.path().extension() != ".journal") continue;
    if (!all) {
      char head[sizeof kMagic] = {};
      const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
      const bool holds = fd >= 0 && read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                         (std::memcmp(head, kMagic, sizeof kMagic) == 0 || std::memcmp(head, kMagic2, sizeof kMagic2) == 0);
      if (fd >= 0) close(fd);
      if (!holds) continue;
    }
    out.push_back(entry.path().string());
  }
  return out;
}

int HoldsCommit(sqlite3* db, int64_t txn, bool* held) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT 1 FROM _qdb_commit WHERE txn = ?1", -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(s, 1, txn);
    rc = sqlite3_step(s);
    *held = rc == SQLITE_ROW;
    rc = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
  sqlite3_finalize(s);
  return rc;
}

int UndoIfCommitted(sqlite3* db, int64_t txn, const std::string& changeset) {
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  bool held = false;
  rc = HoldsCommit(db, txn, &held);
  if (rc == SQLITE_OK && held) {
    int size = 0;
    void* inverse = nullptr;
    rc = sqlite3changeset_invert(static_cast<int>(changeset.size()), changeset.data(), &size, &inverse);
    // A conflict means a later commit changed the row: it stays as that commit left it.
    auto keepLater = [](void*, int, sqlite3_changeset_iter*) { return SQLITE_CHANGESET_OMIT; };
    if (rc == SQLITE_OK) rc = sqlite3changeset_apply(db, size, inverse, nullptr, keepLater, nullptr);
    sqlite3_free(inverse);
    // The inverse removes the number; making sure keeps a second undo from running.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, ("DELETE FROM _qdb_commit WHERE txn = " + std::to_string(txn)).c_str(),
                                           nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

}  // namespace qordb
