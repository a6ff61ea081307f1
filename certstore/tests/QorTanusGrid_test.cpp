// Grid queries on small hand-built grids: shown rows and their numbers, columns by stored
// position, the cell search, a cell's display text and its mask.
#include "certstore/QorMuszMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GridFixture.h"

namespace {

using gridfixture::AddRow;
using gridfixture::Cell;
using gridfixture::Id;

using gridfixture::kGroup;

// Rows of kGroup at the given positions and visibilities, section "<position>_1", measurement
// type 40 + position, one cell "C<position>" at column 3 with the field "F<position>".
void AddRows(MuszTree& tree, const std::vector<std::pair<int, std::string>>& rows) {
  for (const auto& [position, visible] : rows) {
    const std::string p = std::to_string(position);
    // The two 3s are the column's id and its position, and the 4 is the cell kind. A field is
    // given as name, type number and value, where 1 marks a first value, 2 a second and 9 any
    // other.
    AddRow(tree, p + "_1", kGroup, Id(40 + position), position, visible, {{"C" + p, 3, 3, 4, {{"F" + p, 9, "v" + p}}}});
  }
}

std::vector<std::string> Ids(QorMuszMap& map) {
  // Seeded so that a query which only appends would be caught. The query also has to return true
  // for a group without rows.
  std::vector<std::string> ids = {"stale"};
  EXPECT_TRUE(map.GetVisibleRowIds(kGroup, &ids));
  return ids;
}

// A row is shown only when its flag is exactly "1"; "1 " and "" hide it. Hidden rows close up, so
// with position 2 hidden, position 3 becomes row 2. An unused position keeps its number, so with
// positions 1 and 3 alone the second row stays row 3.
TEST(GridRowsQuery, HiddenRowsAndGapsNumberTheShownRows) {
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> rows;
    int count;
    std::vector<std::string> byNumber;  // rows 0..4
  } cases[] = {
      {"one hidden between", {{1, "1"}, {2, "0"}, {3, "1"}}, 2, {"", Id(41), Id(43), "", ""}},
      {"gap", {{1, "1"}, {3, "1"}}, 2, {"", Id(41), "", Id(43), ""}},
      {"almost shown", {{1, "1 "}, {2, ""}, {3, "1"}}, 1, {"", Id(43), "", "", ""}},
      {"no rows", {}, 0, {"", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QorMuszMap map;
    AddRows(map, c.rows);
    EXPECT_EQ(map.GetVisibleRowCount(kGroup), c.count);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(map.GetVisibleRowId(kGroup, r), c.byNumber[r]) << r;
    std::vector<std::string> expected;
    // The id list runs from 1 to the count, not to the last row number. With a gap the count is 2,
    // so the list holds Id(41) and an empty text, and Id(43) at row 3 is left out.
    for (int r = 1; r <= c.count; ++r) expected.push_back(c.byNumber[r]);
    EXPECT_EQ(Ids(map), expected);
  }
}

TEST(GridRowsQuery, OnePositionIsOneRowAndTheLastSectionByBytesWins) {
  QorMuszMap map;
  // "10_1" sorts before "1_1" byte-wise, so "1_1" supplies the row.
  AddRow(map, "10_1", kGroup, Id(50), 1, "1", {{"CA", 3, 3, 4, {{"FA", 9, ""}}}});
  AddRow(map, "1_1", kGroup, Id(51), 1, "1", {{"CB", 3, 3, 4, {{"FB", 9, ""}}}});
  // The count goes by sections, the numbering by positions. Two sections share position 1, so the
  // count is 2 while row 2 has no id.
  EXPECT_EQ(map.GetVisibleRowCount(kGroup), 2);
  EXPECT_EQ(map.GetVisibleRowId(kGroup, 1), Id(51));
  EXPECT_EQ(Ids(map), (std::vector<std::string>{Id(51), ""}));
  // A position text "03" is 3; a fixed section is never a row.
  map["1_1"]["CELLA_SOR_POZICIOK"]["CB"] = "03";
  // The fixed section gets the same group and a shown flag, everything that would make a grid
  // section count, and must still be left out.
  map["ADATOK"]["MERES_TIPUS_CSOPORT"]["AZONOSITO"] = kGroup;
  map["ADATOK"]["LATHATO"]["ERTEK"] = "1";
  EXPECT_EQ(map.GetVisibleRowCount(kGroup), 2);
  EXPECT_EQ(map.GetVisibleRowId(kGroup, 2), "");
  // "1_1" has moved to position 3, which leaves position 1 to "10_1" and position 2 unused, so its
  // id is now found at row 3.
  EXPECT_EQ(map.GetVisibleRowId(kGroup, 3), Id(51));
  // Every grid section now has a group entry, empty where it had none.
  map["CSOPORT_OSZLOP_SORREND"];
  // The result is dropped; the call is made for its side effect. Even a counting query adds
  // entries to the map.
  map.GetVisibleRowCount(kGroup);
  EXPECT_NE(map.Lookup("CSOPORT_OSZLOP_SORREND", "MERES_TIPUS_CSOPORT", "AZONOSITO"), nullptr);
}

TEST(GridColumnsQuery, CountAndColumnsAtStoredPositions) {
  QorMuszMap map;
  AddRow(map, "1_1", kGroup, Id(41), 1, "0",
         {{"C1", 1, 1, 4, {}}, {"C2", 2, 2, 4, {}, false}, {"C5", 5, 5, 4, {}}});
  map["OSZLOPOK"]["MERES_TIPUS_CSOPORT"][kGroup] = "Mért értékek";
  // The count is the highest column position, not the number of columns: three cells at 1, 2 and 5
  // give 5.
  EXPECT_EQ(map.GetColumnCount(kGroup), 5);  // a hidden row and a hidden column count
  EXPECT_EQ(map.GetColumnIdByOrder(kGroup, 2), Id(2));
  EXPECT_EQ(map.GetColumnIdByOrder(kGroup, 3), "");
  // Position 0 stands for the group itself and gives its title from OSZLOPOK, whatever column id
  // is asked for.
  EXPECT_EQ(map.GetColumnIdByOrder(kGroup, 0), "Mért értékek");
  EXPECT_EQ(map.GetColumnIdAt(kGroup, 0, Id(5)), "Mért értékek");
  EXPECT_EQ(map.GetColumnIdByOrder(kGroup, -1), "");

  // Two columns at position 2: the lower id, unless the other is asked for.
  map["CSOPORT_OSZLOP_SORREND"][kGroup][Id(9)] = "2";
  // Text after the digits is ignored, so "4a" places this column at position 4.
  map["CSOPORT_OSZLOP_SORREND"][kGroup][Id(1)] = "4a";
  EXPECT_EQ(map.GetColumnIdByOrder(kGroup, 2), Id(2));
  EXPECT_EQ(map.GetColumnIdAt(kGroup, 2, Id(9)), Id(9));
  EXPECT_EQ(map.GetColumnIdAt(kGroup, 2, Id(2)), Id(2));
  // The preferred id counts only if it stands at that position. Id(8) does not, so the lowest id
  // there is returned as if none had been asked for.
  EXPECT_EQ(map.GetColumnIdAt(kGroup, 2, Id(8)), Id(2));
  EXPECT_EQ(map.GetColumnIdByOrder(kGroup, 4), Id(1));

  // The count is taken from the cells' positions, not from the column order, which still reaches
  // 5. Zero and negative positions never bring it below 0.
  map["1_1"]["CELLA_OSZLOP_POZICIOK"] = {{"C1", "0"}, {"C2", "-3"}};
  EXPECT_EQ(map.GetColumnCount(kGroup), 0);

  // A group without a column order gains an empty one and still answers nothing.
  EXPECT_EQ(map.GetColumnIdByOrder(Id(8), 1), "");
  ASSERT_NE(map.Lookup("CSOPORT_OSZLOP_SORREND", Id(8)), nullptr);
  EXPECT_TRUE(map.Lookup("CSOPORT_OSZLOP_SORREND", Id(8))->empty());
  EXPECT_EQ(map.GetColumnCount(Id(8)), 0);
}

TEST(GridCellSearch, FindsTheFieldsOfTheShownRowsCellAtTheStoredColumn) {
  QorMuszMap map;
  AddRows(map, {{1, "1"}, {2, "0"}, {3, "1"}});
  // The row at 3 has a second cell at a hidden column 4 with fields in byte order.
  AddRow(map, "3_1", kGroup, Id(43), 3, "1", {{"D3", 4, 4, 3, {{"G2", 1, ""}, {"G10", 2, ""}, {"g1", 9, ""}}, false}});
  std::vector<std::string> fields = {"stale"};
  // The column comes before the row, and the row is the shown number: row 2 here is the row at
  // position 3, because position 2 is hidden.
  EXPECT_TRUE(map.FindCell(kGroup, 3, 2, &fields));
  EXPECT_EQ(fields, (std::vector<std::string>{"F3"}));
  EXPECT_TRUE(map.FindCell(kGroup, 4, 2, &fields));
  // Names are ordered by bytes: "G10" comes before "G2" because '1' is below '2', and capitals
  // come before small letters.
  EXPECT_EQ(fields, (std::vector<std::string>{"G10", "G2", "g1"}));
  // Only two rows are shown, so position 3 is not a valid row number. The list is emptied on a
  // miss, so old fields cannot be taken for a hit.
  EXPECT_FALSE(map.FindCell(kGroup, 3, 3, &fields));
  EXPECT_TRUE(fields.empty());
  EXPECT_FALSE(map.FindCell(kGroup, 5, 1, &fields));
  EXPECT_FALSE(map.FindCell(Id(9), 3, 1, &fields));

  // By ids: the row's measurement type and the column id; swapped ids find nothing.
  EXPECT_TRUE(map.FindCellById(kGroup, Id(43), Id(4), &fields));
  EXPECT_EQ(fields.size(), 3u);
  // The row's id comes first here and the column's second, the reverse of FindCell. A mix-up finds
  // nothing and raises no other error.
  EXPECT_FALSE(map.FindCellById(kGroup, Id(4), Id(43), &fields));
  EXPECT_TRUE(fields.empty());
  EXPECT_FALSE(map.FindCellById(kGroup, Id(42), Id(3), &fields));  // hidden row
  EXPECT_FALSE(map.FindCellById(kGroup, Id(41), Id(6), &fields));  // no such column

  // A cell no field points to.
  map["1_1"]["CELLAMEZOK"].clear();
  // The cell still has its row and column positions. Without an entry in CELLAMEZOK it has no
  // fields and counts as not found.
  EXPECT_FALSE(map.FindCell(kGroup, 3, 1, &fields));
}

// ---- display text

struct RangeCase {
  const char* name;
  const char* first;
  const char* second;
  const char* mask;
  const char* text;
};

// Both limits are joined by a dash, with decimal commas. A mask with decimals gives one decimal
// place even for "0,00", so "12 ppm" becomes 12,0. An empty limit shows as zero in the mask's form
// as long as the other has a value; with both empty the cell is blank. A character mask passes the
// text on, changing only the point to a comma.
TEST(GridCellText, RangeCells) {
  const RangeCase cases[] = {
      {"mask with decimals", "12.5", "13", "0,0", "12,5-13,0"},
      {"no mask", "12.5", "13", "", "12,5-13"},
      {"unit cut off", "12 ppm", "13", "0,00", "12,0-13,0"},
      {"leading blank empties", " 1", "13", "0,0", "0,0-13,0"},
      {"empty lower, decimals", "", "13", "0,0", "0,0-13,0"},
      {"empty lower, whole", "", "13", "0", "0-13"},
      {"both empty", "", "", "0,0", ""},
      {"character mask keeps all", "1.5 a", "2", "ccc", "1,5 a-2"},
      {"negative lower limit", "-5", "13", "0,0", "-5,0-13,0"},
      {"negative lower, whole", "-5", "13", "0", "-5-13"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    QorMuszMap map;
    AddRow(map, "1_1", kGroup, Id(41), 1, "1", {{"C1", 3, 3, 3, {{"LO", 1, c.first}, {"HI", 2, c.second}}}});
    // Range cells take their format from the row's ERTEK_MASZK, so the mask is set on the section
    // and not on the cell.
    map["1_1"]["ERTEK_MASZK"]["ERTEK"] = c.mask;
    EXPECT_EQ(map.GetDataByCell(kGroup, 3, 1), c.text);
  }
}

// Numbers 9 to 12 are labelled 0, n-2, n-1 and n. A second block starts at 13 and ends at 16, and
// numbers outside the two are ignored. Lines follow the numbers, not the field names: in the first
// case B has 9 and comes first. Each line ends in a blank and a line break, except n, which has
// only the blank.
TEST(GridCellText, SeriesCells) {
  const struct {
    const char* name;
    std::vector<gridfixture::Field> fields;  // type number stands in MEZOTIPUSOK
    std::vector<int> numbers;
    const char* text;
  } cases[] = {
      {"in number order", {{"A", 9, "a"}, {"B", 9, "b"}, {"C", 9, "c"}, {"D", 9, "d"}}, {12, 9, 11, 10},
       "0:b \r\nn-2:d \r\nn-1:c \r\nn:a "},
      {"second block", {{"A", 9, "x"}, {"B", 9, "y"}}, {13, 16}, "0:x \r\nn:y "},
      {"empty values", {{"A", 9, ""}, {"B", 9, ""}}, {9, 10}, ""},
      {"numbers outside", {{"A", 9, "a"}, {"B", 9, "b"}}, {8, 17}, ""},
      {"same number: later name", {{"A", 9, "a"}, {"B", 9, "b"}}, {9, 9}, "0:b \r\n"},
      {"first and second values apart", {{"A", 1, "a"}, {"B", 2, "b"}, {"C", 9, "c"}}, {9, 10, 11}, "n-1:c \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QorMuszMap map;
    AddRow(map, "1_1", kGroup, Id(41), 1, "1", {{"C1", 3, 3, 5, c.fields}});
    // The number that picks the label is set after AddRow. The 1, 2 or 9 passed to AddRow is a
    // separate property: in the last case A and B are left out by it, although 9 and 10 are valid
    // numbers.
    for (size_t i = 0; i < c.fields.size(); ++i)
      map["ELLENORIZENDO"]["MEZOTIPUSOK"][c.fields[i].name] = std::to_string(c.numbers[i]);
    EXPECT_EQ(map.GetDataByCell(kGroup, 3, 1), c.text);
  }
}

// The kind selects which field is shown: 1 the first value, 2 the second, 4 and 7 the other value,
// 6 and unknown kinds nothing. Blanks are kept, a lone dash counts as empty, and of two fields
// with the same role the later name wins.
TEST(GridCellText, OtherCellKinds) {
  const struct {
    const char* name;
    int kind;
    std::vector<gridfixture::Field> fields;
    const char* text;
  } cases[] = {
      {"first value", 1, {{"A", 1, "1,5"}, {"B", 2, "2"}}, "1,5"},
      {"second value", 2, {{"A", 1, "1,5"}, {"B", 2, "2"}}, "2"},
      {"other value", 4, {{"A", 1, "1"}, {"B", 9, " x "}}, " x "},
      {"other value 7", 7, {{"B", 9, "y"}}, "y"},
      {"empty kind 6", 6, {{"A", 1, "1"}, {"B", 9, "x"}}, ""},
      {"unknown kind", 9, {{"A", 1, "1"}}, ""},
      {"lone dash", 1, {{"A", 1, "-"}}, ""},
      {"negative, no mask", 1, {{"A", 1, "-5"}}, "-5"},
      {"two first values", 1, {{"A", 1, "a"}, {"B", 1, "b"}}, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QorMuszMap map;
    AddRow(map, "1_1", kGroup, Id(41), 1, "1", {{"C1", 3, 3, c.kind, c.fields}});
    // Set to prove that these kinds ignore the mask: "-5" stays "-5", while the range cells above
    // turn it into "-5,0".
    map["1_1"]["ERTEK_MASZK"]["ERTEK"] = "0,0";
    EXPECT_EQ(map.GetDataByCell(kGroup, 3, 1), c.text);
  }
}

TEST(GridCellText, NamedValueCellsAndMissingCells) {
  QorMuszMap map;
  AddRow(map, "1_1", kGroup, Id(41), 1, "1", {{"C1", 3, 3, 8, {{"A", 9, "a"}, {"B", 9, " b "}}}});
  map["ELLENORIZENDO"]["MEZOTIPUSOK"]["B"] = "1";
  // Kind 8 trims the value, so " b " gives "b", whereas kind 4 keeps its blanks.
  EXPECT_EQ(map.GetDataByCell(kGroup, 3, 1), "b");  // the last field, read by name
  map["ELLENORIZENDO"]["MEZOTIPUSOK"].erase("B");
  // Without its MEZOTIPUSOK entry the last field yields nothing, and the cell does not fall back
  // to field A.
  EXPECT_EQ(map.GetDataByCell(kGroup, 3, 1), "");
  EXPECT_EQ(map.GetDataByCell(kGroup, 3, 2), "");
  EXPECT_EQ(map.GetDataByCell(kGroup, 4, 1), "");
  EXPECT_EQ(map.GetDataByCell(Id(1), 3, 1), "");
}

// ---- masks

TEST(GridMasks, MaskOfTheShownRowByColumnId) {
  QorMuszMap map;
  for (int p : {1, 2, 3}) {
    const std::string s = std::to_string(p);
    AddRow(map, s + "_1", kGroup, Id(40 + p), p, p == 2 ? "0" : "1",
           {{"A" + s, 1, 1, 1, {}}, {"B" + s, 2, 2, 1, {}}, {"C" + s, 3, 3, 3, {}}, {"D" + s, 4, 4, 3, {}},
            {"E" + s, 5, 5, 4, {}}});
    // Each text names its mask and its section, so a wrong answer shows at once which of the two
    // was mistaken.
    map[s + "_1"]["GYARI_MASZK"]["ERTEK"] = "g" + s;
    map[s + "_1"]["FU_MASZK"]["ERTEK"] = "f" + s;
    map[s + "_1"]["ERTEK_MASZK"]["ERTEK"] = "e" + s;
  }
  const struct {
    int col, row;
    const char* mask;
  } cases[] = {{1, 1, "g1"}, {2, 1, "f1"}, {3, 1, "e1"}, {4, 1, "e1"}, {5, 1, ""}, {1, 2, "g3"},
               {3, 2, "e3"}, {1, 3, ""},   {1, 0, ""},   {6, 1, ""}};
  // Position 2 is hidden, so row 2 reads the masks of section "3_1", as in "g3". Row 0, row 3 and
  // column 6 do not exist and give an empty mask.
  for (const auto& c : cases) EXPECT_EQ(map.GetCellMask(kGroup, c.col, c.row), c.mask) << c.col << "/" << c.row;

  // An empty flag hides the row just as "0" does, so the numbering must not change.
  map["2_1"]["LATHATO"]["ERTEK"] = "";
  EXPECT_EQ(map.GetCellMask(kGroup, 1, 2), "g3");
  // Two sections of one position: the later section's masks.
  AddRow(map, "9_1", kGroup, Id(49), 3, "1", {{"X", 1, 1, 1, {}}});
  map["9_1"]["GYARI_MASZK"]["ERTEK"] = "g9";
  EXPECT_EQ(map.GetCellMask(kGroup, 1, 2), "g9");
  // An unknown group: no mask, and every grid section gains its group entry.
  map["CSOPORT_OSZLOP_SORREND"];
  EXPECT_EQ(map.GetCellMask(Id(1), 1, 1), "");
  EXPECT_NE(map.Lookup("CSOPORT_OSZLOP_SORREND", "MERES_TIPUS_CSOPORT", "AZONOSITO"), nullptr);
}

// Position 2 has no section at all, so number 2 stays free and "third" is found at 3. A loop that
// stops at the visible row count, 2 for such a grid, would miss it.
TEST(GridMasks, GapsLeaveRowNumbersWithoutMask) {
  QorMuszMap map;
  AddRow(map, "1_1", kGroup, Id(41), 1, "1", {{"A", 1, 1, 1, {}}});
  AddRow(map, "3_1", kGroup, Id(43), 3, "1", {{"B", 1, 1, 1, {}}});
  map["1_1"]["GYARI_MASZK"]["ERTEK"] = "first";
  map["3_1"]["GYARI_MASZK"]["ERTEK"] = "third";
  EXPECT_EQ(map.GetCellMask(kGroup, 1, 1), "first");
  EXPECT_EQ(map.GetCellMask(kGroup, 1, 2), "");
  EXPECT_EQ(map.GetCellMask(kGroup, 1, 3), "third");
}

}  // namespace
