// Values by name, the evaluation dictionaries, and the visibility that setting a value changes
// (measuring mode, fuel columns).
#include "certstore/GridRows.h"
#include "certstore/QorTanusBase.h"

#include "base/DataText.h"

#include <cstdlib>

using gridrows::CodeId;

namespace {

// Field type whose values may span several lines. StoreTyped encodes their line breaks and GetData
// decodes them, so both have to test the same number.
constexpr int kMultiLine = 8;

// The ten data-source codes whose "ADATBAZIS" carries no hashmark.
const char* const kDataSources[] = {"AUTODATAC", "AUTODATAP", "_EUROTAXC", "_EUROTAXP", "TESTWERTC",
                                    "TESTWERTP", "DIESESLDP", "JAVITASIP", "___EGYEBC", "___EGYEBP"};

// The measuring modes' quartets of measurement types, in the order each mode visits them; the
// mode's own quartet (shown) is marked.
struct Quartet {
  int types[4];
};
const Quartet kQ43{{43, 47, 68, 73}}, kQ42{{42, 46, 67, 72}}, kQ41{{41, 45, 66, 71}}, kQ61{{61, 62, 69, 74}};
struct Mode {
  int id;
  // Each mode lists all four quartets, so a change of mode sets every one to shown or hidden; a
  // quartet left out would keep the visibility of the previous mode.
  const Quartet* order[4];
  int shown;  // index in order
};
// The last number counts from 0 within order: mode 2 has 1, which is kQ42, so types 42, 46, 67 and
// 72 are shown and the other twelve hidden.
const Mode kModes[] = {
    {2, {&kQ43, &kQ42, &kQ41, &kQ61}, 1},
    {3, {&kQ43, &kQ42, &kQ41, &kQ61}, 2},
    {1, {&kQ43, &kQ42, &kQ41, &kQ61}, 0},
    {4, {&kQ42, &kQ41, &kQ43, &kQ61}, 3},
};

// Fuel ids and the columns they show: 3 (column ...3 only), 4 (...4 only), 5 (both).
struct Fuel {
  int id;
  int code;
};
const Fuel kFuels[] = {{1, 3}, {2, 3}, {3, 3}, {8, 3}, {4, 4}, {5, 4}, {6, 5}, {7, 5}};

// Stores value into entry after the type check; false with the reason.
bool StoreTyped(QorTanusBase& base, MuszTree& tree, const std::string& name, std::string value, std::string& entry,
                std::string* errText) {
  int type = -1;
  // A field without a type is refused before entry is touched, so the earlier value stays.
  if (!base.GetFieldType(tree, name, &type)) {
    *errText = "Nem létező adattípus!";
    return false;
  }
  value = datatext::Carried(value, type == kMultiLine ? datatext::Lines::kSeveral : datatext::Lines::kOne);
  if (type == kMultiLine) QorTanusBase::EncodeLineBreaks(&value);
  entry = value;
  return true;
}

}  // namespace

// Runs in three stages: the side effects of special fields, the text behind an evaluation id, then
// the store in the first place that holds the name. Side effects are not undone when a later stage
// returns false. errText must not be null, since failures write through it.
bool QorTanusBase::SetData(MuszTree& tree, const char* name, std::string value, std::string* errText) {
  const std::string field = name ? name : "";
  bool special = true;
  if (field == "LAMBDA_SZONDA_MERESI_MOD_ID") {
    ApplyMeasuringMode(tree, value);
  } else if (field == "HAJTOANYAG_ID") {
    ApplyFuelColumns(tree, value);
  } else if (field == "MUSZER_GYARISZAM") {
    // A nonzero result ends the call before the field is stored and is kept in errorFlag and
    // errorText too; a later success clears both.
    if (SetInstrument(tree, value, errText) != 0) {
      errorFlag = true;
      errorText = *errText;
      return false;
    }
    errorFlag = false;
    errorText.clear();
  } else if (field == "ADATBAZIS") {
    bool known = false;
    // Whole texts are compared: "AUTODATAC" turns the hashmark off, while an empty value is
    // unknown and turns it on.
    for (const char* code : kDataSources) known = known || value == code;
    SetHashmark(tree, field, !known);
  } else if (field == "VERZIOSZAM" || field == "GK_AZONOSITO_SZAM") {
    SetHashmark(tree, field, !value.empty());
  } else {
    special = false;
  }

  std::string source;
  // An evaluation id also fills the field that holds its text. That text goes through SetData
  // again and so gets the same type check; if it fails, the id is not stored either. An empty id
  // gives an empty text.
  if (!special && IsEidField(tree, field) && GetEidSourceField(tree, field, &source)) {
    std::string text;
    if (!GetEvaluationText(tree, value, &text)) {
      *errText = "Nem létező szótárazonosító";
      return false;
    }
    if (!SetData(tree, source.c_str(), text, errText)) return false;
  }

  // Subjective answers first, then the first grid section holding the name, then the data.
  MuszSubsections& subjective = tree["SZUBJEKTIV"];
  const MuszEntries& items = subjective["MEZONEVEK"];
  if (const auto it = items.find(field); it != items.end()) {
    subjective["ERTEKEK"][it->second] = datatext::Carried(value);
    return true;
  }
  for (auto section : gridrows::GridSections(tree)) {
    MuszEntries& cells = section->second["CELLAMEZOK_ADATAI"];
    if (const auto it = cells.find(field); it != cells.end())
      return StoreTyped(*this, tree, field, value, it->second, errText);
  }
  MuszEntries& data = tree["ADATOK"]["ERTEKEK"];
  if (const auto it = data.find(field); it != data.end())
    return StoreTyped(*this, tree, field, value, it->second, errText);
  *errText = "Ismeretlen virtuális mezőnév!";
  return false;
}

// Looks in the grid sections, then the subjective answers, then the data. False means that the
// name or its field type is missing, and value is then empty; a stored empty value gives true.
bool QorTanusBase::GetData(MuszTree& tree, std::string name, std::string* value) {
  value->clear();
  bool found = false;
  int type = -1;
  // Every grid section is read: the last one holding the name decides.
  for (auto section : gridrows::GridSections(tree)) {
    const MuszEntries& cells = section->second["CELLAMEZOK_ADATAI"];
    const auto it = cells.find(name);
    if (it == cells.end()) continue;
    if (!GetFieldType(tree, name, &type)) return false;
    *value = it->second;
    found = true;
  }
  if (!found) {
    MuszSubsections& subjective = tree["SZUBJEKTIV"];
    const MuszEntries& items = subjective["MEZONEVEK"];
    if (const auto it = items.find(name); it != items.end()) {
      if (!GetFieldType(tree, name, &type)) return false;
      const std::string item = it->second;
      *value = subjective["ERTEKEK"][item];
      found = true;
    }
  }
  bool data = false;
  if (!found) {
    const MuszEntries& entries = tree["ADATOK"]["ERTEKEK"];
    if (const auto it = entries.find(name); it != entries.end()) {
      if (!GetFieldType(tree, name, &type)) return false;
      *value = it->second;
      found = data = true;
    }
  }
  if (!found) return false;
  if (type == kMultiLine) DecodeLineBreaks(value);
  // Tested before the blanks are cut: "-" reads as empty, "- " comes back as "-". Grid and
  // subjective values keep their dash.
  if (data && *value == "-") value->clear();
  // Blanks off both ends of the value as a zero-terminated text.
  value->resize(std::char_traits<char>::length(value->c_str()));
  const size_t last = value->find_last_not_of(' ');
  if (last == std::string::npos) {
    value->clear();
    return true;
  }
  // Tail first, then head: "  12 " has its last non-blank at index 3, so erase(4) leaves "  12"
  // and the next erase drops the two leading blanks.
  value->erase(last + 1);
  value->erase(0, value->find_first_not_of(' '));
  return true;
}

// Parsed in base 10, so leading zeros do not matter: "0008" gives 8. Text that does not start with
// a number gives 0 and still counts as found.
bool QorTanusBase::GetFieldType(MuszTree& tree, std::string name, int* type) {
  *type = -1;
  const MuszEntries& types = tree["ELLENORIZENDO"]["MEZOTIPUSOK"];
  const auto it = types.find(name);
  if (it == types.end()) return false;
  *type = static_cast<int>(std::strtol(it->second.c_str(), nullptr, 10));
  return true;
}

// Changes an existing mark and adds none: find is used at each level, so a field without a
// hashmark entry stays without one.
bool QorTanusBase::SetHashmark(MuszTree& tree, std::string name, bool flag) {
  const auto section = tree.find("ELLENORIZENDO");
  if (section == tree.end()) return false;
  const auto marks = section->second.find("HASHMARK");
  if (marks == section->second.end()) return false;
  const auto entry = marks->second.find(name);
  if (entry == marks->second.end()) return false;
  entry->second = flag ? "1" : "0";
  return true;
}

// ---- evaluation dictionaries and subjective answers

bool QorTanusBase::IsEidField(MuszTree& tree, const std::string& name) {
  std::string source;
  return GetEidSourceField(tree, name, &source);
}

// Reverse lookup: EIDK is keyed by the source field and holds the id field as its value, so the
// entries are walked until a value matches; the first match wins.
bool QorTanusBase::GetEidSourceField(MuszTree& tree, const std::string& eidField, std::string* field) {
  field->clear();
  const auto dictionaries = tree.find("SZOTARAK");
  if (dictionaries == tree.end()) return false;
  for (const auto& [key, value] : dictionaries->second["EIDK"]) {
    if (value != eidField) continue;
    *field = key;
    return true;
  }
  return false;
}

bool QorTanusBase::GetEvaluationText(MuszTree& tree, const std::string& id, std::string* text) {
  text->clear();
  if (id.empty()) return true;
  const auto dictionaries = tree.find("SZOTARAK");
  if (dictionaries == tree.end()) return false;
  const MuszEntries& evaluations = dictionaries->second["ERTEKEK"];
  const auto it = evaluations.find(id);
  if (it == evaluations.end()) return false;
  *text = it->second;
  return true;
}

// Goes from field to item key, then from item key to answer. False covers an empty answer as well
// as a missing one, and the text is returned as stored, untrimmed.
bool QorTanusBase::GetSubjectiveValue(const MuszTree& tree, const std::string& field, std::string* value) {
  value->clear();
  const std::string* item = tree.Lookup("SZUBJEKTIV", "MEZONEVEK", field);
  const std::string* answer = item ? tree.Lookup("SZUBJEKTIV", "ERTEKEK", *item) : nullptr;
  if (answer) *value = *answer;
  return !value->empty();
}

// ---- measuring mode

void QorTanusBase::ApplyMeasuringMode(MuszTree& tree, std::string mode) {
  // An unknown mode matches no entry and leaves the rows as they are.
  for (const Mode& m : kModes) {
    if (mode != CodeId(m.id)) continue;
    for (int q = 0; q < 4; ++q)
      for (int type : m.order[q]->types) HideMeasurementType(tree, CodeId(type), q != m.shown);
    return;
  }
}

bool QorTanusBase::HideMeasurementType(MuszTree& tree, std::string mtipId, bool hide) {
  for (auto section : gridrows::GridSections(tree)) {
    MuszSubsections& row = section->second;
    if (row["MTIP_ID"]["ERTEK"] != mtipId) continue;
    row["LATHATO"]["ERTEK"] = hide ? "0" : "1";
    // Hiding empties the cell values, so a row shown again later comes back empty.
    if (hide)
      for (auto& [field, value] : row["CELLAMEZOK_ADATAI"]) value.clear();
    return true;
  }
  return false;
}

// ---- fuel columns

int QorTanusBase::GetFuelColumnCode(const std::string& fuelId) {
  for (const Fuel& f : kFuels)
    if (fuelId == CodeId(f.id)) return f.code;
  return -1;
}

void QorTanusBase::ApplyFuelColumns(MuszTree& tree, std::string fuelId) {
  const int code = GetFuelColumnCode(fuelId);
  if (code < 0) return;
  // Code 5 hides neither column. Both calls are made for each known fuel, so a column hidden
  // earlier comes back: fuel 8 hides column 4, fuel 6 then shows it again.
  SetColumnHidden(tree, CodeId(3), code == 4);
  SetColumnHidden(tree, CodeId(4), code == 3);
}

bool QorTanusBase::SetColumnHidden(MuszTree& tree, std::string moId, bool hidden) {
  // The order number from the first grid (by group id) that lists the column.
  std::string order;
  for (const auto& [group, columns] : tree["CSOPORT_OSZLOP_SORREND"]) {
    const auto it = columns.find(moId);
    if (it == columns.end()) continue;
    order = it->second;
    break;
  }
  if (order.empty()) return false;
  bool written = false;
  for (auto section : gridrows::GridSections(tree)) {
    MuszSubsections& row = section->second;
    for (const auto& [cellId, position] : row["CELLA_OSZLOP_POZICIOK"]) {
      // Positions are compared as text, so both must be written alike. Matching cells in all grid
      // sections get the flag; unlike in a hidden row, their values stay.
      if (position != order) continue;
      row["CELLA_OSZLOP_LATHATO"][cellId] = hidden ? "0" : "1";
      written = true;
    }
  }
  return written;
}
