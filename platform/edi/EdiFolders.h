// The VOD exchange folders as both the module's transport and the VOD library find them:
// section "Vod" of the module's settings file ".\EcKulso.ini".
//   "EdiPath"  base folder of the exchange folders (empty: none)
//   "EcIn"     inbox: incoming message files waiting to be processed
//   "EcOut"    outbox: message files built for sending
// A configured folder X resolves to Normalise(base + X), base being "EdiPath" followed by
// "\" when it is not empty. Message files are "*.dat".
//
// A name read from a folder (the medium, the inbox, the outbox) is a name, never a path: it is
// joined to a folder only when NameFault finds nothing wrong with it, and only plain files are
// read (a symbolic link is never followed).
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/DataText.h"
#include "foundation/Files.h"
#include "foundation/IniHandler.h"

namespace vodfolders {

inline constexpr const char* kSection = "Vod";
inline constexpr const char* kBaseKey = "EdiPath";
inline constexpr const char* kInKey = "EcIn";
inline constexpr const char* kOutKey = "EcOut";
inline constexpr const char* kMessageMask = "*.dat";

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
// another character no Windows name holds, "..", a control byte, and a name that makes a path
// of MAX_PATH characters or more with any of the folders.
inline std::string NameFault(const std::string& name, std::initializer_list<std::string> folders) {
  if (name.empty() || name == ".") return "a neve üres";
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return "a neve vezérlőkaraktert tartalmaz";
  }
  if (name.find_first_of("\\/:*?\"<>|") != std::string::npos || name.find("..") != std::string::npos)
    return "a neve elérési utat vagy nem megengedett jelet tartalmaz";
  for (const std::string& folder : folders)
    if (folder.size() + 1 + name.size() >= MAX_PATH) return "a neve túl hosszú ebben a könyvtárban";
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

// One entry of a folder listing: its name as the folder holds it, and why it is not taken
// ("" for a plain file whose name NameFault lets join the folders).
struct Entry {
  std::string name;
  std::string fault;
};

// The entries of folder matching mask, sub-folders not searched, in the listing's order; none
// for a folder that is missing. joined: the further folders the names are joined to.
inline std::vector<Entry> ListEntries(const std::string& folder, const std::string& mask,
                                      std::initializer_list<std::string> joined = {}) {
  std::vector<Entry> entries;
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA((Files::IncludeTrailingBackslash(folder) + mask).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    Entry entry{data.cFileName, ""};
    if (entry.name == "." || entry.name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      entry.fault = "nem közönséges fájl, hanem hivatkozás";
    else if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
      entry.fault = "nem közönséges fájl";
    else
      entry.fault = NameFault(entry.name, {folder});
    for (const std::string& other : joined)
      if (entry.fault.empty()) entry.fault = NameFault(entry.name, {other});
    entries.push_back(entry);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return entries;
}

// The plain files of a listing that may be taken.
inline std::vector<std::string> TakenNames(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& entry : entries)
    if (entry.fault.empty()) names.push_back(entry.name);
  return names;
}

enum class ReadResult { Read, Failed, TooLong };

// Reads the whole plain file at path (a symbolic link is not followed) when it holds at most
// limit bytes. Failed: it could not be opened or read; TooLong: it holds more than limit.
inline ReadResult ReadPlainFile(const std::string& path, size_t limit, std::string* bytes) {
  bytes->clear();
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ReadResult::Failed;
  ReadResult result = ReadResult::Read;
  char buffer[16384];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
      result = ReadResult::Failed;
      break;
    }
    if (read == 0) break;
    if (bytes->size() + read > limit) {
      result = ReadResult::TooLong;
      break;
    }
    bytes->append(buffer, read);
  }
  CloseHandle(file);
  if (result != ReadResult::Read) bytes->clear();
  return result;
}

enum class WriteResult { Written, NotCreated, NotWritten };

// Writes a whole file under its final name: the bytes go to "<path>.tmp" beside it, which takes
// the name once complete and flushed (replacing a file of that name, even a read-only one).
// NotCreated: the temporary file could not be made; NotWritten: a later step failed. On a
// failure no temporary file is left and a file of the name stays as it was.
inline WriteResult WriteWholeFile(const std::string& path, const char* data, size_t size) {
  const std::string temp = path + ".tmp";
  WriteResult result = WriteResult::NotWritten;
  try {
    Files file;
    if (!file.Open(temp.c_str(), "W", false)) {
      result = WriteResult::NotCreated;
    } else {
      int count = 0;
      bool written = size == 0 || file.Write(data, static_cast<int>(size), &count, false) == 0;
      written = file.Flush() && written;
      written = file.Close() && written;
      if (written && Files::MoveFile(temp, path, 3, false)) return WriteResult::Written;
    }
  } catch (const std::exception&) {
    // a file error of a step: told as not written
  }
  Files::DeleteFile(temp, true, false);
  return result;
}

}  // namespace vodfolders
