/*
 * Keeps the cells of the technical-data grid: lays out its rows, pre-fills the factory column,
 * chooses edit masks, reacts to input and tests whether the grid is complete. Build has to run
 * first, because it sets the row and column counts the other routines rely on. No state is held
 * here; everything lives in the grid and the arguments. The fixed row numbers used below are
 * positions in the order in which Build lists the measurement types, so a change in that order
 * moves their meaning.
 */
#include "process/TechGrid.h"

#include <map>
#include <string>

#include "foundation/QorUtils.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"

namespace techgrid {

using tanbase::Filled;
using tanbase::FloatText;

int Build(TStringGrid* g, std::vector<ecknaplo::Meres_tipus>& rows, const AnsiString& kind, bool gasFuelled,
          const char* function) {
  rows.clear();
  g->SetColCount(5);
  g->SetRowCount(2);
  g->SetFixedRows(1);
  const int widths[5] = {250, 80, 80, 80, 80};
  for (int c = 0; c < 5; ++c) g->SetColWidths(c, widths[c]);
  g->SetCells(0, 0, "Technológiai adatok, környezetvédelmi jellemzők");
  g->SetCells(0, 1, "");
  g->SetCells(1, 0, "Gyári határérték");
  g->SetCells(2, 0, "Határérték");
  g->SetCells(3, 0, "Mért érték");
  if (gasFuelled)
    g->SetCells(4, 0, "Mért érték (gáz)");
  else
    g->SetColCount(4);
  g->SetFixedCols(1);

  std::vector<ecknaplo::Meres_tipus> all;
  const int st = tanbase::SharedDb(function).GetAllRec(ecknaplo::kDbNumber, all, ecknaplo::REC_Meres_tipus);
  // An empty table is no failure: rows stays empty and the grid is cut to its header row.
  if (st != 0 && st != 10002) return st;
  std::map<std::string, ecknaplo::Meres_tipus> byId;
  // The map sorts by the text of the id, so an id "10" would come before "2". Row positions follow
  // from this.
  for (const ecknaplo::Meres_tipus& t : all) byId[ec::HostText(t.MTIP_ID)] = t;
  for (const auto& [id, t] : byId)
    if (ec::HostText(t.IGT_ID) == kind) rows.push_back(t);

  g->SetRowCount(static_cast<int>(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    g->SetCells(0, r, ec::HostText(rows[i].MTIP_NEV));
    // Build may run again on a used grid; emptying the cells keeps values of an earlier kind from
    // standing under a new caption.
    for (int c = 1; c < g->ColCount(); ++c) g->SetCells(c, r, "");
  }
  return 0;
}

void FillFactoryColumn(TStringGrid* g, const HostMeasurementValues& v, bool petrolSet) {
  const auto intPair = [&](int row, int32_t a, int32_t b) {
    // One non-zero value is enough for the pair to be written: 0 and 5 give "0-5".
    if (a != 0 || b != 0) g->SetCells(1, row, std::to_string(a) + "-" + std::to_string(b));
  };
  const auto floatPair = [&](int row, double a, double b, bool decimalFirst) {
    if (a == 0 && b == 0) return;
    AnsiString first = FloatText(a);
    // With decimalFirst a whole first value still shows a decimal: the text "1" becomes "1,0".
    if (decimalFirst && first.find(',') == AnsiString::npos) first += ",0";
    g->SetCells(1, row, first + "-" + FloatText(b));
  };
  const auto single = [&](int row, double a) {
    if (a != 0) g->SetCells(1, row, FloatText(a));
  };
  const auto character = [&](int row, char c) {
    if (c != 0) g->SetCells(1, row, AnsiString(1, c));
  };
  if (v.value0 != 0) g->SetCells(1, 1, std::to_string(v.value0));
  if (petrolSet) {
    intPair(4, v.low4, v.high8);
    // Unlike the numbers, these two texts are written even when empty, so they overwrite what the
    // cells held.
    g->SetCells(1, 2, ec::HostText(v.aText12));
    g->SetCells(1, 3, ec::HostText(v.aText43));
    floatPair(5, v.aLow74, v.aHigh82, false);
    single(6, v.aValue98);
    intPair(7, v.aLow106, v.aHigh110);
    single(8, v.aValue122);
    floatPair(9, v.aLow184, v.aHigh192, true);
    floatPair(10, v.aLow200, v.aHigh208, false);
  } else {
    intPair(2, v.low4, v.high8);
    intPair(3, v.bLow130, v.bHigh134);
    single(4, v.bValue138);
    single(5, v.bValue146);
    single(6, v.bValue174);
    character(7, v.bChar182);
    character(8, v.bChar183);
  }
}

// Walks the checked rows and, for diesel, tracks rows 8 and 9 apart from the rest. A diesel grid
// in which checked skips both of them is therefore never complete.
bool Complete(const TStringGrid* g, bool diesel, bool gasOnly, const std::function<bool(int row)>& checked) {
  const int cols = g->ColCount();
  bool complete = true;
  bool alternativeFound = false;
  bool alternativeDone = false;  // row 9 of a format other than diesel was complete
  for (int r = 1; r < g->RowCount(); ++r) {
    if (alternativeDone || !checked(r)) continue;
    const bool alternativeRow = diesel && (r == 8 || r == 9);
    for (int c = 1; c < cols; ++c) {
      if (!alternativeRow) {
        // Either limit satisfies the row, so the pair is tested once, at column 2.
        if (c == 2 && !Filled(g->Cells(2, r)) && !Filled(g->Cells(1, r))) complete = false;
        if (c == 3 && !gasOnly && !Filled(g->Cells(3, r))) complete = false;
        if (c == 4 && !Filled(g->Cells(4, r))) complete = false;
      }
      if (!diesel) {
        // A gap before row 9 settles the answer at once, so complete is still true when row 9
        // begins.
        if (!complete && r < 9) return false;
        // Decided at the last column, once the whole row has been seen. With 4 columns and an
        // empty measured value, column 3 first sets complete to false, then this branch resets it
        // to true and row 10 onwards decides.
        if (r == 9 && c == cols - 1) {
          if (complete)
            alternativeDone = true;
          else
            complete = true;  // the rows after 9 are tested instead
        }
      }
    }
    if (alternativeRow && !alternativeFound) {
      const bool done = (Filled(g->Cells(1, r)) || Filled(g->Cells(2, r))) && Filled(g->Cells(3, r)) &&
                        (cols < 5 || Filled(g->Cells(4, r)));
      if (done) alternativeFound = true;
    }
  }
  return diesel ? complete && alternativeFound : complete;
}

// The order of the tests sets the precedence: gasOnly wins over the OBD masks in column 3, and the
// OBD rows never reach the parameter's mask.
AnsiString EditMask(int col, int row, bool gasOnly, bool obd, bool classOne,
                    const std::function<AnsiString(int maskIndex)>& paramMask) {
  if (col < 1 || row < 1) return "";
  if (col == 3 && gasOnly) return "---;1;_";
  if (obd && (row == 5 || row == 6)) return col == 3 ? "<llll>;1;_" : "---;1;_";
  AnsiString mask = paramMask(col == 1 ? 0 : col == 2 ? 1 : 2);
  // A parameter mask for a pair, such as "99-99", leaves "99" for a single measured value; a mask
  // without "-" is kept whole.
  if (col >= 3) mask = mask.substr(0, mask.find('-'));
  // Has to follow the cut: "---" begins with the character the cut looks for and would end up
  // empty.
  if (classOne && (row == 9 || row == 10)) mask = "---;1;_";
  return mask;
}

void SetEditText(TStringGrid* g, int col, int row, const AnsiString& value) {
  // With only the header row there is no data cell to adjust.
  if (g->RowCount() <= 1) return;
  if (col == 1) {
    g->SetCells(2, row, "");
    // Emptying the factory limit of row 1 brings its default limit back, so the row is not left
    // without both.
    if (row == 1 && value.empty()) g->SetCells(2, 1, "70");
  } else if (col == 2) {
    g->SetCells(1, row, "");
    // Row 1 does not keep a typed limit: the cell returns to "70" whatever was entered.
    if (row == 1) g->SetCells(2, 1, "70");
  }
}

void ObdKeyPress(TStringGrid* g, char& key) {
  const int c = g->Col(), r = g->Row();
  if (r == 5) {
    for (int col : {1, 2, 4}) g->SetCells(col, 5, "---");
    if (c == 3) {
      // The key only selects the text: "e" or "E" gives "EOBD", any other key "OBD". It is then
      // set to 0 so that the character itself is not typed into the cell.
      g->SetCells(3, 5, key == 'e' || key == 'E' ? "EOBD" : "OBD");
      key = 0;
    }
  } else if (r == 6) {
    for (int col = 1; col <= 4; ++col) g->SetCells(col, 6, "---");
    key = 0;
  }
}

void ObdClick(TStringGrid* g, bool checked, const HostMeasurementValues* v) {
  if (checked) {
    for (int r : {5, 6})
      for (int c = 1; c <= 4; ++c) g->SetCells(c, r, "");
    return;
  }
  // Unticking writes column 1 only; the other columns keep their content.
  if (!v) return;
  AnsiString text = qorutils::ToString(v->aHigh82, -1, &qorutils::DefaultLocale(), false);
  if (const size_t at = text.find('.'); at != AnsiString::npos) text[at] = ',';
  g->SetCells(1, 5, text);
  // Row 6 is written only for a non-zero value, as in FillFactoryColumn, while row 5 gets its text
  // even for zero.
  if (v->aValue98 != 0) g->SetCells(1, 6, qorutils::ToString(v->aValue98, -1, &qorutils::DefaultLocale(), false));
}

}  // namespace techgrid
