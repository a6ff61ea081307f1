// Grid queries: visible rows, columns, cell lookup, a cell's display text and its mask.
#include "base/ThreadEnd.h"
#include "certstore/GridRows.h"
#include "certstore/QorTanusBase.h"

#include <cstdio>

using gridrows::ReadNumber;

using gridrows::CodeId;

namespace {

// Row record that GetVisibleRowId has GroupRows fill: the visibility flag and the id handed back
// to the caller.
struct VisibleRow {
  std::string visible;
  std::string mtipId;
};

// Row record of GetCellMask. All three masks of a row are read together, and MaskOfColumn then
// picks one by the column id.
struct MaskRow {
  std::string visible;
  std::string factory;   // "GYARI_MASZK"
  std::string limit;     // "FU_MASZK"
  std::string measured;  // "ERTEK_MASZK"
};

// The mask of a column id: factory (...1), limit (...2), measured value (...3, ...4).
std::string MaskOfColumn(const MaskRow& row, const std::string& columnId) {
  if (columnId == CodeId(1)) return row.factory;
  if (columnId == CodeId(2)) return row.limit;
  if (columnId == CodeId(3) || columnId == CodeId(4)) return row.measured;
  // Any other column has no mask, and FormatRangeValue leaves a value uncut when its mask is
  // empty.
  return "";
}

// A range value as its mask shows it: cut to its number characters (unless the mask is empty or
// starts with "c" or "#"), points to commas, ",0" where the mask has decimals and the value none.
void FormatRangeValue(std::string* value, const std::string& mask) {
  // With the mask "0,0" the text "12.5 mm" is cut at the blank to "12.5", which the loop below
  // turns into "12,5". A text that starts with any other character is cut to nothing.
  if (!mask.empty() && mask[0] != 'c' && mask[0] != '#') {
    const size_t end = value->find_first_not_of("0123456789,.+-");
    if (end != std::string::npos) value->erase(end);
  }
  for (char& c : *value)
    if (c == '.') c = ',';
  // With the mask "0,0" the value "13" becomes "13,0". An empty value must stay empty, because
  // GetDataByCell recognises a missing lower value by it. A second pass over a formatted value
  // changes nothing, which matters as GetDataByCell formats the same two strings once per field.
  if (mask.find(',') != std::string::npos && value->find(',') == std::string::npos && !value->empty()) *value += ",0";
}

// The series text of a cell: the parts of type numbers 9 to 16 in ascending order.
std::string SeriesText(const std::map<int32_t, std::string>& series) {
  // Two runs of four share these labels through (number - 9) % 4: numbers 9 and 13 both give "0:",
  // 12 and 16 both give "n:".
  static const char* const kFormats[] = {"0:%s \r\n", "n-2:%s \r\n", "n-1:%s \r\n", "n:%s "};
  std::string text;
  for (const auto& [number, value] : series) {
    if (number < 9 || number > 16) continue;
    char formatted[512];
    std::snprintf(formatted, sizeof formatted, kFormats[(number - 9) % 4], value.c_str());  // longer values are cut
    text += formatted;
  }
  return text;
}

}  // namespace

// ---- rows

int32_t QorTanusBase::GetVisibleRowCount(MuszTree& tree, std::string mtcsId) {
  // Counts the rows of the group whose flag is exactly "1", the value the model loader gives each
  // row it creates.
  int32_t count = 0;
  for (auto section : gridrows::GridSections(tree))
    if (gridrows::InGroup(section->second, mtcsId) && section->second["LATHATO"]["ERTEK"] == "1") ++count;
  return count;
}

std::string QorTanusBase::GetVisibleRowId(MuszTree& tree, std::string mtcsId, int32_t row) {
  const auto rows = gridrows::GroupRows<VisibleRow>(tree, mtcsId, [](const std::string&, MuszSubsections& s, VisibleRow& r) {
    r.visible = s["LATHATO"]["ERTEK"];
    r.mtipId = s["MTIP_ID"]["ERTEK"];
  });
  // ShownRow puts the place of the wanted row into p, which is used only when it reports success;
  // otherwise the id is empty.
  int32_t p = 0;
  return gridrows::ShownRow(rows, row, &p) ? rows.at(p).mtipId : std::string();
}

bool QorTanusBase::GetVisibleRowIds(MuszTree& tree, std::string mtcsId, std::vector<std::string>* ids) {
  const int32_t count = GetVisibleRowCount(tree, mtcsId);
  ids->clear();
  // Row numbers start at 1, so the id of row r ends up at index r - 1. Each step gathers the
  // group's rows again.
  for (int32_t r = 1; r <= count; ++r) ids->push_back(GetVisibleRowId(tree, mtcsId, r));
  return true;
}

// ---- columns

int32_t QorTanusBase::GetColumnCount(MuszTree& tree, std::string mtcsId) {
  // The result is the highest position in use, not a number of distinct columns: cells at
  // positions 1, 2 and 4 give 4. Hidden rows count too.
  int32_t highest = 0;
  for (auto section : gridrows::GridSections(tree)) {
    if (!gridrows::InGroup(section->second, mtcsId)) continue;
    for (const auto& [cellId, position] : section->second["CELLA_OSZLOP_POZICIOK"])
      if (ReadNumber(position) > highest) highest = ReadNumber(position);
  }
  return highest;
}

std::string QorTanusBase::GetColumnIdByOrder(MuszTree& tree, std::string mtcsId, int32_t position) {
  return GetColumnIdAt(tree, mtcsId, position, "");
}

std::string QorTanusBase::GetColumnIdAt(MuszTree& tree, std::string mtcsId, int32_t position, std::string moId) {
  // Position 0 is a special case: it yields the caption of the group, as stored by the model
  // loader, instead of a column id.
  if (position == 0) return tree["OSZLOPOK"]["MERES_TIPUS_CSOPORT"][mtcsId];
  std::string first;
  // Entries are keyed by column id, so several columns may hold the same position. The one equal
  // to moId wins; without such a match the first in the order of the walk is returned, or an empty
  // text if the position is unused.
  for (const auto& [columnId, order] : tree["CSOPORT_OSZLOP_SORREND"][mtcsId]) {
    if (ReadNumber(order) != position) continue;
    if (columnId == moId) return moId;
    if (first.empty()) first = columnId;
  }
  return first;
}

// ---- cells

bool QorTanusBase::FindCell(MuszTree& tree, std::string mtcsId, int32_t col, int32_t row,
                            std::vector<std::string>* fields) {
  // Cleared before the search so that a failure cannot leave names from an earlier call; the
  // return value depends on this list alone.
  fields->clear();
  try {
    const gridrows::CellSearch search = gridrows::SearchCells(tree, mtcsId, col);
    const gridrows::CellRow* target = nullptr;
    if (const auto* names = search.Target(row, &target))
      for (const auto& [name, type] : *names) fields->push_back(name);
  } catch (...) {
    ec::PassThreadEnd();
    // A failed search finds nothing more.
  }
  return !fields->empty();
}

bool QorTanusBase::FindCellById(MuszTree& tree, std::string mtcsId, std::string rowId, std::string columnId,
                                std::vector<std::string>* fields) {
  const int32_t columns = GetColumnCount(tree, mtcsId);
  fields->clear();
  std::vector<std::string> rows;
  GetVisibleRowIds(tree, mtcsId, &rows);
  // Turns the column id into a position by trying each one. An unknown id leaves col at columns +
  // 1, one past the highest position in use.
  int32_t col = 1;
  while (col <= columns && GetColumnIdByOrder(tree, mtcsId, col) != columnId) ++col;
  // The index in rows counts from 0 while FindCell takes row numbers from 1, hence j + 1.
  for (size_t j = 0; j < rows.size(); ++j)
    if (rows[j] == rowId) return FindCell(tree, mtcsId, col, static_cast<int32_t>(j + 1), fields);
  return false;
}

std::string QorTanusBase::GetDataByCell(MuszTree& tree, std::string mtcsId, int32_t col, int32_t row) {
  std::string first, second, other, mask, result;
  try {
    const gridrows::CellSearch search = gridrows::SearchCells(tree, mtcsId, col);
    const gridrows::CellRow* target = nullptr;
    const auto* fields = search.Target(row, &target);
    std::map<int32_t, std::string> series;
    // The fields are visited in name order, and first, second and series carry over from one to
    // the next. The result is composed anew after each field, so the last pass, which has seen
    // them all, decides. A cell that was not found gives an empty map and an empty text.
    for (const auto& [name, type] : fields ? *fields : std::map<std::string, std::string>()) {
      const std::string value = tree[target->sorId]["CELLAMEZOK_ADATAI"][name];
      if (type == CodeId(1)) {
        first = value;
      } else if (type == CodeId(2)) {
        second = value;
      } else if (target->mctId == CodeId(5)) {
        // Keyed by the field's type number, so SeriesText can sort and label the parts. Empty
        // values are left out and get no label.
        if (!value.empty()) series[ReadNumber(tree["ELLENORIZENDO"]["MEZOTIPUSOK"][name])] = value;
      } else {
        other = value;
      }
      const std::string& kind = target->mctId;
      if (kind == CodeId(1)) {
        result = first;
      } else if (kind == CodeId(7) || kind == CodeId(4)) {
        result = other;
      } else if (kind == CodeId(6)) {
        result.clear();
      } else if (kind == CodeId(5)) {
        result = SeriesText(series);
      } else if (kind == CodeId(3)) {
        // Only a range sets the mask, so the zero prefix further down cannot touch a single
        // negative value of another cell kind.
        mask = GetCellMask(tree, mtcsId, col, row);
        FormatRangeValue(&first, mask);
        FormatRangeValue(&second, mask);
        result = first + "-" + second;
      } else if (kind == CodeId(2)) {
        result = second;
      } else if (kind == CodeId(8)) {
        GetData(tree, name, &result);
      }
    }
  } catch (...) {
    ec::PassThreadEnd();
    // The text as far as it was composed.
  }
  // A lone dash means that both ends of the range are empty.
  if (result == "-") result.clear();
  // A range without its lower value reads from zero ("0,0-13,0"); a negative lower value stays.
  if (!result.empty() && result[0] == '-' && !mask.empty() && mask[0] != 'c' && mask[0] != '#' && first.empty()) {
    // The trim helpers work on a writable, null-terminated copy, which must live until their
    // result has been assigned.
    std::vector<char> work(result.begin(), result.end());
    work.push_back('\0');
    result = SkipSpaces(TrimRight(work.data()));
    // The prefix follows the decimals of the upper value: "-13,0" becomes "0,0-13,0", and "-13"
    // becomes "0-13".
    result = (result.find(',') == std::string::npos ? "0" : "0,0") + result;
  }
  return result;
}

std::string QorTanusBase::GetCellMask(MuszTree& tree, std::string mtcsId, int32_t col, int32_t row) {
  const auto rows = gridrows::GroupRows<MaskRow>(tree, mtcsId, [](const std::string&, MuszSubsections& s, MaskRow& r) {
    r.visible = s["LATHATO"]["ERTEK"];
    r.factory = s["GYARI_MASZK"]["ERTEK"];
    r.limit = s["FU_MASZK"]["ERTEK"];
    r.measured = s["ERTEK_MASZK"]["ERTEK"];
  });
  int32_t p = 0;
  if (!gridrows::ShownRow(rows, row, &p)) return "";
  return MaskOfColumn(rows.at(p), GetColumnIdByOrder(tree, mtcsId, col));
}
bool QorTanusBase::HasCell(MuszTree& tree, std::string mtcsId, std::string mtipId, std::string moId) {
  // Must be joined just as the model loader joins it when storing a cell: the ids 3, 12 and 4 give
  // "3_12_4".
  const std::string key = mtcsId + "_" + mtipId + "_" + moId;
  for (const auto& [cellId, ids] : tree["CELLAK"]["CSOPORTOK_MERESTIPUSOK_OSZLOPOK"])
    if (ids == key) return true;
  return false;
}

bool QorTanusBase::GetCellData(MuszTree& tree, std::string mtcsId, std::string mtipId, std::string moId,
                               std::string* value) {
  const int columns = GetColumnCount(tree, mtcsId);
  const int rows = GetVisibleRowCount(tree, mtcsId);
  value->clear();
  if (!HasCell(tree, mtcsId, mtipId, moId)) return false;
  std::vector<std::string> rowIds;
  GetVisibleRowIds(tree, mtcsId, &rowIds);
  // Passing moId makes GetColumnIdAt prefer this column where several share a position, so it is
  // found even if it is not the first there.
  int col = 1;
  while (col <= columns && GetColumnIdAt(tree, mtcsId, col, moId) != moId) ++col;
  if (col > columns) return false;
  // The size test comes first so that rowIds is never read past its end. The first row with the id
  // wins.
  int row = 1;
  while (row <= rows && (row > static_cast<int>(rowIds.size()) || rowIds[row - 1] != mtipId)) ++row;
  if (row > rows) return false;
  *value = GetDataByCell(tree, mtcsId, col, row);
  // True means that the cell exists and was located; its text may still be empty.
  return true;
}

