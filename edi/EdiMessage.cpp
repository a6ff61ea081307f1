/*
 * Turns the text of a message file into a Message and back. Reading goes through a table that
 * gives, for each kind, the tags it allows, the pattern of every field and how many lines of a tag
 * there may be. Parse splits the text with the vodfolders helpers, looks the header's kind up in
 * that table, tests each field with a small pattern matcher and counts the lines at the end; the
 * first fault throws. Format writes what it is given without consulting the table. The tables are
 * static and not changed once built.
 */
#include "edi/EdiMessage.h"

#include <cstdio>
#include <ctime>
#include <map>

#include "base/DataText.h"
#include "base/MadeAtLoad.h"
#include "edi/Edi2Rdm.h"
#include "platform/win/LibraryCalls.h"

namespace edi {

EdiRefusal::EdiRefusal(const std::string& text) : EdiError(EDI_FAILED, text) {}

namespace {

// One field: its name in a refusal and the pattern its whole text must match.
struct FieldFormat {
  const char* name;
  const char* pattern;
};
// One tag of a kind: its fields, and how many of its lines a message holds.
struct TagFormat {
  std::vector<FieldFormat> fields;
  // Both bounds are inclusive; Parse compares them once all lines are read.
  size_t least, most;
};

// Lengths count bytes, so a letter encoded in two bytes uses up two of the 80.
const char* const kText80 = "[^|\r\n]{1,80}";

// Shared by ALLOMAS and TELEPHELY; the order here is the order of the fields in the line.
const std::vector<FieldFormat>& PartnerFields() {
  static const std::vector<FieldFormat> fields = {
      {"azonosító", "[0-9]{1,10}"},       {"név", kText80},
      {"irányítószám", "[0-9]{4}"},       {"település", "[^|\r\n]{1,40}"},
      {"közterület", "[^|\r\n]{1,60}"}, {"házszám", "[^|\r\n]{1,20}"},
      {"adószám", "[0-9]{8}-[0-9]-[0-9]{2}"}, {"számlaszám", "[0-9]{8}-[0-9]{8}|[0-9]{8}-[0-9]{8}-[0-9]{8}"}};
  return fields;
}

// The tags of each kind, as Edi2Rdm.h writes them down. The sent kinds are built here from
// the station's own data; only their shape is checked when they are read back.
const std::map<std::string, std::map<std::string, TagFormat>>& Formats() {
  static const std::map<std::string, std::map<std::string, TagFormat>> table = {
      {kSettlement, {{"NAPLO", {{{"naplószám", kText80}}, 0, 100000}}}},
      {kSetupRequest, {{"TELEPITOKOD", {{{"telepítőkód", "[^|\r\n]{0,80}"}}, 1, 1}}}},
      {kSetupReply,
       {{"TELEPITOKOD", {{{"telepítőkód", "[0-9A-Za-z-]{1,20}"}}, 1, 1}},
        {"MEGYE",
         {{{"megyekód", "[0-9]{2}"}, {"rövid megyekód", "[A-Z]{1,2}"}, {"megye neve", kText80}, {"megye", kText80}},
          1,
          1}},
        {"ALLOMAS", {PartnerFields(), 1, 1}},
        {"TELEPHELY", {PartnerFields(), 1, 1}}}},
      {kLogIssue,
       {{"NAPLO", {{{"naplófajta", "[BD]"}, {"naplószám", "[BD][0-9]{13}"}}, 1, 1}},
        {"LAP", {{{"igazolólapszám", "[BD][0-9]{7}"}}, 1, 500}},
        {"PLAKETT", {{{"plakettszín", "[12]"}, {"mennyiség", "[1-9][0-9]{0,4}"}}, 0, 2}}}},
  };
  return table;
}

// The field patterns are a small subset of the usual notation: literal characters, sets
// "[...]" / "[^...]" with ranges, each optionally repeated "{n}" or "{n,m}"; alternatives
// separated by '|' outside a set. The whole text must match.
struct Atom {
  std::string set;  // the bytes it takes (a literal: one)
  bool negated = false;
  size_t least = 1, most = 1;
};

// Patterns must be well formed: a set is read up to its ']' and a count up to its '}' with no
// check for the pattern's end.
std::vector<Atom> Atoms(const std::string& pattern) {
  std::vector<Atom> atoms;
  for (size_t i = 0; i < pattern.size();) {
    Atom a;
    if (pattern[i] == '[') {
      ++i;
      if (pattern[i] == '^') {
        a.negated = true;
        ++i;
      }
      for (; pattern[i] != ']'; ++i) {
        // A '-' between two characters makes a range; one standing last, as in "[0-9A-Za-z-]", is
        // taken literally.
        if (pattern[i + 1] == '-' && pattern[i + 2] != ']') {
          // An int counter lets the loop end even when the range's last byte is 0xFF, where a char
          // would wrap.
          for (int c = static_cast<unsigned char>(pattern[i]); c <= static_cast<unsigned char>(pattern[i + 2]); ++c)
            a.set += static_cast<char>(c);
          // Stops on the range's last character; the loop's own step then passes it.
          i += 2;
        } else {
          a.set += pattern[i];
        }
      }
      ++i;
    } else {
      a.set = pattern.substr(i++, 1);
    }
    if (i < pattern.size() && pattern[i] == '{') {
      const size_t close = pattern.find('}', i);
      const std::string counts = pattern.substr(i + 1, close - i - 1);
      const size_t comma = counts.find(',');
      // "{1,10}" gives 1 and 10; "{4}" has no comma, so the whole text is the least and the most
      // equals it.
      a.least = std::stoul(counts.substr(0, comma));
      a.most = comma == std::string::npos ? a.least : std::stoul(counts.substr(comma + 1));
      i = close + 1;
    }
    atoms.push_back(a);
  }
  return atoms;
}

// Matches by backtracking: the atom takes as many bytes as it can, then gives them back one at a
// time until the remaining atoms fit the rest of the text.
bool MatchFrom(const std::vector<Atom>& atoms, size_t atom, const std::string& text, size_t at) {
  if (atom == atoms.size()) return at == text.size();
  const Atom& a = atoms[atom];
  size_t taken = 0;
  while (taken < a.most && at + taken < text.size() &&
         (a.set.find(text[at + taken]) != std::string::npos) != a.negated)
    ++taken;
  // With 3 bytes taken and a least of 1 it tries 3, 2, 1; with fewer taken than the least it tries
  // nothing and the match fails.
  for (size_t n = taken + 1; n-- > a.least;)
    if (MatchFrom(atoms, atom + 1, text, at + n)) return true;
  return false;
}

// Splits the pattern at each '|' outside a set and tries the alternatives in turn, each against
// the whole text.
bool Matches(const std::string& text, const char* pattern) {
  const std::string p = pattern;
  size_t start = 0;
  bool inSet = false;
  // Runs one step past the end so that the last alternative, which no '|' closes, is tried too.
  for (size_t i = 0; i <= p.size(); ++i) {
    if (i < p.size() && p[i] == '[') inSet = true;
    if (i < p.size() && p[i] == ']') inSet = false;
    if (i == p.size() || (p[i] == '|' && !inSet)) {
      if (MatchFrom(Atoms(p.substr(start, i - start)), 0, text, 0)) return true;
      start = i + 1;
    }
  }
  return false;
}

// Whether text is a valid date and time yyyymmddhhnnss.
bool IsStamp(const std::string& text) {
  // Fourteen digits are certain from here on, so the conversions below cannot throw.
  if (!Matches(text, "[0-9]{14}")) return false;
  std::tm t{};
  t.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  t.tm_mon = std::stoi(text.substr(4, 2)) - 1;
  t.tm_mday = std::stoi(text.substr(6, 2));
  t.tm_hour = std::stoi(text.substr(8, 2));
  t.tm_min = std::stoi(text.substr(10, 2));
  t.tm_sec = std::stoi(text.substr(12, 2));
  std::tm n = t;
  const LibraryCall timeCall(HeldLibrary::TimeLocale);
  timegm(&n);  // normalises: a date that does not exist comes out different
  // 20260230120000 comes back as 2 March, so its month differs and it is refused. A tm_year of 100
  // is the year 2000, the earliest accepted.
  return t.tm_year >= 100 && n.tm_year == t.tm_year && n.tm_mon == t.tm_mon && n.tm_mday == t.tm_mday &&
         n.tm_hour == t.tm_hour && n.tm_min == t.tm_min && n.tm_sec == t.tm_sec;
}

// Never returns, so callers may use what they have just checked without a further branch.
[[noreturn]] void Refuse(const std::string& text) { throw EdiRefusal(text); }

// Refuses a text holding a control byte, naming where it stands ("fejlécében", ...).
void CheckControls(const std::string& text, const std::string& where) {
  const size_t at = vodfolders::ControlAt(text);
  if (at == std::string::npos) return;
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(text[at]));
  Refuse(std::string("Vezérlőkarakter (") + code + ") az üzenet " + where + ".");
}

// A field of a message written: a byte no document carries is a blank (base/DataText.h); a "|"
// would split the field.
void Append(std::string& out, const std::string& field) {
  if (field.find('|') != std::string::npos) Refuse("Az üzenet mezője nem megengedett jelet tartalmaz: " + field);
  out += datatext::Carried(field);
}

// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool formatsMadeAtLoad = forkfresh::MadeAtLoad([] {
  PartnerFields();
  Formats();
});

}  // namespace

// The pointers lead into this message's own lines: they hold only while it lives and its lines are
// not changed.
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
  std::string out = std::string(vodfolders::kHeaderTag) + "|";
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

// Returns only a message that passed every check; a refusal leaves the caller with nothing
// partial.
Message Parse(const std::string& text) {
  // Read as every check of a received file reads it (vodfolders::HeaderKind, ArrivalOf).
  const std::vector<std::string> rows = vodfolders::Lines(text);
  if (rows.empty()) Refuse("Az üzenet üres.");
  // Comes before the header's shape is judged, so a text whose lines end in CR alone, read as one
  // row, is refused for its 0x0D and not for a bad header.
  CheckControls(rows[0], "fejlécében");
  const std::vector<std::string> header = vodfolders::Fields(rows[0]);
  if (!vodfolders::IsHeader(header)) Refuse("Az üzenet fejléce hibás.");
  Message message;
  message.kind = header[1];
  const auto kind = Formats().find(message.kind);
  if (kind == Formats().end()) Refuse("Ismeretlen üzenettípus: " + message.kind);
  // At most six digits, so the conversion below cannot overflow; zero and leading zeros are
  // refused.
  if (!Matches(header[2], "[1-9][0-9]{0,5}")) Refuse("Az üzenet sorszáma hibás: " + header[2]);
  message.number = std::stoi(header[2]);
  if (!IsStamp(header[3])) Refuse("Az üzenet időpontja hibás: " + header[3]);
  message.created = header[3];
  std::map<std::string, size_t> counts;
  for (size_t i = 1; i < rows.size(); ++i) {
    std::vector<std::string> parts = vodfolders::Fields(rows[i]);
    // The row number counts the header as 1 and leaves out empty lines, so it can be lower than
    // the line number an editor shows.
    CheckControls(parts[0], std::to_string(i + 1) + ". sorában");
    const auto tag = kind->second.find(parts[0]);
    for (size_t f = 1; f < parts.size(); ++f) {
      // The tag may still be unknown or the line too long here; such a field is told by its
      // position instead of its name.
      const bool named = tag != kind->second.end() && f <= tag->second.fields.size();
      CheckControls(parts[f], parts[0] + " sorának " +
                                  (named ? std::string(tag->second.fields[f - 1].name) : std::to_string(f) + ".") +
                                  " mezőjében");
    }
    // Refused only after the line's control bytes were looked for, so a control byte is the reason
    // given first.
    if (tag == kind->second.end()) Refuse("Ismeretlen sor az üzenetben: " + parts[0]);
    const std::vector<FieldFormat>& fields = tag->second.fields;
    // The tag is the one part more than the fields; a line with too many fields is refused here as
    // well.
    if (parts.size() != fields.size() + 1) Refuse("Hiányos sor az üzenetben: " + parts[0]);
    for (size_t f = 0; f < fields.size(); ++f)
      if (!Matches(parts[f + 1], fields[f].pattern))
        Refuse("Hibás " + std::string(fields[f].name) + " az üzenet " + parts[0] + " sorában: " + parts[f + 1]);
    ++counts[parts[0]];
    message.lines.push_back({parts[0], std::vector<std::string>(parts.begin() + 1, parts.end())});
  }
  // Goes through the table's tags, not those met, so a required tag that never came counts 0 and
  // is refused.
  for (const auto& [tag, format] : kind->second)
    if (counts[tag] < format.least || counts[tag] > format.most)
      Refuse("Az üzenet " + tag + " sorainak száma nem megfelelő: " + std::to_string(counts[tag]));
  return message;
}

// The number is the last field in both kinds with NAPLO lines: the only one in a settlement, the
// second in a log issue. Each such line must hold at least one field, as Parse ensures.
std::vector<std::string> LogNumbers(const Message& message) {
  std::vector<std::string> numbers;
  for (const MessageLine* line : message.Lines("NAPLO")) numbers.push_back(line->fields.back());
  return numbers;
}

// Six digits are a minimum width: 1 gives "000001", while a longer number is written in full.
std::string FileName(const std::string& kind, int32_t number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", number);
  return kind + "_" + digits + ".dat";
}

}  // namespace edi
