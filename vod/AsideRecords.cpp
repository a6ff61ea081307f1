/*
 * Keeps one small text file per move aside, so that a later look at the medium can tell the
 * station's file from a user's. Note writes the record before the file is moved, Of reads back
 * those of a medium that this process may act on, and Drop removes one by the file name that Note
 * or Of put into it. Text and Parse are two halves of one format and must change together. An
 * empty inbox leaves folder_ empty: then Note fails, Of returns nothing and Drop does nothing.
 */
#include "vod/AsideRecords.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>

#include "edi/EdiFolders.h"
#include "foundation/Files.h"

namespace vodaside {

namespace {

constexpr const char* kMask = "*.rec";
// A record is a few lines; a file beyond this is none.
constexpr size_t kRecordLimit = 4096;

// Padded to sixteen digits, the length Parse demands: 255 becomes 00000000000000ff.
std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// The record's text: one "key=value" line each.
std::string Text(const Record& record) {
  return "medium=" + record.medium + "\nside=" + record.aside + "\nname=" + record.name +
         "\nsize=" + std::to_string(record.size) + "\nhash=" + Hex(record.hash) + "\nby=" + record.by + "\n";
}

// The record a text holds; false when it is none.
bool Parse(const std::string& text, Record* record) {
  std::string size, hash;
  // The fields stand in the order Text writes them, as the loop takes one line per field from the
  // front.
  const struct {
    const char* key;
    std::string* value;
  } fields[] = {{"medium", &record->medium}, {"side", &record->aside}, {"name", &record->name},
                {"size", &size},             {"hash", &hash},          {"by", &record->by}};
  size_t at = 0;
  for (const auto& field : fields) {
    const std::string key = std::string(field.key) + "=";
    const size_t end = text.find('\n', at);
    // With "medium=E:\V" as the first line, at is 0 and end is 11, so the value is the 4
    // characters from 7 and the next line starts at 12.
    if (end == std::string::npos || text.compare(at, key.size(), key) != 0) return false;
    *field.value = text.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  // Nothing may follow the sixth line. The digits are checked here because strtoull would also
  // take a sign or leading spaces.
  if (at != text.size() || size.empty() || size.find_first_not_of("0123456789") != std::string::npos ||
      hash.size() != 16 || hash.find_first_not_of("0123456789abcdef") != std::string::npos ||
      !WinAsideName(record->aside))
    return false;
  record->size = std::strtoull(size.c_str(), nullptr, 10);
  record->hash = std::strtoull(hash.c_str(), nullptr, 16);
  return true;
}

}  // namespace

bool Record::Holds(const std::string& bytes) const { return bytes.size() == size && vodfolders::BytesHash(bytes) == hash; }

bool Record::Settled() const { return by == WinProcessMark() || WinProcessMarkWriter(by) == WinWriter::Ended; }

Records::Records(const std::string& inbox)
    : folder_(inbox.empty() ? "" : inbox + "\\" + kFolder), base_(Files::ExtractFilePath(inbox, false)) {}

bool Records::Note(const std::string& medium, const std::string& aside, const std::string& name,
                   const std::string& bytes, Record* record) {
  *record = Record{medium, aside, name, bytes.size(), vodfolders::BytesHash(bytes), WinProcessMark(), ""};
  const std::string text = Text(*record);
  // A line end inside a field would make another record of it.
  if (folder_.empty() || std::count(text.begin(), text.end(), '\n') != 6) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!Files::ForceDirectories(folder_, base_, false)) {
    // The caller shows GetLastError as the reason, so a failure that set none is given one.
    if (::GetLastError() == ERROR_SUCCESS) ::SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Named by its text: the same move noted again is the same file.
  const std::string file = Hex(vodfolders::BytesHash(text)) + ".rec";
  if (!WinWriteWholeFile((folder_ + "\\" + file).c_str(), text.data(), static_cast<DWORD>(text.size()), nullptr,
                         base_.c_str()))
    return false;
  // Set once the file stands, so dropping a record whose Note failed does nothing.
  record->file = file;
  return true;
}

void Records::Drop(const Record& record) {
  if (!folder_.empty() && !record.file.empty()) WinDeleteFileBelow((folder_ + "\\" + record.file).c_str(), base_.c_str());
}

std::vector<Record> Records::Of(const std::string& medium) {
  std::vector<Record> records;
  if (folder_.empty()) return records;
  for (const vodfolders::Entry& entry : vodfolders::ListEntries(folder_, "*.rec.~*.tmp", {}, true))
    if (entry.fault.empty()) WinRemoveLeftover(folder_ + "\\" + entry.name, ".tmp");
  const std::string own = WinProcessMark();
  for (const std::string& name : vodfolders::TakenNames(vodfolders::ListEntries(folder_, kMask, {}, true))) {
    std::string text;
    Record record;
    if (vodfolders::ReadPlainFile(folder_ + "\\" + name, kRecordLimit, &text) != vodfolders::ReadResult::Read ||
        !Parse(text, &record) || !vodfolders::SameFolder(record.medium, medium))
      continue;
    // Another process here still at work may be between its record and its move.
    const WinWriter writer = record.by == own ? WinWriter::Ended : WinProcessMarkWriter(record.by);
    // Own records count as ended above. Unknown passes here too, although Settled is false for it.
    if (writer != WinWriter::Ended && writer != WinWriter::Unknown) continue;
    // The text does not hold the name of its own file, and Drop needs it.
    record.file = name;
    records.push_back(record);
  }
  return records;
}

}  // namespace vodaside
