/*
 * Edits the grid cells of a certificate's tree and works out where a field or cell stands in the
 * grid. The cell writers find the fields under a group, column and row with SearchCells; the
 * position lookups go the other way, walking the grid sections from a field name to its group,
 * column and shown row. GetFieldRow builds on GetFieldGroup, GetFieldColumnId and IsRowHidden. The
 * state is the tree itself, and many reads use the subscript, so a lookup can leave empty entries
 * behind.
 */
#include "certstore/QorMuszMap.h"

#include "certstore/GridRows.h"
#include "base/ClassicText.h"
#include "base/ThreadEnd.h"

#include <cstdlib>

using gridrows::CodeId;
using gridrows::ReadNumber;

namespace {

std::string WithoutBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The two parts of a range text at its separating dash: the first "-", or for a text of three
// or more characters starting with a minus sign, the first "-" after it. No dash: both whole.
void SplitRange(const std::string& value, std::string* first, std::string* second) {
  // "5-10" gives "5" and "10", "-5-10" gives "-5" and "10"; "-12" has no dash after its sign, so
  // both parts get "-12".
  size_t dash = value.find('-');
  if (dash == 0 && value.size() > 2) dash = value.find('-', 1);
  if (dash == std::string::npos) {
    *first = *second = value;
    return;
  }
  *first = value.substr(0, dash);
  *second = value.substr(dash + 1);
}

}  // namespace

int QorMuszMap::Open(int connection) {
  try {
    return Init(connection);
  } catch (...) {
    ec::PassThreadEnd();
    return 10015;
  }
}

double QorMuszMap::ToDouble(std::string text) {
  // Edits its own copy. Just the first comma changes: "12,5" reads as 12.5, while "1,234,5"
  // becomes "1.234,5" and reads as 1.234.
  const size_t comma = text.find(',');
  if (comma != std::string::npos) text[comma] = '.';
  return classic::ReadDouble(text);
}

// ---- grid editing

bool QorMuszMap::SetData(std::string mtcsId, int col, int row, std::string value) {
  const gridrows::CellSearch search = gridrows::SearchCells(*this, mtcsId, col);
  const gridrows::CellRow* target = nullptr;
  const auto* fields = search.Target(row, &target);
  if (!fields) return false;
  std::string first, second, other;
  const std::string& kind = target->mctId;
  if (kind == CodeId(3)) {
    SplitRange(value, &first, &second);
  } else if (kind == CodeId(1)) {
    first = value;
  } else if (kind == CodeId(2)) {
    second = value;
  } else if (kind == CodeId(4) || kind == CodeId(7)) {
    other = value;
  } else if (kind == CodeId(5)) {
    other = "Fejlesztendő";
  }
  // Only the range ends lose their outer blanks; the other text is kept as typed.
  first = WithoutBlanks(first);
  second = WithoutBlanks(second);
  MuszEntries& values = (*this)[target->sorId]["CELLAMEZOK_ADATAI"];
  // In a cell of kind CodeId(3), "10 - 20" gives "10" to fields of type 1, "20" to type 2 and ""
  // to others. Parts the cell's kind left unset are written too, so they clear what their fields
  // held.
  for (const auto& [name, type] : *fields) values[name] = type == CodeId(1) ? first : type == CodeId(2) ? second : other;
  return true;
}

bool QorMuszMap::SetCellHashmark(std::string mtcsId, int col, int row, bool flag) {
  const gridrows::CellSearch search = gridrows::SearchCells(*this, mtcsId, col);
  const gridrows::CellRow* target = nullptr;
  const auto* fields = search.Target(row, &target);
  if (!fields) return false;
  for (const auto& [name, type] : *fields) SetHashmark(name, flag);
  return true;
}

// ---- field positions

bool QorMuszMap::GetFieldColumn(std::string name, int* column) {
  *column = -1;
  for (auto section : gridrows::GridSections(*this)) {
    MuszSubsections& row = section->second;
    for (const auto& [field, cellId] : row["CELLAMEZOK"]) {
      if (field != name) continue;
      // Adding a missing entry here does not disturb the loop: inserting into a std::map leaves
      // its iterators and references valid.
      const int32_t position = ReadNumber(row["CELLA_OSZLOP_POZICIOK"][cellId]);
      const MuszEntries& shown = row["CELLA_OSZLOP_LATHATO"];
      const auto flag = shown.find(cellId);
      if (flag == shown.end()) continue;  // a damaged row: look further
      // The first section with a flag for this field decides; a hidden one ends the search even if
      // a later section shows the field.
      if (flag->second == "0") return false;
      // The stored position, as the cell writers address it: hidden columns before it count.
      *column = position;
      return true;
    }
  }
  return false;
}

// The first section listing the field decides, so true can come with an empty group when that
// section names none.
bool QorMuszMap::GetFieldGroup(std::string name, std::string* group) {
  group->clear();
  for (auto section : gridrows::GridSections(*this)) {
    MuszSubsections& row = section->second;
    const MuszEntries& fields = row["CELLAMEZOK"];
    if (fields.find(name) == fields.end()) continue;
    *group = row["MERES_TIPUS_CSOPORT"]["AZONOSITO"];
    return true;
  }
  return false;
}

// *columnId is written only on success; a section whose position matches no column of its group is
// passed over for the next.
bool QorMuszMap::GetFieldColumnId(std::string name, std::string* columnId) {
  for (auto section : gridrows::GridSections(*this)) {
    MuszSubsections& row = section->second;
    const MuszEntries& fields = row["CELLAMEZOK"];
    const auto field = fields.find(name);
    if (field == fields.end()) continue;
    const std::string position = row["CELLA_OSZLOP_POZICIOK"][field->second];
    const std::string group = row["MERES_TIPUS_CSOPORT"]["AZONOSITO"];
    for (const auto& [id, order] : (*this)["CSOPORT_OSZLOP_SORREND"][group]) {
      // Positions are compared as texts, so "1" and "01" are different columns.
      if (order != position) continue;
      *columnId = id;
      return true;
    }
  }
  return false;
}

// An id that no section carries counts as hidden too, since only a section with "LATHATO" "1"
// gives false.
bool QorMuszMap::IsRowHidden(std::string mtipId) {
  for (auto section : gridrows::GridSections(*this)) {
    MuszSubsections& row = section->second;
    if (row["MTIP_ID"]["ERTEK"] == mtipId && row["LATHATO"]["ERTEK"] == "1") return false;
  }
  return true;
}

bool QorMuszMap::GetFieldRow(std::string name, int* row) {
  *row = 0;
  std::string group, columnId;
  GetFieldGroup(name, &group);
  // Only a field some grid section lists has a row (a section without a group has no position).
  if (group.empty()) return false;
  struct RowOfGroup {
    std::string rowId;
  };
  const auto rows = gridrows::GroupRows<RowOfGroup>(
      *this, group, [](const std::string&, MuszSubsections& s, RowOfGroup& r) { r.rowId = s["MTIP_ID"]["ERTEK"]; });
  GetFieldColumnId(name, &columnId);
  int hidden = 0;
  // The result counts shown rows only: with positions 1, 2 and 3 and row 2 hidden, a field in row
  // 3 gets 3 - 1 = 2.
  for (const auto& [position, r] : rows) {
    if (IsRowHidden(r.rowId)) {
      ++hidden;
      continue;
    }
    std::vector<std::string> fields;
    FindCellById(group, r.rowId, columnId, &fields);
    for (const std::string& field : fields) {
      if (field != name) continue;
      *row = position - hidden;
      return true;
    }
  }
  return false;
}

// ---- cells by ids

bool QorMuszMap::HasCell(std::string mtcsId, std::string mtipId, std::string moId) {
  return QorTanusBase::HasCell(*this, mtcsId, mtipId, moId);
}

bool QorMuszMap::GetData(std::string mtcsId, std::string mtipId, std::string moId, std::string* value) {
  return QorTanusBase::GetCellData(*this, mtcsId, mtipId, moId, value);
}

bool QorMuszMap::IsColumnHidden(std::string mtcsId, std::string moId) {
  const std::string order = (*this)["CSOPORT_OSZLOP_SORREND"][mtcsId][moId];
  for (auto section : gridrows::GridSections(*this)) {
    MuszSubsections& row = section->second;
    if (!gridrows::InGroup(row, mtcsId)) continue;
    for (const auto& [cellId, position] : row["CELLA_OSZLOP_POZICIOK"]) {
      if (position != order) continue;
      const MuszEntries& shown = row["CELLA_OSZLOP_LATHATO"];
      const auto flag = shown.find(cellId);
      // The first matching cell with a flag decides, and any flag but "0" counts as shown; a
      // matching cell without a flag is passed over.
      if (flag != shown.end()) return flag->second == "0";
    }
  }
  return true;
}
