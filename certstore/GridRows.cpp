/*
 * Collects one group's rows from the data map and resolves a shown row number to the fields of its
 * cells in one column. SearchCells fills both tables by stored position. CellSearch::Target then
 * reads them without touching the tree.
 */
#include "certstore/GridRows.h"

#include "certstore/QorTanusBase.h"

#include <cstdlib>

namespace gridrows {

std::string CodeId(int n) {
  const std::string digits = std::to_string(n);
  return std::string(23 - digits.size(), '0') + digits;
}

int32_t ReadNumber(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

std::vector<MuszTree::iterator> GridSections(MuszTree& tree) {
  std::vector<MuszTree::iterator> sections;
  for (auto it = tree.begin(); it != tree.end(); ++it)
    if (!QorTanusBase::IsFixedSection(it->first)) sections.push_back(it);
  return sections;
}

bool InGroup(MuszSubsections& section, const std::string& mtcsId) {
  return section["MERES_TIPUS_CSOPORT"]["AZONOSITO"] == mtcsId;
}

bool RowPosition(MuszSubsections& section, int32_t* position) {
  const MuszEntries& positions = section["CELLA_SOR_POZICIOK"];
  if (positions.empty()) return false;
  *position = ReadNumber(positions.begin()->second);
  return true;
}

CellSearch SearchCells(MuszTree& tree, const std::string& mtcsId, int32_t col) {
  CellSearch search;
  for (auto it : GridSections(tree)) {
    MuszSubsections& section = it->second;
    if (!InGroup(section, mtcsId)) continue;
    int32_t p = 0;
    if (!RowPosition(section, &p)) continue;
    // Entered before the column is checked, since ShownRow must count hidden rows even without a
    // cell at col.
    CellRow& row = search.rows[p];
    row.visible = section["LATHATO"]["ERTEK"];
    for (const auto& [cellId, column] : section["CELLA_OSZLOP_POZICIOK"]) {
      if (ReadNumber(column) != col) continue;
      // Several cells at col leave the last one's ids in the row, while fields gathers from them
      // all.
      row.mmoId = cellId;
      row.mctId = section["CELLAK"][cellId];
      row.sorId = it->first;
      MuszEntries& types = section["CELLAMEZO_TIPUSOK"];
      for (const auto& [field, owner] : section["CELLAMEZOK"])
        if (owner == cellId) search.fields[p][field] = types[field];
    }
  }
  return search;
}

const std::map<std::string, std::string>* CellSearch::Target(int32_t row, const CellRow** cellRow) const {
  int32_t p = 0;
  // With positions 0, 1 and 2 and position 1 hidden, row 1 gives position 2, because 2 - 1 = 1.
  if (!ShownRow(rows, row, &p)) return nullptr;
  *cellRow = &rows.at(p);
  // The row is already handed out, so a null for missing fields still names it.
  const auto it = fields.find(p);
  return it == fields.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace gridrows
