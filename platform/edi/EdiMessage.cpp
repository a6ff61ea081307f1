/*
 * Turns a message into its row text and back: a header VOD|kind|number|created, then one row per
 * line, a tag and its fields parted by bars. Format refuses separators inside what it writes;
 * Parse checks the tags and field counts of a row against the table of its kind. Both refuse by
 * throwing EdiError and touch no file.
 */
#include "platform/edi/EdiMessage.h"

#include <cstdio>
#include <map>

#include "platform/edi/Edi2Rdm.h"

namespace edi {

namespace {

// The fields each tag of a received kind takes; the sent kinds are built here, not read.
const std::map<std::string, std::map<std::string, size_t>>& TagFields() {
  // The number counts the fields after the tag: NAPLO with 2 must split into 3 parts. Parse
  // refuses a tag not listed under its kind, so a new row type must be entered here before it can
  // be read.
  static const std::map<std::string, std::map<std::string, size_t>> table = {
      {kSettlement, {{"NAPLO", 1}}},
      {kSetupRequest, {{"TELEPITOKOD", 1}}},
      {kSetupReply, {{"TELEPITOKOD", 1}, {"MEGYE", 4}, {"ALLOMAS", 8}, {"TELEPHELY", 8}}},
      {kLogIssue, {{"NAPLO", 2}, {"LAP", 1}, {"PLAKETT", 2}}},
  };
  return table;
}

[[noreturn]] void Refuse(const std::string& text) { throw EdiError(EDI_FAILED, text); }

// Empty parts are kept, so "VOD|QORECE||x" gives 4; an empty line gives one empty part, so
// parts[0] exists.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = line.find('|', start);
    parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

void Append(std::string& out, const std::string& field) {
  // Nothing is escaped: a bar or line end inside a field would read back as further fields or
  // rows.
  if (field.find_first_of("|\r\n") != std::string::npos) Refuse("Az üzenet mezője nem megengedett jelet tartalmaz: " + field);
  out += field;
}

}  // namespace

// The pointers lead into this message: they hold only while it lives and its lines stay unchanged.
std::vector<const MessageLine*> Message::Lines(const std::string& tag) const {
  std::vector<const MessageLine*> found;
  for (const MessageLine& line : lines)
    if (line.tag == tag) found.push_back(&line);
  return found;
}

char KindLetter(const std::string& kind) {
  if (kind == kSetupRequest || kind == kSetupReply) return 'T';
  if (kind == kSettlement) return 'E';
  if (kind == kLogIssue) return 'K';
  return 0;
}

std::string Format(const Message& message) {
  std::string out = "VOD|";
  Append(out, message.kind);
  out += "|" + std::to_string(message.number) + "|";
  Append(out, message.created);
  out += "\r\n";
  for (const MessageLine& line : message.lines) {
    Append(out, line.tag);
    for (const std::string& field : line.fields) {
      out += "|";
      Append(out, field);
    }
    out += "\r\n";
  }
  return out;
}

Message Parse(const std::string& text) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (!row.empty()) rows.push_back(row);
    start = end + 1;
  }
  if (rows.empty()) Refuse("Az üzenet üres.");
  const std::vector<std::string> header = Split(rows[0]);
  if (header.size() != 4 || header[0] != "VOD") Refuse("Az üzenet fejléce hibás.");
  Message message;
  message.kind = header[1];
  const auto kind = TagFields().find(message.kind);
  if (kind == TagFields().end()) Refuse("Ismeretlen üzenettípus: " + message.kind);
  try {
    size_t used = 0;
    message.number = std::stoi(header[2], &used);
    // stoi stops at the first character it cannot use: "1a" would pass as 1, but used is 1 and the
    // size 2.
    if (used != header[2].size()) throw std::invalid_argument("number");
  } catch (const std::exception&) {
    Refuse("Az üzenet sorszáma hibás: " + header[2]);
  }
  message.created = header[3];
  for (size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> parts = Split(rows[i]);
    const auto tag = kind->second.find(parts[0]);
    if (tag == kind->second.end()) Refuse("Ismeretlen sor az üzenetben: " + parts[0]);
    if (parts.size() != tag->second + 1) Refuse("Hiányos sor az üzenetben: " + parts[0]);
    message.lines.push_back({parts[0], std::vector<std::string>(parts.begin() + 1, parts.end())});
  }
  return message;
}

// The log number is the last field whether NAPLO has one field or two. Parse lets no NAPLO through
// without fields; a message built by hand must have at least one, or back() is undefined.
std::vector<std::string> LogNumbers(const Message& message) {
  std::vector<std::string> numbers;
  for (const MessageLine* line : message.Lines("NAPLO")) numbers.push_back(line->fields.back());
  return numbers;
}

std::string FileName(const std::string& kind, int32_t number) {
  char digits[16];
  // Pads to six digits and cuts nothing: 42 gives 000042, 1234567 stays whole.
  std::snprintf(digits, sizeof digits, "%06d", number);
  return kind + "_" + digits + ".dat";
}

}  // namespace edi
