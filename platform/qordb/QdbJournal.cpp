/*
 * Records commits that span several database files so that a half-finished one can be found and
 * taken back. The changesets go into a checksummed journal file, written under a temporary name
 * and then renamed, or into an undo record inside a database, beside the table of commit numbers.
 * ListJournals and ReadJournal find the journals again; UnsettledCommits compares undo records
 * with commit numbers across the folder, and UndoIfCommitted reverses one database's part. Much of
 * the SQL runs through Statement, which reuses prepared statements for handles given to
 * KeepStatements until ForgetStatements finalizes them; that table is shared by all threads under
 * one mutex.
 */
#include "platform/qordb/QdbJournal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "base/StandardStreams.h"
#include "platform/qordb/QdbFolders.h"
#include "platform/qordb/QdbWriteHook.h"
#include "base/SystemReason.h"

namespace qordb {

namespace {

constexpr char kMagic[4] = {'Q', 'D', 'B', 'J'};   // a journal of one commit, checksum at the end of the file
constexpr char kMagic2[4] = {'Q', 'D', 'B', '2'};  // with its length: the file may be longer

uint32_t Checksum(const std::string& bytes) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

// Appends v's bytes in this machine's order, so a journal is read back only by a machine of the
// same byte order. Callers cast to a type of fixed width, since the width is part of the format.
template <class T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Needs at <= in.size(), or the subtraction would wrap; at moves only on success, so that holds
// from call to call. The copy is by memcpy because the value may stand at an unaligned place.
template <class T>
bool Get(const std::string& in, size_t& at, T& v) {
  if (in.size() - at < sizeof v) return false;
  std::memcpy(&v, in.data() + at, sizeof v);
  at += sizeof v;
  return true;
}

// One write may take fewer bytes than asked: if 10 of 42 go out, the next round starts at byte 10.
// Returns false with part of the bytes possibly written, so callers discard the file.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// A rename lasts through a loss of power only once the folder holding the name is synced too;
// syncing the file alone covers just its contents.
bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

namespace {

// The journal as written: "QDB2", the body's length, the body (number, entries), the
// checksum of all before it. Bytes after it are left from earlier commits.
std::string Encode(int64_t txn, const std::vector<JournalEntry>& entries) {
  // Example: one entry with a changeset of 10 bytes gives a body of 8 + 4 + 4 + 4 + 10 = 30 bytes,
  // and a journal of 4 + 4 + 30 + 4 = 42.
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

// Writes at a given place without moving the descriptor's position, going on after a short write
// as WriteAll does.
bool PWriteAll(int fd, const std::string& bytes, off_t at) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// An exclusive lock on the file's first byte: held by a reused journal's owner while it lives.
bool LockFirstByte(int fd, short type, bool wait) {
  // Zeroed because locks of this kind demand an l_pid of 0, and l_start 0 is the first byte. The
  // lock belongs to the open file description, so a second opening within the same process
  // conflicts with it as well.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0;
}

}  // namespace

// The process number keeps processes apart and the counter keeps calls within one apart: "x" with
// tail ".tmp" may become "x.4711.1.tmp". EndedProcessName takes such names apart again, so the two
// must change together.
std::string UniqueName(const std::string& path, const char* tail) {
  static std::atomic<unsigned> made{0};
  return path + "." + std::to_string(getpid()) + "." + std::to_string(++made) + tail;
}

// Whether name is one UniqueName made from base and tail in a process that has ended. For base "x"
// and tail ".tmp", "x.4711.1.tmp" leaves the middle "4711.1", which must be two runs of digits
// around a single dot.
bool EndedProcessName(const std::string& name, const std::string& base, const char* tail) {
  if (name.size() <= base.size() + 1 + std::strlen(tail) || name.compare(0, base.size() + 1, base + ".") != 0 ||
      !name.ends_with(tail))
    return false;
  const std::string middle = name.substr(base.size() + 1, name.size() - base.size() - 1 - std::strlen(tail));
  const size_t dot = middle.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == middle.size() ||
      middle.find_first_not_of("0123456789.") != std::string::npos || middle.find('.', dot + 1) != std::string::npos)
    return false;
  const long pid = std::strtol(middle.c_str(), nullptr, 10);
  // Signal 0 only asks whether the process exists. ESRCH alone means it has ended; EPERM means it
  // runs under another user, so its file is still in use.
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Says why the file is not one the server would have made, or "" when it is. A second hard link is
// refused because a write through this name would change the file under its other name too.
std::string OwnFileShape(const std::string& name, const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return name + " is a pipe, not the server's file";
  if (S_ISDIR(st.st_mode)) return name + " is a folder, not the server's file";
  if (!S_ISREG(st.st_mode)) return name + " is no plain file";
  if (st.st_nlink != 1)
    return name + " is a link to another file (" + std::to_string(st.st_nlink) + " names), not the server's file";
  return "";
}

// Opens path only if it is a plain file with a single name; otherwise returns -1 with the reason
// in *why and errno set. The shape is checked on the open descriptor, so it holds for the very
// file the caller then uses.
int OpenOwnFile(const std::string& path, int flags, std::string* why) {
  const std::string name = std::filesystem::path(path).filename().string();
  // O_NONBLOCK keeps the opening of a pipe from waiting for its other end, and O_NOFOLLOW makes a
  // symbolic link as the last part of the path fail with ELOOP.
  const int fd = stdstreams::OffStandardStreams(open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) *why = name + " is a symbolic link, not the server's file";
    else if (err == EISDIR) *why = name + " is a folder, not the server's file";
    else if (err == ENXIO) *why = name + " is no plain file";
    else *why = name + " cannot be opened: " + ec::SystemReason(err);
    // Put back because building the text may have changed errno.
    errno = err;
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    *why = name + " cannot be read: " + ec::SystemReason(err);
    close(fd);
    errno = err;
    return -1;
  }
  *why = OwnFileShape(name, st);
  if (!why->empty()) {
    close(fd);
    // No system call failed here, so errno is given a value of its own for callers that look at
    // it.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Gives from the name to, failing when something already stands there. EINVAL or ENOSYS means that
// the file system or the kernel lacks the flag; link then serves, as it too refuses an existing
// name.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without it: a second name, then one.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// Makes a file of size zero bytes that appears under path only at its full length. When several
// processes make it at once, one move succeeds and the others fail with EEXIST, leaving the
// winner's file alone.
bool MakeOwnFile(const std::string& path, off_t size) {
  const std::string fresh = UniqueName(path, ".new");
  const int fd = stdstreams::OffStandardStreams(open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd < 0) return false;
  TakeDatabasesMode(fd, std::filesystem::path(path).parent_path().string());
  const std::string zeros(static_cast<size_t>(size), '\0');
  const bool written = WriteAll(fd, zeros);
  int err = errno;
  close(fd);
  const bool moved = written && MoveWithoutReplacing(fresh, path);
  // errno is to tell what failed: the write if that did, else the move. Closing and unlinking in
  // between may change it, hence the copy.
  if (written) err = errno;
  if (!moved) unlink(fresh.c_str());
  errno = err;
  return moved;
}

// Replaces name with bytes so that a reader finds the old contents or the new, never a part. The
// order matters: the file is synced before the rename, so that the name never leads to contents
// not yet on disk, and the folder after it, so that the name itself lasts.
bool WriteFileWhole(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  const std::string tmp = UniqueName(path, ".tmp");
  const int fd = stdstreams::OffStandardStreams(open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd < 0) return false;
  TakeDatabasesMode(fd, folder);
  bool written = WriteAll(fd, bytes);
  if (written) {
    BeforeFileChange("sync");
    written = fsync(fd) == 0;
  }
  close(fd);
  bool moved = false;
  if (written) {
    BeforeFileChange("rename");
    moved = rename(tmp.c_str(), path.c_str()) == 0;
  }
  // From here the new file stands under its final name, so if syncing the folder fails it is path
  // that must go, not tmp; the file it replaced is already gone.
  if (moved) BeforeFileChange("sync");
  if (!moved || !SyncFolder(folder)) {
    // Only what this call made goes: whatever stood at the name before is not the server's to remove.
    unlink((moved ? path : tmp).c_str());
    return false;
  }
  return true;
}

// The name must keep the form ListJournals looks for, such as "commit-7.journal". *path is set
// only once the journal is on disk.
bool WriteJournal(const std::string& folder, int64_t txn, const std::vector<JournalEntry>& entries,
                  std::string* path) {
  const std::string name = "commit-" + std::to_string(txn) + ".journal";
  if (!WriteFileWhole(folder, name, Encode(txn, entries))) return false;
  *path = folder + "/" + name;
  return true;
}

// Makes the journal count for nothing, by removing it or, while another opening holds its lock, by
// zeroing its first four bytes: ReadJournal and ListJournals then no longer take it for a journal,
// and the owner's file stays in place.
void RemoveJournalFile(const std::string& path) {
  std::string why;
  // Opened for writing as well, because a write lock needs a descriptor that may write.
  const int fd = OpenOwnFile(path, O_RDWR, &why);
  if (fd < 0) return;  // gone, or not a journal of the server's: left as it is
  if (LockFirstByte(fd, F_WRLCK, false)) unlink(path.c_str());
  else PWriteAll(fd, std::string(sizeof kMagic2, '\0'), 0);  // its owner reuses it
  close(fd);
}

// Returns true only for a journal that is complete and matches its checksum. After false, *txn and
// *entries may hold part of what was read and are not to be used.
bool ReadJournal(const std::string& path, int64_t* txn, std::vector<JournalEntry>* entries) {
  std::string bytes;
  std::string why;
  const int fd = OpenOwnFile(path, O_RDONLY, &why);
  if (fd < 0) return false;
  char buf[65536];
  // A read error ends the loop just as the end of the file does; the length and checksum tests
  // below then decide whether enough was read.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  // The least a journal without a length can hold: 4 bytes of mark, 8 of number, 4 of count and 4
  // of checksum, 20 in all.
  if (bytes.size() < sizeof kMagic + 16) return false;
  size_t at = sizeof kMagic;
  if (std::memcmp(bytes.data(), kMagic2, sizeof kMagic2) == 0) {
    uint32_t bodyLen = 0;
    // The sum is made in size_t, so a damaged length near the top of 32 bits cannot wrap round to
    // a small one.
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
  // The entries must fill the body exactly; bytes left over mean that the count and the contents
  // disagree.
  return at == bytes.size();
}

// Lists the journals' paths in the folder's own order, which is not sorted. With all false, only
// those whose first bytes still mark a journal count, so one zeroed by RemoveJournalFile is left
// out.
std::vector<std::string> ListJournals(const std::string& folder, bool all) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // A temporary such as "commit-7.journal.4711.1.tmp" has the extension ".tmp" and so is passed
    // over.
    if (name.rfind("commit-", 0) != 0 || entry.path().extension() != ".journal") continue;
    if (!all) {
      char head[sizeof kMagic] = {};
      std::string why;
      const int fd = OpenOwnFile(entry.path().string(), O_RDONLY, &why);
      const bool holds = fd >= 0 && read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                         (std::memcmp(head, kMagic, sizeof kMagic) == 0 || std::memcmp(head, kMagic2, sizeof kMagic2) == 0);
      if (fd >= 0) close(fd);
      if (!holds) continue;
    }
    out.push_back(entry.path().string());
  }
  return out;
}

namespace {
// The statements each keeping handle keeps, by their SQL's address. Used under the server's lock,
// or by the threads of one commit, each on a handle of its own.
std::mutex keptMu;
// The table owns these statements: a Statement only borrows one, and ForgetStatements finalizes
// them.
std::unordered_map<sqlite3*, std::vector<std::pair<const char*, sqlite3_stmt*>>> kept;
}  // namespace

void KeepStatements(sqlite3* db) {
  const std::lock_guard hold(keptMu);
  kept.try_emplace(db);
}

// To be called before the handle is closed, as sqlite3_close refuses while statements are left.
// Erasing the entry also matters because a later handle may get the same address and would find
// statements of a closed one.
void ForgetStatements(sqlite3* db) {
  std::vector<std::pair<const char*, sqlite3_stmt*>> gone;
  {
    const std::lock_guard hold(keptMu);
    const auto at = kept.find(db);
    if (at == kept.end()) return;
    gone.swap(at->second);
    kept.erase(at);
  }
  for (auto& [sql, stmt] : gone) sqlite3_finalize(stmt);
}

// The SQL is matched by address, not by text, so on a keeping handle pass string literals: a
// buffer refilled with other SQL would get the old statement. If the kept one is busy, as when
// calls nest, a second is prepared for this use alone and finalized at its end.
Statement::Statement(sqlite3* db, const char* sql) {
  {
    const std::lock_guard hold(keptMu);
    const auto at = kept.find(db);
    if (at != kept.end()) {
      for (auto& [text, stmt] : at->second)
        if (text == sql && !sqlite3_stmt_busy(stmt)) {
          stmt_ = stmt;
          kept_ = true;
          return;
        }
      kept_ = std::none_of(at->second.begin(), at->second.end(), [sql](const auto& p) { return p.first == sql; });
    }
  }
  // Prepared without the mutex, so that other threads need not wait for SQLite; this relies on one
  // thread at a time using a handle.
  rc_ = sqlite3_prepare_v3(db, sql, -1, kept_ ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, nullptr);
  if (rc_ != SQLITE_OK || !kept_) {
    kept_ = false;
    return;
  }
  const std::lock_guard hold(keptMu);
  kept[db].emplace_back(sql, stmt_);
}

Statement::~Statement() {
  if (!kept_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // The reset ends the statement's hold on its transaction. Clearing the bindings matters because
  // WriteUndo binds the caller's memory without copying, and a kept statement outlives that
  // memory.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// Steps once only, so SQL that yields rows counts as done at its first row.
int Run(sqlite3* db, const char* sql) {
  const Statement s(db, sql);
  if (s.status() != SQLITE_OK) return s.status();
  const int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return SQLITE_OK;
  // The handle keeps the failure's message, as sqlite3_exec leaves it.
  return rc;
}

// *held is left as it was when the statement cannot be prepared, for instance without the table,
// so callers start it at false and look at the code first.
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

// Returns the bare step code: success is SQLITE_DONE, not SQLITE_OK, and callers translate it. The
// SQL must take the number as ?1.
int StepWithTxn(sqlite3* db, const char* sql, int64_t txn) {
  const Statement s(db, sql);
  if (s.status() != SQLITE_OK) return s.status();
  sqlite3_bind_int64(s.get(), 1, txn);
  return sqlite3_step(s.get());
}

// Reverses commit txn in this database if it holds it, and drops its undo record either way, all
// in one transaction. A null changeset means the one in the database's own undo record. Running it
// again is harmless: the number is gone, so nothing is reversed twice.
int UndoIfCommitted(sqlite3* db, int64_t txn, const std::string* changeset) {
  // Takes the write lock before looking, so that no other writer can change the answer between the
  // check and the undo.
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  bool held = false;
  rc = HoldsCommit(db, txn, &held);
  std::string own;
  if (rc == SQLITE_OK && held && !changeset) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT changeset FROM _qdb_undo WHERE txn = ?1", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_int64(s, 1, txn);
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW)
        own.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)), static_cast<size_t>(sqlite3_column_bytes(s, 0)));
      rc = rc == SQLITE_ROW ? SQLITE_OK : rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;  // a part without its record
    }
    sqlite3_finalize(s);
    changeset = &own;
  }
  if (rc == SQLITE_OK && held) {
    int size = 0;
    void* inverse = nullptr;
    rc = sqlite3changeset_invert(static_cast<int>(changeset->size()), changeset->data(), &size, &inverse);
    // A conflict means a later commit changed the row: it stays as that commit left it.
    auto keepLater = [](void*, int, sqlite3_changeset_iter*) { return SQLITE_CHANGESET_OMIT; };
    // Example: the commit set a value from 10 to 12 and a later one set it to 15. The inverse
    // expects 12, finds 15 and leaves the row out, so 15 stays while the commit's other rows go
    // back.
    if (rc == SQLITE_OK) rc = sqlite3changeset_apply(db, size, inverse, nullptr, keepLater, nullptr);
    sqlite3_free(inverse);
    // The inverse removes the number; making sure keeps a second undo from running.
    if (rc == SQLITE_OK) {
      rc = StepWithTxn(db, "DELETE FROM _qdb_commit WHERE txn = ?1", txn);
      rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
  }
  if (rc == SQLITE_OK) rc = DropUndo(db, txn);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // Also needed when COMMIT itself fails, as on a busy file, since that leaves the transaction
  // open. rc keeps the first failure.
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

bool KeepsPriors(sqlite3* db) {
  return sqlite3_table_column_metadata(db, nullptr, "_qdb_undo", "priors", nullptr, nullptr, nullptr, nullptr,
                                       nullptr) == SQLITE_OK;
}

// Writes "time;digests;order", each digest as 16 hex digits: time 5, digests 0x1f and 0xa and
// order 3 give "5;000000000000001f,000000000000000a;3". A negative order stands for none and is
// left out.
std::string PriorsText(const Priors& priors) {
  std::string text = std::to_string(priors.time) + ";";
  char digest[20];
  for (size_t i = 0; i < priors.digests.size(); ++i) {
    std::snprintf(digest, sizeof digest, "%s%016llx", i ? "," : "", static_cast<unsigned long long>(priors.digests[i]));
    text += digest;
  }
  if (priors.order >= 0) text += ";" + std::to_string(priors.order);
  return text;
}

// Reads what PriorsText wrote; text that breaks the form gives an empty Priors rather than a
// partly filled one. In "5;000000000000001f;3" the semicolons stand at 1 and 18, so the digest is
// characters 2 to 17 and the order is 3.
Priors ParsePriors(const std::string& text) {
  Priors priors;
  const size_t semicolon = text.find(';');
  if (semicolon == std::string::npos) return {};
  char* end = nullptr;
  priors.time = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + semicolon || priors.time <= 0) return {};
  // The count as the commit began follows the digests; records of earlier builds end with them.
  const size_t orderAt = text.find(';', semicolon + 1);
  const size_t digestsEnd = std::min(orderAt, text.size());
  if (orderAt != std::string::npos) {
    const std::string order = text.substr(orderAt + 1);
    if (order.empty() || order.size() > 19 || order.find_first_not_of("0123456789") != std::string::npos) return {};
    priors.order = std::strtoll(order.c_str(), nullptr, 10);
  }
  for (size_t at = semicolon + 1; at < digestsEnd;) {
    const size_t comma = std::min(text.find(',', at), digestsEnd);
    const std::string each = text.substr(at, comma - at);
    if (each.size() != 16 || each.find_first_not_of("0123456789abcdef") != std::string::npos) return {};
    priors.digests.push_back(std::strtoull(each.c_str(), nullptr, 16));
    at = comma + 1;
  }
  return priors;
}

namespace {
// The numbers the first column of sql's rows holds, into *out. 0 or the SQLite error code.
int Numbers(sqlite3* db, const char* sql, std::set<int64_t>* out) {
  // Adds to *out without emptying it; after an error, the numbers read so far remain in it.
  const Statement s(db, sql);
  int rc = s.status();
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) out->insert(sqlite3_column_int64(s.get(), 0));
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}
}  // namespace

int CommitNumbers(sqlite3* db, std::set<int64_t>* out) { return Numbers(db, "SELECT txn FROM _qdb_commit", out); }

// FNV-1a over each number's eight bytes, lowest first. The set's ascending order makes equal sets
// give equal digests whatever order the rows came in; an empty set gives the starting value, not
// 0.
uint64_t DigestOf(const std::set<int64_t>& numbers) {
  uint64_t h = 14695981039346656037ull;
  for (const int64_t number : numbers) {
    const auto txn = static_cast<uint64_t>(number);
    for (int i = 0; i < 8; ++i) h = (h ^ ((txn >> (8 * i)) & 0xFF)) * 1099511628211ull;
  }
  return h;
}

// *digest is set even on failure, from the numbers read until then, so it counts only when the
// code is SQLITE_OK.
int CommitsDigest(sqlite3* db, uint64_t* digest) {
  std::set<int64_t> numbers;
  const int rc = CommitNumbers(db, &numbers);
  *digest = DigestOf(numbers);
  return rc;
}

int WriteUndo(sqlite3* db, int64_t txn, const std::string& files, const std::string& changeset,
              const std::string& priors) {
  // A file without the column (its server has not given it yet) keeps no priors.
  const bool keeps = KeepsPriors(db);
  // Two literals have two addresses, so a keeping handle keeps a statement for each form.
  const Statement s(db, keeps ? "INSERT INTO _qdb_undo (txn, files, changeset, priors) VALUES (?1, ?2, ?3, ?4)"
                              : "INSERT INTO _qdb_undo (txn, files, changeset) VALUES (?1, ?2, ?3)");
  int rc = s.status();
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(s.get(), 1, txn);
    // SQLITE_STATIC spares a copy of what may be a large changeset; the strings outlive s, whose
    // destructor ends the binding.
    sqlite3_bind_text(s.get(), 2, files.data(), static_cast<int>(files.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s.get(), 3, changeset.data(), static_cast<int>(changeset.size()), SQLITE_STATIC);
    if (keeps) sqlite3_bind_text(s.get(), 4, priors.data(), static_cast<int>(priors.size()), SQLITE_STATIC);
    rc = sqlite3_step(s.get());
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int DropUndo(sqlite3* db, int64_t txn) {
  const int rc = StepWithTxn(db, "DELETE FROM _qdb_undo WHERE txn = ?1", txn);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Reads the undo records in ascending order of number. A file without the priors column gives NULL
// in its place, so the column positions stay the same.
int ListUndo(sqlite3* db, std::vector<UndoRecord>* out) {
  out->clear();
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              KeepsPriors(db) ? "SELECT txn, files, priors FROM _qdb_undo ORDER BY txn"
                                              : "SELECT txn, files, NULL FROM _qdb_undo ORDER BY txn",
                              -1, &s, nullptr);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) break;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    UndoRecord record;
    record.txn = sqlite3_column_int64(s, 0);
    std::string each;
    // Splits the names at commas, dropping empty pieces: "a.db,,b.db" gives two names. The closing
    // zero ends the last name before the loop stops.
    for (const char* p = text ? text : ""; ; ++p) {
      if (*p == ',' || *p == '\0') {
        if (!each.empty()) record.files.push_back(each);
        each.clear();
        if (!*p) break;
      } else {
        each += *p;
      }
    }
    if (const auto* priors = reinterpret_cast<const char*>(sqlite3_column_text(s, 2))) {
      record.priors = ParsePriors(priors);
      // Digests belong to files by position, so a record with a different number of them cannot be
      // matched up and is read as having none.
      if (record.priors.digests.size() != record.files.size()) record.priors = {};
    }
    out->push_back(std::move(record));
  }
  sqlite3_finalize(s);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int UndoNumbers(sqlite3* db, std::set<int64_t>* out) { return Numbers(db, "SELECT txn FROM _qdb_undo", out); }

// Deletes every commit number except keep and those in named. The numbers are read in full first,
// so no row is deleted while the SELECT is still running. A failure partway leaves the earlier
// deletions to the caller's transaction.
int DropUnneededCommits(sqlite3* db, int64_t keep, const std::set<int64_t>& named) {
  std::set<int64_t> held;
  int rc = CommitNumbers(db, &held);
  if (rc != SQLITE_OK) return rc;
  std::vector<int64_t> gone;
  for (int64_t txn : held)
    if (txn != keep && !named.count(txn)) gone.push_back(txn);
  for (int64_t txn : gone)
    if ((rc = StepWithTxn(db, "DELETE FROM _qdb_commit WHERE txn = ?1", txn)) != SQLITE_DONE) return rc;
  return SQLITE_OK;
}

// The commits that some undo record names but that not every file in that record holds. If a.db's
// record of commit 7 lists "a.db,b.db" and b.db lacks number 7, then 7 is returned, in ascending
// order and once, however many records name it.
std::vector<int64_t> UnsettledCommits(const std::string& folder) {
  auto open = [&](const std::string& name) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder + "/" + name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      // SQLite usually hands out a handle even when opening fails, and it must be closed all the
      // same.
      sqlite3_close_v2(db);
      db = nullptr;
    }
    return std::unique_ptr<sqlite3, int (*)(sqlite3*)>(db, sqlite3_close_v2);
  };
  std::set<int64_t> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".db") continue;
    auto db = open(entry.path().filename().string());
    std::vector<UndoRecord> records;
    // A database that cannot be opened, or has no undo table, offers no records and is passed over
    // here.
    if (!db || ListUndo(db.get(), &records) != SQLITE_OK) continue;
    for (const UndoRecord& record : records)
      for (const std::string& name : record.files) {
        auto other = open(name);
        bool held = false;
        // A named file that is absent or cannot be read counts as not holding the commit: without
        // proof that its part is there, the commit is listed.
        if (!other || HoldsCommit(other.get(), record.txn, &held) != SQLITE_OK || !held) out.insert(record.txn);
      }
  }
  return {out.begin(), out.end()};
}

}  // namespace qordb
