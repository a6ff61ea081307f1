// Small hand-built measurement grids in a data map's tree, laid out as the model loader lays
// them out: one section per row, entries keyed by cell id, the column order of the group.
#pragma once

#include "certstore/MuszTree.h"

#include <string>
#include <vector>

namespace gridfixture {

// "00000000000000000000003" for 3.
inline std::string Id(int n) {
  const std::string digits = std::to_string(n);
  return std::string(23 - digits.size(), '0') + digits;
}

// The group the hand-built grids belong to.
inline const std::string kGroup = Id(7);

struct Field {
  std::string name;
  int type;  // field type id number (1 first value, 2 second value, other)
  std::string value;
};

struct Cell {
  std::string cellId;
  int column;       // stored column position
  int columnId;     // MO_ID number
  int kind;         // cell-field type id number
  std::vector<Field> fields;
  bool shown = true;
};

// A certificate data field ("ADATOK"/"ERTEKEK") with its field type.
inline void AddDataField(MuszTree& tree, const std::string& name, const std::string& value = "",
                         const std::string& type = "1") {
  tree["ADATOK"]["ERTEKEK"][name] = value;
  tree["ELLENORIZENDO"]["MEZOTIPUSOK"][name] = type;
}

// One row section of group under name.
inline void AddRow(MuszTree& tree, const std::string& section, const std::string& group, const std::string& mtipId,
                   int position, const std::string& visible, const std::vector<Cell>& cells) {
  MuszSubsections& row = tree[section];
  row["MERES_TIPUS_CSOPORT"]["AZONOSITO"] = group;
  row["MTIP_ID"]["ERTEK"] = mtipId;
  row["LATHATO"]["ERTEK"] = visible;
  for (const Cell& c : cells) {
    row["CELLA_SOR_POZICIOK"][c.cellId] = std::to_string(position);
    row["CELLA_OSZLOP_POZICIOK"][c.cellId] = std::to_string(c.column);
    row["CELLA_OSZLOP_LATHATO"][c.cellId] = c.shown ? "1" : "0";
    row["CELLAK"][c.cellId] = Id(c.kind);
    tree["CSOPORT_OSZLOP_SORREND"][group][Id(c.columnId)] = std::to_string(c.column);
    tree["CELLAK"]["CSOPORTOK_MERESTIPUSOK_OSZLOPOK"][c.cellId] = group + "_" + mtipId + "_" + Id(c.columnId);
    for (const Field& f : c.fields) {
      row["CELLAMEZOK"][f.name] = c.cellId;
      row["CELLAMEZO_TIPUSOK"][f.name] = Id(f.type);
      row["CELLAMEZOK_ADATAI"][f.name] = f.value;
    }
  }
}

// A row with one range cell (kind 3) at column 3, fields "<prefix>_A" (lower) and "<prefix>_F".
inline void AddRangeRow(MuszTree& tree, const std::string& section, const std::string& group,
                        const std::string& mtipId, int position, const std::string& visible, const std::string& prefix) {
  AddRow(tree, section, group, mtipId, position, visible,
         {{prefix + "C", 3, 3, 3, {{prefix + "_A", 1, ""}, {prefix + "_F", 2, ""}}}});
}

}  // namespace gridfixture
