// GridRows: the walks every grid operation of the data map shares. A grid is the rows of one
// measurement-type group: the sections that are not fixed whose "MERES_TIPUS_CSOPORT"/
// "AZONOSITO" is the group id. A row's position is its first "CELLA_SOR_POZICIOK" entry; rows are
// numbered among the shown ones ("LATHATO"/"ERTEK" exactly "1") as position less the hidden rows
// before it. Columns are addressed by their stored position. Reads reach the tree with
// insert-on-access, as the data map's operations do.
#pragma once

#include "certstore/MuszTree.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gridrows {

// The 23-character code id of a fixed code row: 3 gives "00000000000000000000003".
std::string CodeId(int n);

// A position text read as atol does, kept to 32 bits: leading white space, a sign, digits.
int32_t ReadNumber(const std::string& text);

// The sections that are not fixed, in key order.
std::vector<MuszTree::iterator> GridSections(MuszTree& tree);

// Whether the section's group id is mtcsId (the group id entry is created when missing).
bool InGroup(MuszSubsections& section, const std::string& mtcsId);

// The row position of a section; false when its "CELLA_SOR_POZICIOK" is empty (such a
// section has no place in a grid and is passed over).
bool RowPosition(MuszSubsections& section, int32_t* position);

// position -> Row, for every row of the group, built by fill(section name, section, row);
// a later section of one position writes over an earlier one.
template <class Row, class Fill>
std::map<int32_t, Row> GroupRows(MuszTree& tree, const std::string& mtcsId, Fill fill) {
  std::map<int32_t, Row> rows;
  for (auto it : GridSections(tree)) {
    if (!InGroup(it->second, mtcsId)) continue;
    int32_t position = 0;
    if (!RowPosition(it->second, &position)) continue;
    fill(it->first, it->second, rows[position]);
  }
  return rows;
}

// The position of the shown row numbered row (Row::visible), else false.
template <class Row>
bool ShownRow(const std::map<int32_t, Row>& rows, int32_t row, int32_t* position) {
  int32_t hidden = 0;
  for (const auto& [p, r] : rows) {
    if (r.visible != "1") {
      ++hidden;
      continue;
    }
    if (p - hidden == row) {
      *position = p;
      return true;
    }
  }
  return false;
}

// The cell search: the row table and, per row, the fields of its cell(s) at column col.
struct CellRow {
  std::string visible;  // "LATHATO"
  std::string mmoId;    // the cell at col
  std::string mctId;    // its cell-field type
  std::string sorId;    // the row's section
};
struct CellSearch {
  std::map<int32_t, CellRow> rows;
  std::map<int32_t, std::map<std::string, std::string>> fields;  // field name -> field type id
  // The fields of the shown row numbered row (null when no row or no fields) and its row.
  const std::map<std::string, std::string>* Target(int32_t row, const CellRow** cellRow) const;
};
CellSearch SearchCells(MuszTree& tree, const std::string& mtcsId, int32_t col);

}  // namespace gridrows
