// The exchange record filler and the remark builder of QorMuszMap2Xml.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "certstore/QorMuszMap.h"
#include "exchange/ExchangeRecordRules.h"
#include "exchange/QorMuszMap2Xml.h"
#include "foundation/Files.h"

namespace {

using xmlrec::FieldRule;
using xmlrec::Rule;

using xmlrec::KindId;

// Safe to build during static initialisation, because KindId uses nothing but a local buffer.
// Beyond kinds, the same 23-digit ids serve below as the coded answers of checks, statuses, usage
// and sticker colour.
const std::string kId1 = KindId(1);
const std::string kId2 = KindId(2);
const std::string kId3 = KindId(3);

// A value the filler cannot cut where its field takes it.
struct FillFault {
  // Becomes fillError_ in FillRecord, the one place that catches this type; it does not derive
  // from std::exception.
  std::string text;
};

[[noreturn]] void TooShort(int field, const std::string& key) {
  char text[200];
  std::snprintf(text, sizeof text, "Az XML rekord %d. mezője nem tölthető ki: a(z) %s értéke túl rövid!", field,
                key.c_str());
  throw FillFault{text};
}

std::string KindCode(const std::string& mapKind, const std::string& fuelClassKind) {
  // The first block the two kinds select gives the code; block 5 is "6".
  static const char* const codes[] = {"1", "2", "3", "4", "6"};
  // The lowest block wins: with kinds 3 and 2 the code is "2", although Run fills both blocks. Map
  // kind 13 selects block 1 and so gives "1".
  for (int block = 1; block <= 5; ++block)
    if (xmlrec::BlockSelected(block, mapKind, fuelClassKind)) return codes[block - 1];
  return "8";
}


std::string FuelLetter(const std::string& fuelId, int set) {
  static const char* const letters[][2] = {
      // sets 0 and 1, set 2
      {"B", "B"}, {"D", "D"}, {"B", "B"}, {"P", "P"}, {"F", "F"}, {"D", "F"}, {"B", "P"}, {"B", "B"},
  };
  // The set matters for ids 6 and 7 alone: id 6 gives "D" for sets 0 and 1 but "F" for set 2. An
  // unknown id gives an empty text.
  for (int n = 1; n <= 8; ++n)
    if (fuelId == KindId(n)) return letters[n - 1][set == 2 ? 1 : 0];
  return "";
}

class RecordFiller {
 public:
  // Keeps references to owner and map, so a filler must not outlive them. The 353 entries let
  // prepared be indexed by the 1-based field number, with entry 0 unused.
  RecordFiller(QorMuszMap2Xml& owner, QorMuszMap& map, int set, const std::string& mapKind,
               const std::string& fuelClassKind)
      : owner(owner), map(map), set(set), mapKind(mapKind), fuelClassKind(fuelClassKind), prepared(353) {}

  // Rows run strictly in table order, because verdicts and midpoints use what earlier rows left
  // behind. More than one block can be selected; their field ranges do not overlap.
  void Run() {
    for (const FieldRule& row : xmlrec::HeaderRules()) Header(row);
    for (int block = 1; block <= 5; ++block) {
      if (!xmlrec::BlockSelected(block, mapKind, fuelClassKind)) continue;
      // Both flags start again for each block, so a failed check in one block does not spoil the
      // verdict of the next.
      flagA = flagB = true;
      for (const FieldRule& row : xmlrec::BlockRules(block)) Block(row);
    }
  }

 private:
  // False means the key is missing, which is not the same as an empty value; several rules treat
  // the two differently.
  bool Get(const std::string& key, std::string* value) { return map.GetDataByName(key, value); }

  // The copy every field ends in: the short-field decimal rule for widths up to 10, then at
  // most width-1 characters, the rest of the field zero.
  void Write(int field, std::string text) {
    const size_t width = xmlrec::kFieldWidths[field - 1];
    // So "1,5" becomes "1.5" and "12." becomes "12", in text fields of this width as well as in
    // numbers.
    if (width <= 10) xmlrec::ShortFieldDecimals(text);
    char* slot = owner.exchangeFields[field - 1];
    // Clearing the whole slot first removes a longer earlier value, which matters for field 261,
    // written twice in block 4. Copying at most width-1 bytes leaves a closing zero.
    std::memset(slot, 0, width);
    std::memcpy(slot, text.data(), std::min(text.size(), width - 1));
    // Kept uncut, so that a midpoint works with the full text and not with what fitted into the
    // field.
    prepared[field] = text;
  }

  // The slice of up to len characters from position pos (1-based); a start beyond the end
  // of the text fails the fill.
  static std::string Slice(const std::string& text, size_t pos, size_t len, int field, const std::string& key) {
    // A start exactly at the end is allowed and gives an empty slice: position 6 of a 5-character
    // text passes, of a 4-character text it fails.
    if (pos - 1 > text.size()) TooShort(field, key);
    return text.substr(pos - 1, len);
  }

  void Header(const FieldRule& row) {
    const int f = row.field;
    // Rules such as KindCode have no key, and a std::string must not be built from a null pointer.
    const std::string key = row.key ? row.key : "";
    std::string v;
    switch (row.rule) {
      case Rule::Plain:
        if (Get(key, &v)) Write(f, v);
        break;
      // "2015" gives "15".
      case Rule::YearCut:
        if (Get(key, &v) && !v.empty()) Write(f, Slice(v, 3, 2, f, key));
        break;
      case Rule::EngineCode:
        // The second key is tried when the first is missing or empty, and its value is written
        // even if empty.
        if (Get(key, &v) && !v.empty())
          Write(f, v);
        else if (Get(row.key2, &v))
          Write(f, v);
        break;
      case Rule::FuelDigit:
        // Position 23 is the last digit of a 23-digit id, so id 2 gives "2".
        if (Get(key, &v) && !v.empty()) Write(f, Slice(v, 23, 1, f, key));
        break;
      case Rule::MonthCompact:
        if (Get(key, &v) && !v.empty()) {
          const std::string month = Slice(v, 6, 2, f, key);
          // The day is fixed to 01: "2015-03-20" gives "150301".
          Write(f, Slice(v, 3, 2, f, key) + month + "01");
        }
        break;
      case Rule::UsageFlag:
        // A value other than id 1, even an empty one, gives "0"; a missing key leaves the field
        // empty.
        if (Get(key, &v)) Write(f, v == kId1 ? "1" : "0");
        break;
      case Rule::NameSplit:
        if (Get(key, &v) && !v.empty()) {
          std::string words[2];
          size_t p = 0;
          for (std::string& word : words) {
            // Skips a run of blanks, so "AA  BB CC" gives "AA" and "BB" and drops the rest. With
            // one word the second field is written empty.
            p = v.find_first_not_of(' ', p);
            if (p == std::string::npos) break;
            const size_t end = v.find(' ', p);
            word = v.substr(p, end == std::string::npos ? std::string::npos : end - p);
            p = end;
            if (p == std::string::npos) break;
          }
          Write(f, words[0]);
          Write(f + 1, words[1]);
        }
        break;
      case Rule::ApprovalCut:
        // A text of three characters or fewer leaves the field empty instead of failing the fill.
        if (Get(key, &v) && v.size() > 3) Write(f, v.substr(0, 3));
        break;
      case Rule::DateCompact:
        if (Get(key, &v) && !v.empty()) {
          // "2026-01-05" gives "260105". The day lies furthest back, so once its slice passes, the
          // two others cannot fail.
          const std::string day = Slice(v, 9, 2, f, key);
          const std::string month = Slice(v, 6, 2, f, key);
          Write(f, Slice(v, 3, 2, f, key) + month + day);
        }
        break;
      case Rule::SerialCut:
        // Drops the first five characters; a text no longer than that leaves the field empty.
        if (Get(key, &v) && v.size() > 5) Write(f, v.substr(5));
        break;
      case Rule::TimeCompact:
        if (Get(key, &v) && !v.empty()) {
          // A text without its full time cannot be compacted.
          if (!QorTanusBase::SplitDateTime(v, &dateParts, false)) TooShort(f, key);
          Write(f, dateParts["HOUR"] + dateParts["MINUTE"] + dateParts["SECOND"]);
        }
        break;
      case Rule::KindCode:
        Write(f, KindCode(mapKind, fuelClassKind));
        break;
      case Rule::StickerLetter:
        if (Get(key, &v)) Write(f, v == kId1 ? "Z" : v == kId2 ? "S" : "");
        break;
      case Rule::AdminFlag:
        // Looks at the map's own kind; the kind found through fuel and environment class has no
        // say here.
        Write(f, xmlrec::IsAdministrativeKind(mapKind) ? "1" : "0");
        break;
      case Rule::FuelLetter:
        if (Get(key, &v)) Write(f, FuelLetter(v, set));
        break;
      // A block rule placed in the header table would be passed over silently; Block() does the
      // same with header rules.
      default:
        break;
    }
  }

  // The set's own key of a measured pair ("N_" for set 1, "G_" for set 2); false for set 0.
  bool SetKey(const char* ending, std::string* key) const {
    // With set 0 the measured fields therefore stay empty.
    if (set != 1 && set != 2) return false;
    *key = (set == 1 ? "N_" : "G_") + std::string(ending);
    return true;
  }

  void Block(const FieldRule& row) {
    const int f = row.field;
    std::string v, key;
    switch (row.rule) {
      case Rule::Plain:
        if (Get(row.key, &v)) Write(f, v);
        break;
      case Rule::Limit:
        // The factory value wins whenever it is there, empty or not.
        if (Get(std::string("GY_") + row.key, &v) || Get(std::string("F_") + row.key, &v))
          Write(f, v);
        else
          prepared[f].clear();
        // Empties the text a midpoint would read; the record's slot is left as it was.
        break;
      case Rule::Measured:
        if (SetKey(row.key, &key) && Get(key, &v)) Write(f, v);
        break;
      case Rule::ModeCode:
        if (Get(row.key, &v) && !v.empty()) Write(f, v == "1" ? "1" : "0");
        break;
      case Rule::Check:
        if (map.GetSubjectiveValue(row.key, &v)) {
          Write(f, v == kId3 ? "0" : v == kId1 ? "1" : "");
          // Nothing but an explicit "0" clears a flag: a missing or otherwise answered check does
          // not count against the verdict. Rows of group 0 touch neither flag.
          if (prepared[f] == "0" && row.group == 'A') flagA = false;
          if (prepared[f] == "0" && row.group == 'B') flagB = false;
        }
        break;
      case Rule::VerdictA:
        Write(f, flagA ? "1" : "0");
        break;
      case Rule::VerdictB:
        Write(f, flagB ? "1" : "0");
        break;
      case Rule::Midpoint:
        // Reads the prepared texts of two other fields, whose rows must come earlier in the table.
        // The field is written even when both are empty.
        Write(f, xmlrec::MidpointText(prepared[row.a], prepared[row.b], row.reading));
        break;
      case Rule::Status:
        if (SetKey(row.key, &key)) Get(key, &v);
        // Only id 3 gives "0"; with no value, as for set 0, the status is "1". StatusEmptyKept
        // differs in leaving the field empty then.
        Write(f, v == kId3 ? "0" : "1");
        break;
      case Rule::StatusEmptyKept:
        if (SetKey(row.key, &key)) Get(key, &v);
        if (!v.empty()) Write(f, v == kId3 ? "0" : "1");
        break;
      case Rule::Remark:
        // When a remark key is missing the field keeps its content, in block 4 the port location,
        // and the fill goes on.
        if (owner.BuildRemarks(map, v, set)) Write(f, v);
        break;
      case Rule::FaultCodes:
        FaultCodes(f, row.key);
        break;
      default:
        break;
    }
  }

  // Fields 285-294: the codes of the first ten entries of the set's fault list. An entry
  // runs to the first tab, its code is its characters 2-5; lines end in CR LF.
  void FaultCodes(int first, const char* ending) {
    std::string listKey, countKey, list, count;
    if (!SetKey((std::string(ending) + "_HIBAK").c_str(), &listKey)) return;
    SetKey((std::string(ending) + "_DB").c_str(), &countKey);
    Get(listKey, &list);
    Get(countKey, &count);
    if (list.empty() || count.empty()) return;
    // A count that does not begin with a number reads as 0, and no code is written.
    const long n = std::strtol(count.c_str(), nullptr, 10);
    for (long i = 1; i <= n; ++i) {
      // With "1ABCD", a tab, more text and CR LF, the entry is "1ABCD" and its code "ABCD". The
      // list is then cut behind the line end, so the next pass finds its entry at the front.
      const std::string entry = list.substr(0, list.find('\t'));
      const size_t lineEnd = list.find("\r\n");
      list = lineEnd == std::string::npos ? "" : list.substr(lineEnd + 2);
      // A count larger than the list ends here: count 3 with two lines fails at the third pass. It
      // also guarantees that substr(1, 4) starts within the entry.
      if (entry.empty()) {
        char text[300];
        std::snprintf(text, sizeof text, "Az XML rekord hibakódjai nem tölthetők ki: a(z) %s %ld. bejegyzése üres (%s: %.20s)!",
                      listKey.c_str(), i, countKey.c_str(), count.c_str());
        throw FillFault{text};
      }
      // Entries past the tenth are still walked and checked for being empty, but not written;
      // entry 10 goes to field 294.
      if (i <= 10) Write(first + static_cast<int>(i) - 1, entry.substr(1, 4));
    }
  }

  QorMuszMap2Xml& owner;
  QorMuszMap& map;
  const int set;
  const std::string mapKind;
  const std::string fuelClassKind;
  std::vector<std::string> prepared;  // by field: the text after the decimal rule, before the cut
  std::map<std::string, std::string> dateParts;
  bool flagA = true, flagB = true;
};

}  // namespace

// Returns true with the record filled, or false with the record all zero and the reason in
// fillError_.
bool QorMuszMap2Xml::FillRecord(int32_t /*measurementId*/, QorMuszMap& map, int32_t measurementSet) {
  fillError_.clear();
  std::memset(exchangeRecord, 0, sizeof exchangeRecord);
  // A fill that does not end normally leaves no half-written record behind.
  struct Clearing {
    char* record;
    bool keep = false;
    ~Clearing() {
      // The size comes from the constant because sizeof on this pointer would give the size of the
      // pointer. Running in a destructor, it also covers exceptions that FillRecord does not
      // catch.
      if (!keep) std::memset(record, 0, xmlrec::kRecordSize);
    }
  } clearing{exchangeRecord};

  const std::string mapKind = map.GetCertificateKind();
  // fuelClassKind stays empty when fuel, class or lookup is missing; an empty kind matches no
  // block, so the map's kind decides alone.
  std::string fuelClassKind, fuel, envClass;
  if (map.GetDataByName("HAJTOANYAG_ID", &fuel) && !fuel.empty() &&
      map.GetDataByName("KORNYEZETVEDELMI_OSZTALY_ID", &envClass) && !envClass.empty()) {
    std::map<std::string, TextMap> kindRows;
    // A failed lookup leaves the kind to the map alone; its rows are not used.
    if (map.GetCertificateKindFor(fuel, envClass, "N", &kindRows) == 0 && !kindRows.empty()) {
      // Of several rows the one with the lowest key counts.
      const TextMap& first = kindRows.begin()->second;
      if (const auto it = first.find("TAF_ID"); it != first.end()) fuelClassKind = it->second;
    }
  }
  try {
    RecordFiller(*this, map, measurementSet, mapKind, fuelClassKind).Run();
  } catch (const FillFault& fault) {
    fillError_ = fault.text;
    return false;
  }
  // Set after Run has returned, so a fault on the last row still clears the record.
  clearing.keep = true;
  return true;
}

bool QorMuszMap2Xml::BuildRemarks(QorMuszMap& map, std::string& text, int32_t measurementSet) {
  text.clear();
  std::string values[3];
  const char* const keys[3] = {"MEGJEGYZES", "N_MEGJEGYZES_MUSZERES", "G_MEGJEGYZES_MUSZERES"};
  // All three texts must be in the map whatever the set; the first missing one is logged and ends
  // the call with text empty.
  for (int i = 0; i < 3; ++i) {
    if (map.GetDataByName(keys[i], &values[i])) continue;
    char line[300];
    const int len = std::snprintf(line, sizeof line, "%s mező nincs a műszermap-ban.\r\n", keys[i]);
    // snprintf returns the length it wanted, which can exceed the buffer, so it is capped at the
    // 299 characters really there.
    AppendToLog(std::string(line, std::min(len, static_cast<int>(sizeof line) - 1)));
    return false;
  }
  if (measurementSet == 0) text = values[0];
  // The keys are ordered so that the set number is the index of its own remark. The line break is
  // put in even if either part is empty; another set gives an empty text and still true.
  if (measurementSet == 1 || measurementSet == 2) text = values[0] + "\r\n" + values[measurementSet];
  return true;
}
