#include "platform/qordb/QdbJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace qordb {

namespace {

constexpr char kMagic[4] = {'Q', 'D', 'B', 'J'};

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

bool WriteJournal(const std::string& folder, int64_t txn, const std::vector<JournalEntry>& entries,
                  std::string* path) {
  std::string bytes(kMagic, sizeof kMagic);
  Put(bytes, txn);
  Put(bytes, static_cast<uint32_t>(entries.size()));
  for (const JournalEntry& e : entries) {
    Put(bytes, static_cast<int32_t>(e.db));
    Put(bytes, static_cast<uint32_t>(e.changeset.size()));
    bytes += e.changeset;
  }
  Put(bytes, Checksum(bytes));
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

bool ReadJournal(const std::string& path, int64_t* txn, std::vector<JournalEntry>* entries) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  if (bytes.size() < sizeof kMagic + 16 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  uint32_t sum = 0;
  std::memcpy(&sum, bytes.data() + bytes.size() - 4, 4);
  bytes.resize(bytes.size() - 4);
  if (Checksum(bytes) != sum) return false;
  size_t at = sizeof kMagic;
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

std::vector<std::string> ListJournals(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("commit-", 0) == 0 && entry.path().extension() == ".journal") out.push_back(entry.path().string());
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
