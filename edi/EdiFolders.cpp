#include "edi/EdiFolders.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "base/MadeAnewInChild.h"
#include "platform/win/WinWriters.h"

namespace vodfolders {

namespace {

constexpr size_t kKept = 512;

std::mutex vouchedMutex;
std::deque<FileStamp> vouched;

// A file read whole once, when its watch began: its path, its stamp and its bytes' hash.
struct Sighting {
  std::string path;
  FileStamp stamp;
  uint64_t hash = 0;
  std::chrono::steady_clock::time_point at;
};

std::mutex sightedMutex;
std::deque<Sighting> sighted;
// A forked child vouches for and has sighted nothing yet: it waits for a file's watch anew.
[[maybe_unused]] const bool watchesAnewInChild =
    forkfresh::MadeAnewInChild<vouchedMutex, vouched, sightedMutex, sighted>();

// How many milliseconds ago the file at path was first seen as it is now (same size, times and
// bytes); 0 when it is seen so now, and kept so from now on. Its index is not compared: FAT and
// FUSE give a file another number once the system forgot it.
int64_t SightedFor(const std::string& path, const FileStamp& stamp, uint64_t hash) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(sightedMutex);
  for (const Sighting& kept : sighted) {
    FileStamp numbered = stamp;
    numbered.index = kept.stamp.index;
    if (kept.hash == hash && kept.path == path && SameFile(kept.stamp, numbered))
      return std::chrono::duration_cast<std::chrono::milliseconds>(now - kept.at).count();
  }
  sighted.push_back({path, stamp, hash, now});
  if (sighted.size() > kKept) sighted.pop_front();
  return 0;
}

// What one read under a hold against writers found.
struct Look {
  ReadResult result = ReadResult::Read;
  FileStamp stamp;
  WinWriters writers = WinWriters::Unseen;
  bool keepsChangeTime = false;
  DWORD error = ERROR_SUCCESS;  // why it Failed
};

// Reads the whole plain file at path once. With settled, the file is held against writers
// during the read: one held open for writing is Writing, one that changed meanwhile (or was
// opened for writing) Unsettled.
Look ReadOnce(const std::string& path, size_t limit, std::string* bytes, bool settled) {
  bytes->clear();
  Look look;
  const HANDLE file = detail::OpenPlain(path, &look.result);
  if (file == INVALID_HANDLE_VALUE) {
    look.error = GetLastError();
    return look;
  }
  if (!detail::Stamp(file, &look.stamp)) {
    look.result = ReadResult::Failed;
    look.error = GetLastError();
  } else if (settled) {
    look.writers = WinHoldAgainstWriters(file);
    look.keepsChangeTime = WinKeepsChangeTime(file);
    if (look.writers == WinWriters::Writing) look.result = ReadResult::Writing;
  }
  char buffer[16384];
  while (look.result == ReadResult::Read) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
      look.result = ReadResult::Failed;
      look.error = GetLastError();
      break;
    }
    if (read == 0) break;
    if (bytes->size() + read > limit) {
      look.result = ReadResult::TooLong;
      break;
    }
    bytes->append(buffer, read);
  }
  if (look.result == ReadResult::Read && settled) {
    FileStamp after;
    if (!detail::Stamp(file, &after))
      look.result = ReadResult::Failed, look.error = GetLastError();
    else if (!detail::Unchanged(look.stamp, after) || bytes->size() != look.stamp.size ||
             (look.writers == WinWriters::None && WinWriterHoldBroken(file)))
      look.result = ReadResult::Unsettled;
  }
  CloseHandle(file);
  if (look.result != ReadResult::Read) bytes->clear();
  return look;
}

// How many milliseconds the file read whole (bytes) must still be watched before it is taken: 0
// when it may be taken now, -1 when no wait here makes it so (the age rule: a later receive).
int64_t StillToWatch(const std::string& path, const Look& look, const std::string& bytes) {
  if (Vouched(look.stamp)) return 0;
  if (look.writers == WinWriters::Unseen && !StoodStill(look.stamp)) return -1;
  if (look.keepsChangeTime) {
    if (look.writers == WinWriters::Unseen) return 0;
    // Unchanged since its change time; one far ahead of the clock counts as old.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
      return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    const int64_t age = (ticks(now) - ticks(look.stamp.changed)) / 10000;
    if (age >= kWatchMilliseconds || age <= -int64_t{kSettleSeconds} * 1000) return 0;
    return kWatchMilliseconds - std::max<int64_t>(age, 0);
  }
  return std::max<int64_t>(kWatchMilliseconds - SightedFor(path, look.stamp, BytesHash(bytes)), 0);
}

}  // namespace

uint64_t BytesHash(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

void Vouch(const FileStamp& stamp) {
  std::lock_guard<std::mutex> lock(vouchedMutex);
  vouched.push_back(stamp);
  if (vouched.size() > kKept) vouched.pop_front();
}

bool Vouched(const FileStamp& stamp) {
  std::lock_guard<std::mutex> lock(vouchedMutex);
  for (const FileStamp& kept : vouched)
    if (SameFile(kept, stamp)) return true;
  return false;
}

ReadResult ReadPlainFile(const std::string& path, size_t limit, std::string* bytes, bool settled, FileStamp* stamp) {
  // Two reads at most: one waits for its watch only once.
  for (int read = 0;; ++read) {
    const Look look = ReadOnce(path, limit, bytes, settled);
    if (stamp) *stamp = look.stamp;
    if (look.result == ReadResult::Failed) SetLastError(look.error);
    if (!settled || look.result != ReadResult::Read) return look.result;
    const int64_t wait = StillToWatch(path, look, *bytes);
    if (wait == 0) return ReadResult::Read;
    bytes->clear();
    if (wait < 0 || read == 1) return ReadResult::Unsettled;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  }
}

void Sight(const std::vector<std::string>& paths, size_t limit) {
  std::string bytes;
  for (const std::string& path : paths) {
    // Where the file system keeps a change time of its own, that time is the watch's start.
    ReadResult opened = ReadResult::Read;
    const HANDLE file = detail::OpenPlain(path, &opened);
    if (file == INVALID_HANDLE_VALUE) continue;
    const bool keeps = WinKeepsChangeTime(file);
    CloseHandle(file);
    if (keeps) continue;
    const Look look = ReadOnce(path, limit, &bytes, true);
    if (look.result == ReadResult::Read) StillToWatch(path, look, bytes);
  }
}

namespace {

// StillHolds; with moved, the file took another name since its stamp: its change time moved by
// that alone, and where the file system does not number its files for good (FAT) its last-write
// time too (a FAT driver may write the entry anew): there its size and bytes tell it.
bool Holds(const std::string& path, const FileStamp& stamp, const std::string& bytes, const std::function<void()>& then,
           bool moved) {
  ReadResult result = ReadResult::Read;
  const HANDLE file = detail::OpenPlain(path, &result);
  if (file == INVALID_HANDLE_VALUE) return false;
  // FAT and FUSE give a file another number once the system forgot it: there its size, times and
  // bytes tell it.
  const bool numbered = WinKeepsChangeTime(file);
  const auto same = [&](FileStamp now) {
    if (!numbered) now.index = stamp.index;
    if (moved) now.changed = stamp.changed;
    if (moved && !numbered) now.written = stamp.written;
    return SameFile(stamp, now);
  };
  FileStamp now;
  bool holds = detail::Stamp(file, &now) && same(now);
  const WinWriters writers = holds ? WinHoldAgainstWriters(file) : WinWriters::Unseen;
  holds = holds && writers != WinWriters::Writing;
  std::string read;
  char buffer[16384];
  while (holds && read.size() <= bytes.size()) {
    DWORD count = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr)) holds = false;
    if (count == 0) break;
    read.append(buffer, count);
  }
  FileStamp after;
  holds = holds && read == bytes && detail::Stamp(file, &after) && same(after) &&
          !(writers == WinWriters::None && WinWriterHoldBroken(file));
  if (holds && then) then();
  CloseHandle(file);
  return holds;
}

}  // namespace

bool StillHolds(const std::string& path, const FileStamp& stamp, const std::string& bytes,
                const std::function<void()>& then) {
  return Holds(path, stamp, bytes, then, false);
}

bool MovedHolds(const std::string& path, const FileStamp& stamp, const std::string& bytes) {
  return Holds(path, stamp, bytes, nullptr, true);
}

bool RemoveCopy(const std::string& path, const std::string& bytes, const std::string& base) {
  FileStamp stamp;
  bool removed = false;
  if (StampOf(path, &stamp))
    StillHolds(path, stamp, bytes, [&] { removed = WinDeleteFileBelow(path.c_str(), base.c_str()) != FALSE; });
  return removed;
}

}  // namespace vodfolders
