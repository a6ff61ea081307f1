// How the text of a VOD message file is read: one reading for the library's parser
// (edi/EdiMessage.h) and for every check made of a file before it is parsed (whether it is
// whole, whether it is the station's own, its kind), on the medium and in the inbox.
//
//   bytes                                 read as
//   LF                                    a line end
//   CR LF                                 a line end (as the station writes it)
//   CR not followed by LF                 a byte of its line: a control byte, the message refused
//   a line holding nothing                passed over, wherever it stands (an empty line)
//   bytes after the last line end         the last line, not ended: the text is not whole
//
// The first line is the first line that is not empty. It is the header when it holds no control
// byte and is "VOD" and three more fields, separated by '|'; the header's second field is the
// message's kind.
#pragma once

#include <string>
#include <vector>

namespace vodfolders {

// A message file begins with its header line "VOD|<kind>|...". The kinds the station itself
// sends, addressed to the authority: the log settlement and the installation request.
inline constexpr const char* kHeaderTag = "VOD";
inline constexpr const char* kSettlementKind = "QORECE";
inline constexpr const char* kSetupRequestKind = "QORECT";

// The next line of text from *at on, without its end, empty lines passed over; false when no
// line is left. *at moves past the line's end.
inline bool NextLine(const std::string& text, size_t* at, std::string* line) {
  while (*at < text.size()) {
    size_t end = text.find('\n', *at);
    if (end == std::string::npos) end = text.size();
    line->assign(text, *at, end - *at);
    if (!line->empty() && line->back() == '\r') line->pop_back();
    *at = end + 1;
    if (!line->empty()) return true;
  }
  return false;
}

// The lines of a text, in order (NextLine).
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (std::string line; NextLine(text, &at, &line);) lines.push_back(line);
  return lines;
}

// Where the first control byte of a text stands (below 0x20, or 0x7F), or npos.
inline size_t ControlAt(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return i;
  }
  return std::string::npos;
}

// The fields of a line, separated by '|'.
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = line.find('|', start);
    fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return fields;
    start = bar + 1;
  }
}

// Whether the fields of a first line are a header's: "VOD" and three more.
inline bool IsHeader(const std::vector<std::string>& fields) { return fields.size() == 4 && fields[0] == kHeaderTag; }

// The kind the header of a text names; "" when its first line is no header (or it has none).
inline std::string HeaderKind(const std::string& text) {
  size_t at = 0;
  std::string first;
  if (!NextLine(text, &at, &first) || ControlAt(first) != std::string::npos) return "";
  const std::vector<std::string> fields = Fields(first);
  return IsHeader(fields) ? fields[1] : "";
}

// Whether a message file is one of the station's own, addressed to the authority: its header
// names a kind the station sends. On the medium such a file waits to be carried to the
// authority; a receive never takes it in.
inline bool StationsOwn(const std::string& text) {
  const std::string kind = HeaderKind(text);
  return kind == kSettlementKind || kind == kSetupRequestKind;
}

// How far a text (a file's bytes, read whole) has arrived. The messages carry no count and no
// closing line: a text is whole once its last line has its end (its last byte is LF).
// Arriving: it stops inside its last line, and what is still to come may make it a message.
// Unreadable: it stops inside a line but already holds a control byte that ends no line (a CR
// not followed by LF, save one at its very end, whose LF may follow; any other control byte but
// LF): the parser refuses it however it goes on.
enum class Arrival { Whole, Arriving, Unreadable };
inline Arrival ArrivalOf(const std::string& text) {
  if (!text.empty() && text.back() == '\n') return Arrival::Whole;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n'))) continue;
    if (c < 0x20 || c == 0x7F) return Arrival::Unreadable;
  }
  return Arrival::Arriving;
}

}  // namespace vodfolders
