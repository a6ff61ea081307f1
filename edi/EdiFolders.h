// The VOD exchange folders as both the module's transport and the VOD library find them:
// section "Vod" of the module's settings file ".\EcKulso.ini".
//   "EdiPath"  base folder of the exchange folders (empty: none)
//   "EcIn"     inbox: incoming message files waiting to be processed
//   "EcOut"    outbox: message files built for sending
//   "RemovableMedia"  the folders where removable media are mounted (MarkRemovableMedia)
// A configured folder X resolves to Normalise(base + X), base being "EdiPath" followed by
// "\" when it is not empty. Message files are "*.dat".
//
// A name read from a folder (the medium, the inbox, the outbox) is a name, never a path: it is
// joined to a folder only when NameFault finds nothing wrong with it, and only plain files are
// read (a symbolic link is never followed, a pipe or a device never waited on: the opened handle
// is checked). What the module writes there it creates new under a name of its own and renames
// into place.
#pragma once

#include <limits.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/DataText.h"
#include "edi/EdiLines.h"
#include "foundation/Files.h"
#include "foundation/IniHandler.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFind.h"
#include "platform/win/WinPath.h"

namespace vodfolders {

inline constexpr const char* kSection = "Vod";
inline constexpr const char* kBaseKey = "EdiPath";
inline constexpr const char* kInKey = "EcIn";
inline constexpr const char* kOutKey = "EcOut";
inline constexpr const char* kMessageMask = "*.dat";
inline constexpr const char* kMediaKey = "RemovableMedia";

// How a message file's text is read (its lines, its header, the station's own, whether it is
// whole): edi/EdiLines.h.

// The full path (relative to the working folder) without one trailing backslash; an empty
// text stays empty.
inline std::string Normalise(const std::string& folder) {
  if (folder.empty()) return "";
  return Files::ExcludeTrailingBackslash(Files::ExpandFileName(folder, true));
}

// The configured folder of key, resolved against "EdiPath". The store's missing-key errors
// pass to the caller.
inline std::string Resolve(IniHandler& ini, const std::string& key) {
  std::string base = ini.Read(kSection, kBaseKey, "");
  if (!base.empty()) base += "\\";
  return Normalise(base + ini.Read(kSection, key, ""));
}

// The removable media of the settings: "RemovableMedia" of section "Vod" names the folders,
// separated by ';', where the station's removable media (a floppy disk, a USB stick) are
// mounted, each resolved as a medium folder is (Normalise). A medium folder at or below one of
// them is reached only while a medium is mounted there; with none, it answers as a drive without
// its disk (ERROR_NOT_READY, WinSetMediaFolders) and nothing is read from or written to the
// station's own disk in its place. Missing or " ": none. Called before each use of a medium, so
// a changed setting holds from the next exchange on.
inline void MarkRemovableMedia(IniHandler& ini) {
  const std::string value = ini.Read(kSection, kMediaKey, " ");
  std::vector<std::string> folders;
  size_t start = 0;
  while (value != " " && start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    std::string folder = value.substr(start, end - start);
    folder.erase(0, folder.find_first_not_of(' '));
    folder.erase(folder.find_last_not_of(' ') + 1);
    if (!folder.empty()) folders.push_back(Normalise(folder));
    start = end + 1;
  }
  WinSetMediaFolders(folders);
}

// The system's text of an error number without its line end (SystemErrorText).
inline std::string SystemText(DWORD error) { return SystemErrorText(error); }

// The system's text of a medium that is not there (ERROR_NOT_READY).
inline std::string NotReadyText() { return SystemText(ERROR_NOT_READY); }

// The medium folder cannot be reached: no medium is mounted there, or it was taken out.
inline std::string NotReachedText(const std::string& folder) {
  return "A(z) " + folder + " hordozó nem érhető el: " + NotReadyText();
}

// The medium folder cannot be read (opened, listed, or a file of it read) for the system's reason
// error: as not reached for ERROR_NOT_READY (a medium pulled, its driver dead).
inline std::string UnreadableText(const std::string& folder, DWORD error) {
  if (error == ERROR_NOT_READY) return NotReachedText(folder);
  return "A(z) " + folder + " hordozó nem olvasható: " + SystemText(error);
}

// Why the medium folder cannot be reached: "" when it can (or is merely missing). A removable
// medium's folder with none mounted answers as an empty drive does, told with the system's text.
inline std::string MediumFault(const std::string& folder) {
  if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES || GetLastError() != ERROR_NOT_READY) return "";
  return NotReachedText(folder);
}

// Whether two normalised folders name the same place (Windows paths: letter case aside).
inline bool SameFolder(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    const auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; };
    if (up(x) != up(y)) return false;
  }
  return true;
}

// Why name may not be joined to each of folders: "" when it may. Refused: a separator or
// another character no Windows name holds, "..", a control byte, a name ending in a dot or a
// blank, a name that makes a path of WIN_PATH_MAX characters or more with any of the folders, and
// one too long to take the tail of a copy made beside it (WinUniqueName) within the system's
// longest name.
inline std::string NameFault(const std::string& name, std::initializer_list<std::string> folders) {
  if (name.empty() || name == ".") return "a neve üres";
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return "a neve vezérlőkaraktert tartalmaz";
  }
  if (name.find_first_of("\\/:*?\"<>|") != std::string::npos || name.find("..") != std::string::npos)
    return "a neve elérési utat vagy nem megengedett jelet tartalmaz";
  // Windows drops a trailing dot or blank: such a name would stand for another file.
  if (name.back() == '.' || name.back() == ' ') return "a neve ponttal vagy szóközzel végződik";
  const bool tooLong = name.size() + kWinUniqueTailMax + std::strlen(kWinCopySuffix) > NAME_MAX ||
                       std::any_of(folders.begin(), folders.end(), [&name](const std::string& folder) {
                         return folder.size() + 1 + name.size() >= WIN_PATH_MAX;
                       });
  if (tooLong) return "a neve túl hosszú ebben a könyvtárban";
  return "";
}

// The name as a person may read it, bounded: a control byte and a byte that is no character of
// code page 1250 as "[0xNN]", and after the first kShownName bytes "... (N bájt)".
inline constexpr size_t kShownName = 100;
inline std::string ShownName(const std::string& name) {
  std::string shown;
  for (size_t i = 0; i < name.size() && i < kShownName; ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (datatext::IsForeign(name[i])) {
      char code[8];
      std::snprintf(code, sizeof code, "[0x%02X]", b);
      shown += code;
    } else {
      shown += name[i];
    }
  }
  if (name.size() > kShownName) shown += "... (" + std::to_string(name.size()) + " bájt)";
  return shown;
}

// Why an entry with these attributes is not taken as a file: "" for a plain file.
inline std::string KindFault(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "nem közönséges fájl, hanem hivatkozás";
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return "nem közönséges fájl";
  return "";
}

// Why the entry standing at path is no plain file (a link, a folder, a pipe, a device): "" for a
// plain file and for no entry at all.
inline std::string EntryFault(const std::string& path) {
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return "";
  FindClose(search);
  return KindFault(data.dwFileAttributes);
}

// Why the entry at path is not written over, as a clause: "a helyén álló bejegyzés ...".
inline std::string BlockedText(const std::string& path) {
  const std::string fault = EntryFault(path);
  return "a helyén álló bejegyzés " + (fault.empty() ? std::string("nem közönséges fájl") : fault);
}

// One entry of a folder listing: its name as the folder holds it, and why it is not taken
// ("" for a plain file whose name NameFault lets join the folders).
struct Entry {
  std::string name;
  std::string fault;
};

// The entries of folder matching mask, sub-folders not searched, in the listing's order; none
// for a folder that is missing. joined: the further folders the names are joined to. With own,
// folder is one of the module's: entered only as a folder of its own below the folder holding it
// (WinFindFirstFileBelow), none listed through a link there.
namespace detail {

// The entries of a search begun (FindFirstFileA and the like) as ListEntries tells them; *error
// (when given): why the folder could not be listed (ERROR_SUCCESS for a listing, also an empty
// one, and for a folder that is not there).
inline std::vector<Entry> Listed(HANDLE search, WIN32_FIND_DATAA& data, const std::string& folder,
                                 std::initializer_list<std::string> joined, DWORD* error = nullptr) {
  std::vector<Entry> entries;
  if (error) *error = ERROR_SUCCESS;
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    if (error && why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND && why != ERROR_NO_MORE_FILES) *error = why;
    return entries;
  }
  do {
    Entry entry{data.cFileName, ""};
    if (entry.name == "." || entry.name == "..") continue;
    entry.fault = KindFault(data.dwFileAttributes);
    if (entry.fault.empty()) entry.fault = NameFault(entry.name, {folder});
    for (const std::string& other : joined)
      if (entry.fault.empty()) entry.fault = NameFault(entry.name, {other});
    entries.push_back(entry);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return entries;
}

}  // namespace detail

inline std::vector<Entry> ListEntries(const std::string& folder, const std::string& mask,
                                      std::initializer_list<std::string> joined = {}, bool own = false) {
  WIN32_FIND_DATAA data;
  const std::string pattern = Files::IncludeTrailingBackslash(folder) + mask;
  const HANDLE search =
      own ? WinFindFirstFileBelow(pattern.c_str(), Files::ExtractFilePath(Files::ExcludeTrailingBackslash(folder), false).c_str(), &data)
          : FindFirstFileA(pattern.c_str(), &data);
  return detail::Listed(search, data, folder, joined);
}

// The same in a folder held open (a medium's, WinFolder): listed through its descriptor. *error
// (when given): why it could not be listed (a medium whose driver died), ERROR_SUCCESS when it was.
inline std::vector<Entry> ListEntries(const WinFolder& folder, const std::string& mask,
                                      std::initializer_list<std::string> joined = {}, DWORD* error = nullptr) {
  WIN32_FIND_DATAA data;
  const HANDLE search = WinFindFirstFileIn(folder, mask.c_str(), &data);
  return detail::Listed(search, data, folder.Path(), joined, error);
}

// The plain files of a listing that may be taken.
inline std::vector<std::string> TakenNames(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& entry : entries)
    if (entry.fault.empty()) names.push_back(entry.name);
  return names;
}

// A file is taken only when whole. The messages carry no count and no closing line, so a file
// is known to be whole only by standing still, and a writer is told by what this system sees:
// - a process of this system holding it open for writing (WinHoldAgainstWriters, platform/win/
//   WinWriters.h) makes it wait (ReadResult::Writing), however old its times look;
// - a change while it is read (its stamp moved, or a process opened it for writing meanwhile)
//   makes it wait (Unsettled);
// - otherwise it is taken once it was seen unchanged for kWatchMilliseconds: by its change time
//   where the file system keeps one of its own (a write, a time set, a rename move it; no writer
//   sets it), else by two reads that far apart finding the same stamp and the same bytes (FAT's
//   change time is its last-write time, which a copy keeping times sets back: such a file looks
//   old at once). A writer that closed the file and opens it again within the watch is caught;
//   one silent for longer cannot be told from a finished one.
// - where writers cannot be seen (a file system shared over a network or of a kind not known,
//   another owner's file), the age rule stays: neither time within kSettleSeconds, and the watch
//   too where the change time is not the file system's own.
// A file the transport brought into the inbox as it read it whole is vouched for (Vouch): taken
// as it stands, without a watch, unless a process holds it open for writing.
inline constexpr int kSettleSeconds = 10;
inline constexpr int kWatchMilliseconds = 1000;

// Read: read whole. Failed: it could not be opened or read (GetLastError: the system's reason, as
// ReadPlainFile returns). TooLong: it holds more than the limit.
// NotPlain: the entry is no plain file (EntryFault tells what it is). Unsettled: it changed while
// it was read or watched, or (where writers cannot be seen) within the last kSettleSeconds.
// Writing: a process holds it open for writing.
enum class ReadResult { Read, Failed, TooLong, NotPlain, Unsettled, Writing };

// What a file was when it was looked at through its handle: the file (volume and index), its
// size, its names (0 once it lost the last one) and its two times.
struct FileStamp {
  DWORD volume = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  DWORD links = 0;
  FILETIME written{};
  FILETIME changed{};
};

// Whether two stamps are of one file that has not changed between them (its names aside).
inline bool SameFile(const FileStamp& a, const FileStamp& b) {
  const auto same = [](const FILETIME& x, const FILETIME& y) {
    return x.dwLowDateTime == y.dwLowDateTime && x.dwHighDateTime == y.dwHighDateTime;
  };
  return a.volume == b.volume && a.index == b.index && a.size == b.size && same(a.written, b.written) &&
         same(a.changed, b.changed);
}

// A hash of a file's bytes (64-bit FNV-1a): with the size, what tells one message's bytes from
// another's without keeping them.
uint64_t BytesHash(const std::string& bytes);

// The files the transport brought into the inbox, as their stamps were once there. Shared by the
// module and the VOD library in one process; only the latest few hundred are kept.
void Vouch(const FileStamp& stamp);
bool Vouched(const FileStamp& stamp);

// Whether a file of this time stood still for kSettleSeconds (a time ahead of the clock by more
// than that came from another clock, and counts as old).
inline bool StoodStill(const FILETIME& time) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  const int64_t age = ticks(now) - ticks(time), settle = int64_t{kSettleSeconds} * 10000000;
  return age >= settle || age <= -settle;
}

// Whether neither the last write nor the change of the file is within kSettleSeconds (each
// judged as above).
inline bool StoodStill(const FileStamp& stamp) { return StoodStill(stamp.written) && StoodStill(stamp.changed); }

namespace detail {

// Opens the plain file at path for reading: never through a link, never waiting on a pipe or
// a device, the handle checked for a plain file. INVALID_HANDLE_VALUE with *result set otherwise.
inline HANDLE OpenPlain(const std::string& path, ReadResult* result) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *result = error == ERROR_ACCESS_DENIED && !EntryFault(path).empty() ? ReadResult::NotPlain : ReadResult::Failed;
    SetLastError(error);
  }
  return file;
}

// The stamp of an open file; false when it cannot be had.
inline bool Stamp(HANDLE file, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandle(file, &info) ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    return false;
  stamp->volume = info.dwVolumeSerialNumber;
  stamp->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp->links = info.nNumberOfLinks;
  stamp->written = info.ftLastWriteTime;
  stamp->changed = FILETIME{static_cast<DWORD>(basic.ChangeTime), static_cast<DWORD>(static_cast<uint64_t>(basic.ChangeTime) >> 32)};
  return true;
}

// Whether the file read between the stamps before and after stood still meanwhile. A file that
// lost its last name meanwhile (renamed over, removed) had its change time moved by that alone:
// its data are judged by the size and the last-write time.
inline bool Unchanged(const FileStamp& before, const FileStamp& after) {
  if (after.links != 0) return SameFile(before, after);
  FileStamp named = after;
  named.changed = before.changed;
  return SameFile(before, named);
}

}  // namespace detail

// Reads the whole plain file at path when it holds at most limit bytes. With settled, a file
// that is not whole by the rules above is not taken (bytes stay empty); one that still needs its
// watch is watched now: the call waits up to kWatchMilliseconds (less when Sight began the
// watch) and reads it again. *stamp (when given): the file read, as it stood before the read.
ReadResult ReadPlainFile(const std::string& path, size_t limit, std::string* bytes, bool settled = false,
                         FileStamp* stamp = nullptr);

// Begins the watch of each of the plain files at paths that needs one (a first read, its time
// kept): a receive sights all its files before it takes them, and so waits kWatchMilliseconds
// once, not once a file.
void Sight(const std::vector<std::string>& paths, size_t limit);

// The stamp of the plain file that path names now; false (with *result telling why) when it
// names none.
inline bool StampOf(const std::string& path, FileStamp* stamp, ReadResult* result = nullptr) {
  ReadResult opened = ReadResult::Read;
  const HANDLE file = detail::OpenPlain(path, &opened);
  if (file != INVALID_HANDLE_VALUE && !detail::Stamp(file, stamp)) opened = ReadResult::Failed;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (result) *result = opened;
  return opened == ReadResult::Read;
}

// Whether path still names the file of stamp, unchanged: a file that took the name meanwhile, or
// the same file written (its size or a time moved), does not.
inline bool StillNames(const std::string& path, const FileStamp& stamp) {
  FileStamp now;
  return StampOf(path, &now) && SameFile(stamp, now);
}

// Removes the file at path (below base, a leading folder of it, entered only through folders of
// their own) while it holds exactly bytes and no process writes it: a file of other content that
// took the name stays. True when it was removed.
bool RemoveCopy(const std::string& path, const std::string& bytes, const std::string& base);

// Whether path still names the file of stamp, unchanged, holding exactly bytes, with no process
// holding it open for writing: a file that took the name meanwhile, or the same file written
// (even at the same size, its time set back), does not. Where the file system keeps no change
// time of its own (FAT, whose file numbers change once the system forgets a file) the file is
// told by its size, times and bytes. then (when given) runs while no process
// can open the file for writing (where writers can be seen), and only when it does.
bool StillHolds(const std::string& path, const FileStamp& stamp, const std::string& bytes,
                const std::function<void()>& then = nullptr);
// StillHolds of the file of stamp after it was moved to path (a rename moves its change time, on
// FAT its last-write time too): the same file where the file system numbers its files for good,
// else one of the same size; unchanged since, holding exactly bytes.
bool MovedHolds(const std::string& path, const FileStamp& stamp, const std::string& bytes);

enum class WriteResult { Written, NotCreated, NotWritten, Blocked };

// Writes a whole file under its final name (WinWriteWholeFile: a file of this call's own beside
// it takes the name once complete and flushed, replacing a plain file of that name, even a
// read-only one). NotCreated: the temporary file could not be made; NotWritten: a later step
// failed; Blocked: an entry that is no plain file stands at the name (EntryFault says what), left
// as it is. On a failure no temporary file is left and what stands at the name stays as it was.
// With base, the folders below it are entered only as folders of their own, never a link.
inline WriteResult WriteWholeFile(const std::string& path, const char* data, size_t size, const std::string& base = "") {
  if (!EntryFault(path).empty()) return WriteResult::Blocked;
  if (size > 0xFFFFFFFFu) return WriteResult::NotWritten;
  bool created = false;
  if (WinWriteWholeFile(path.c_str(), data, static_cast<DWORD>(size), &created, base.empty() ? nullptr : base.c_str()))
    return WriteResult::Written;
  if (!EntryFault(path).empty()) return WriteResult::Blocked;
  return created ? WriteResult::NotWritten : WriteResult::NotCreated;
}

}  // namespace vodfolders
