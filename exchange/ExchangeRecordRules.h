// How each field of the exchange record is filled: one row per written field, in the order
// the filler writes them (the header, then the five measurement blocks). Fields without a
// row stay empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xmlrec {

enum class Rule : uint8_t {
  Plain,           // the key's value
  Limit,           // "GY_"+key when the map has it (empty included), else "F_"+key
  Measured,        // set 1 "N_"+key, set 2 "G_"+key, set 0 nothing
  ModeCode,        // non-empty value: "1" stays "1", anything else "0"
  Check,           // subjective answer: …3 "0", …1 "1", other answers empty; a "0" clears the group's flag
  VerdictA,        // "1" while flag A holds, else "0"
  VerdictB,
  Midpoint,        // (field a + field b) * 0.5 of the texts prepared for them
  Status,          // set's N_/G_ key: …3 "0", anything else "1" (a missing key included)
  StatusEmptyKept, // as Status, but a missing or empty value leaves the field empty
  Remark,          // the block's remark text, when it can be built
  FaultCodes,      // fields 285-294 from the set's fault count and list
  YearCut,         // characters 3-4
  EngineCode,      // key when not empty, else key2
  FuelDigit,       // character 23
  MonthCompact,    // characters 3-4, 6-7 and "01"
  UsageFlag,       // …1 "1", anything else "0"
  NameSplit,       // first word into the field, second word into the next one
  ApprovalCut,     // first 3 characters of a longer value
  DateCompact,     // characters 3-4, 6-7, 9-10
  SerialCut,       // from character 6 on, of a longer value
  TimeCompact,     // hour, minute and second of a date and time
  KindCode,        // certificate type code
  StickerLetter,   // …1 "Z", …2 "S"
  AdminFlag,       // "1" for an administrative certificate kind
  FuelLetter,      // by fuel id and set
};

// How a midpoint reads its two texts: leading integer or leading decimal number; truncated
// results drop their fraction.
enum class Reading : uint8_t { WholeTruncated, Decimal, DecimalTruncated };

struct FieldRule {
  int field;
  Rule rule;
  const char* key = nullptr;   // the key, or the key ending of a pair
  char group = 0;              // Check: 'A', 'B' or 0
  int a = 0, b = 0;            // Midpoint: the two fields whose texts it reads
  Reading reading = Reading::Decimal;
  const char* key2 = nullptr;  // EngineCode: the key read when the first is empty
};

// The header fields 1-53.
const std::vector<FieldRule>& HeaderRules();
// The fields of measurement block 1-5 in writing order.
const std::vector<FieldRule>& BlockRules(int block);
// The record key of n: "00000000000000000000005" for 5.
std::string KindId(int n);
// The administrative certificate kinds: 6-11 and 13-16.
bool IsAdministrativeKind(const std::string& kind);
// The certificate kinds that select block 1-5 as map kind and as the fuel-and-class kind.
bool BlockSelected(int block, const std::string& mapKind, const std::string& fuelClassKind);

// The short-field rule for fields of width 10 or less: every ',' becomes '.', then one
// trailing '.' is dropped. Applied to the text itself.
void ShortFieldDecimals(std::string& text);
// The midpoint of two texts read as the reading says, as the field gets it: the shortest
// form with up to 15 significant digits; a truncated result is clamped to 32 bits first.
std::string MidpointText(const std::string& first, const std::string& second, Reading reading);

}  // namespace xmlrec
