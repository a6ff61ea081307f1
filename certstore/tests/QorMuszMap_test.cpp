// The data map's own operations: grid cell writer, hashmark writer, field positions, cells by
// ids, model-loading support and the number reader, on small hand-built grids.
#include "certstore/QorMuszMap.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "CertStoreTestDb.h"
#include "GridFixture.h"

namespace {

using gridfixture::AddRow;
using gridfixture::Id;

static_assert(!std::is_copy_constructible_v<QorMuszMap> && !std::is_copy_assignable_v<QorMuszMap>,
              "a map serves one certificate");

using gridfixture::kGroup;

TEST(QorMuszMap, NewMapIsAnEmptyTreeAndTouchesNoDatabase) {
  certtest::NoClient none;  // any client call would throw 10038
  QorMuszMap map;
  MuszTree& tree = map;
  EXPECT_TRUE(tree.empty());
  EXPECT_EQ(map.Lookup("ADATOK"), nullptr);
  EXPECT_EQ(map.EndTransaction(1), 0);  // no level open: nothing to end
  EXPECT_TRUE(map.IsFixedSection("SZOTARAK"));
  EXPECT_FALSE(map.IsFixedSection("CSOPORT_OSZLOP_SORREND"));
  EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["TAN_ID"], "");
  EXPECT_NE(map.Lookup("ADATOK", "ERTEKEK", "TAN_ID"), nullptr);
}

TEST(QorMuszMap, ToDoubleReadsTheFirstCommaAsThePoint) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"12,5", 12.5}, {"1,2,3", 1.2}, {"", 0}, {"abc", 0}, {"  3 mm", 3}, {"-0,5", -0.5}, {"7.25", 7.25}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(QorMuszMap::ToDouble(c.text), c.value) << c.text;
}

// ---- the cell writer

TEST(GridCellWriter, ValueSpreadOverTheFieldsByCellKind) {
  const struct {
    const char* name;
    int kind;
    const char* value;
    const char* lower;  // field of type 1
    const char* upper;  // field of type 2
    const char* other;  // field of type 9
  } cases[] = {
      {"range", 3, "10-20", "10", "20", ""},
      {"range with blanks", 3, " 1,5 - 2,5 ", "1,5", "2,5", ""},
      {"range of one value", 3, "7", "7", "7", ""},
      {"negative lower", 3, "-5-3", "-5", "3", ""},
      {"negative alone", 3, "-50", "-50", "-50", ""},
      {"two characters", 3, "-5", "", "5", ""},
      {"open upper", 3, "5-", "5", "", ""},
      {"empty", 3, "", "", "", ""},
      {"tab stays", 3, "\t1-2", "\t1", "2", ""},
      {"first value", 1, " 12 ", "12", "", ""},
      {"second value", 2, " 12 ", "", "12", ""},
      {"other value", 4, " 12 ", "", "", " 12 "},
      {"other value 7", 7, " 12 ", "", "", " 12 "},
      {"to be developed", 5, "x", "", "", "Fejlesztendő"},
      {"empty kind", 6, "x", "", "", ""},
      {"unknown kind", 9, "x", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QorMuszMap map;
    AddRow(map, "1_1", kGroup, Id(41), 1, "1",
           {{"C1", 3, 3, c.kind, {{"LO", 1, "old"}, {"HI", 2, "old"}, {"OT", 9, "old"}}}});
    EXPECT_TRUE(map.SetData(kGroup, 3, 1, c.value));
    EXPECT_EQ(map["1_1"]["CELLAMEZOK_ADATAI"]["LO"], c.lower);
    EXPECT_EQ(map["1_1"]["CELLAMEZOK_ADATAI"]["HI"], c.upper);
    EXPECT_EQ(map["1_1"]["CELLAMEZOK_ADATAI"]["OT"], c.other);
  }
}

// Rows at positions 1 (shown), 2 (hidden) and 3 (shown), each with a range cell at column 3
// and a cell of a hidden column at 4.
class GridEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int p : {1, 2, 3}) {
      const std::string s = std::to_string(p);
      AddRow(map, s + "_1", kGroup, Id(40 + p), p, p == 2 ? "0" : "1",
             {{"C" + s, 3, 3, 3, {{"A" + s, 1, ""}, {"F" + s, 2, ""}}}, {"D" + s, 4, 4, 4, {{"G" + s, 9, ""}}, false}});
      for (const char* f : {"A", "F", "G"}) map["ELLENORIZENDO"]["HASHMARK"][f + s] = "0";
    }
  }
  const std::string& Value(const std::string& section, const std::string& field) {
    return map[section]["CELLAMEZOK_ADATAI"][field];
  }
  QorMuszMap map;
};

TEST_F(GridEditTest, WriterAddressesShownRowsAndStoredColumns) {
  EXPECT_TRUE(map.SetData(kGroup, 3, 2, "1-2"));
  EXPECT_EQ(Value("3_1", "A3"), "1");
  EXPECT_EQ(Value("2_1", "A2"), "");
  EXPECT_FALSE(map.SetData(kGroup, 3, 3, "9"));
  EXPECT_FALSE(map.SetData(kGroup, 3, 0, "9"));
  EXPECT_FALSE(map.SetData(kGroup, 5, 1, "9"));
  EXPECT_FALSE(map.SetData(Id(1), 3, 1, "9"));
  // A cell of a hidden column is found at its stored position.
  EXPECT_TRUE(map.SetData(kGroup, 4, 1, "x"));
  EXPECT_EQ(Value("1_1", "G1"), "x");
  // A field without a value entry gets one.
  map["1_1"]["CELLAMEZOK_ADATAI"].erase("F1");
  EXPECT_TRUE(map.SetData(kGroup, 3, 1, "4-5"));
  EXPECT_EQ(Value("1_1", "F1"), "5");
  // A cell without fields is not written.
  map["1_1"]["CELLAMEZOK"].erase("G1");
  EXPECT_FALSE(map.SetData(kGroup, 4, 1, "y"));
}

TEST_F(GridEditTest, HashmarkWriterMarksTheSameCell) {
  EXPECT_TRUE(map.SetCellHashmark(kGroup, 3, 2, true));
  EXPECT_EQ(map["ELLENORIZENDO"]["HASHMARK"]["A3"], "1");
  EXPECT_EQ(map["ELLENORIZENDO"]["HASHMARK"]["F3"], "1");
  EXPECT_EQ(map["ELLENORIZENDO"]["HASHMARK"]["A2"], "0");
  EXPECT_TRUE(map.SetCellHashmark(kGroup, 3, 2, false));
  EXPECT_EQ(map["ELLENORIZENDO"]["HASHMARK"]["A3"], "0");
  EXPECT_FALSE(map.SetCellHashmark(kGroup, 3, 3, true));
  EXPECT_FALSE(map.SetCellHashmark(kGroup, 3, 0, true));
  // Fields without a mark are passed over and not created; the result is still true.
  map["ELLENORIZENDO"]["HASHMARK"].erase("A1");
  EXPECT_TRUE(map.SetCellHashmark(kGroup, 3, 1, true));
  EXPECT_EQ(map.Lookup("ELLENORIZENDO", "HASHMARK", "A1"), nullptr);
  EXPECT_EQ(map["ELLENORIZENDO"]["HASHMARK"]["F1"], "1");
  // Two sections at one position form one row: the fields of both cells are marked.
  AddRow(map, "9_1", kGroup, Id(49), 1, "1", {{"E9", 3, 3, 3, {{"B9", 1, ""}}}});
  map["ELLENORIZENDO"]["HASHMARK"]["B9"] = "0";
  EXPECT_TRUE(map.SetCellHashmark(kGroup, 3, 1, true));
  EXPECT_EQ(map["ELLENORIZENDO"]["HASHMARK"]["B9"], "1");
  EXPECT_EQ(map["ELLENORIZENDO"]["HASHMARK"]["F1"], "1");
}

// ---- field positions: a gas vehicle, whose fuel hides column ...3

class GasVehicleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hidden measured-value column's cell id sorts first in the row.
    for (int p : {1, 2}) {
      const std::string s = std::to_string(p);
      AddRow(map, s + "_1", kGroup, Id(40 + p), p, "1",
             {{"A" + s + "1", 3, 3, 4, {{"CO_BENZ" + s, 9, ""}}},
              {"A" + s + "2", 4, 4, 4, {{"CO_GAZ" + s, 9, ""}}},
              {"A" + s + "3", 1, 1, 3, {{"CO_GY_A" + s, 1, ""}, {"CO_GY_F" + s, 2, ""}}},
              {"A" + s + "4", 2, 2, 4, {{"CO_FU" + s, 9, ""}}}});
      map[s + "_1"]["ERTEK_MASZK"]["ERTEK"] = "0,00";
    }
    gridfixture::AddDataField(map, "HAJTOANYAG_ID");
    std::string error;
    ASSERT_TRUE(map.SetDataByName("HAJTOANYAG_ID", Id(4), &error));
    ASSERT_EQ(map["1_1"]["CELLA_OSZLOP_LATHATO"]["A11"], "0");
  }
  QorMuszMap map;
};

TEST_F(GasVehicleTest, EditorsWriteTheFieldTheyLookedUp) {
  int col = 0, row = 0;
  ASSERT_TRUE(map.GetFieldColumn("CO_GAZ2", &col));
  ASSERT_TRUE(map.GetFieldRow("CO_GAZ2", &row));
  EXPECT_EQ(col, 4);
  EXPECT_EQ(row, 2);
  EXPECT_TRUE(map.SetData(kGroup, col, row, "1.25"));
  EXPECT_TRUE(map.SetCellHashmark(kGroup, col, row, true));
  EXPECT_EQ(map["2_1"]["CELLAMEZOK_ADATAI"]["CO_GAZ2"], "1.25");
  EXPECT_EQ(map["2_1"]["CELLAMEZOK_ADATAI"]["CO_BENZ2"], "");
  EXPECT_EQ(map.GetCellMask(kGroup, col, row), "0,00");
  std::string shown;
  EXPECT_TRUE(map.GetData(kGroup, Id(42), Id(4), &shown));
  EXPECT_EQ(shown, "1.25");

  // A field of the hidden column has no place to be typed into.
  EXPECT_FALSE(map.GetFieldColumn("CO_BENZ1", &col));
  EXPECT_EQ(col, -1);
  // The factory range and the limit keep their stored positions too.
  ASSERT_TRUE(map.GetFieldColumn("CO_GY_F1", &col));
  EXPECT_EQ(col, 1);
  ASSERT_TRUE(map.GetFieldColumn("CO_FU1", &col));
  EXPECT_EQ(col, 2);
}

TEST_F(GasVehicleTest, FieldRowQuestions) {
  int row = -5;
  std::string text = "keep";
  EXPECT_FALSE(map.GetFieldColumn("NINCS", &row));
  EXPECT_EQ(row, -1);
  EXPECT_FALSE(map.GetFieldRow("NINCS", &row));
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(map.GetFieldGroup("NINCS", &text));
  EXPECT_EQ(text, "");
  text = "keep";
  EXPECT_FALSE(map.GetFieldColumnId("NINCS", &text));
  EXPECT_EQ(text, "keep");
  EXPECT_TRUE(map.GetFieldColumnId("CO_FU2", &text));
  EXPECT_EQ(text, Id(2));

  // The first row hidden: the second is row 1; a field of a hidden row has none.
  map["1_1"]["LATHATO"]["ERTEK"] = "0";
  EXPECT_TRUE(map.GetFieldRow("CO_FU2", &row));
  EXPECT_EQ(row, 1);
  EXPECT_FALSE(map.GetFieldRow("CO_FU1", &row));
  EXPECT_EQ(row, 0);
  // A measurement type shown in any of its sections is not hidden.
  AddRow(map, "8_1", kGroup, Id(41), 8, "1", {});
  EXPECT_FALSE(map.IsRowHidden(Id(41)));
  EXPECT_TRUE(map.IsRowHidden(Id(99)));

  // A position text the column order does not hold as it stands.
  map["2_1"]["CELLA_OSZLOP_POZICIOK"]["A24"] = "02";
  EXPECT_FALSE(map.GetFieldRow("CO_FU2", &row));
  EXPECT_EQ(row, 0);
}

TEST_F(GasVehicleTest, CellsByIds) {
  map["1_1"]["CELLAMEZOK_ADATAI"]["CO_GY_A1"] = "1";
  map["1_1"]["CELLAMEZOK_ADATAI"]["CO_GY_F1"] = "2";
  map["1_1"]["GYARI_MASZK"]["ERTEK"] = "0,0";
  std::string value = "stale";
  EXPECT_TRUE(map.GetData(kGroup, Id(41), Id(1), &value));
  EXPECT_EQ(value, map.GetDataByCell(kGroup, 1, 1));
  EXPECT_EQ(value, "1,0-2,0");

  EXPECT_FALSE(map.GetData(Id(1), Id(41), Id(1), &value));  // the pair belongs to another group
  EXPECT_EQ(value, "");
  map["1_1"]["LATHATO"]["ERTEK"] = "0";
  value = "stale";
  EXPECT_FALSE(map.GetData(kGroup, Id(41), Id(1), &value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(map.HasCell("A11", Id(41), Id(3)));  // a cell id is no group

  QorMuszMap bare;
  EXPECT_FALSE(bare.HasCell(kGroup, Id(41), Id(3)));
  ASSERT_NE(bare.Lookup("CELLAK", "CSOPORTOK_MERESTIPUSOK_OSZLOPOK"), nullptr);
}

TEST(QorMuszMap, CellFieldsAndClear) {
  QorMuszMap map;
  EXPECT_FALSE(map.IsCellField("CO"));
  AddRow(map, "1_1", kGroup, Id(41), 1, "1", {{"C1", 3, 3, 4, {{"CO", 9, ""}}}});
  map["ADATOK"]["CELLAMEZOK_ADATAI"]["RENDSZAM"] = "";
  EXPECT_TRUE(map.IsCellField("CO"));
  EXPECT_FALSE(map.IsCellField("RENDSZAM"));  // only in a fixed section
  EXPECT_FALSE(map.IsCellField("C1"));        // a key of another subsection
  map.Clear();
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.IsCellField("CO"));
}

TEST(QorMuszMap, CertificateKindAndForwarders) {
  QorMuszMap map;
  EXPECT_EQ(map.GetCertificateKind(), "");
  EXPECT_EQ(map.Lookup("TANUSITVANY_TIPUSA"), nullptr);
  map["TANUSITVANY_TIPUSA"]["AZONOSITO"]["ERTEK"] = Id(3);
  EXPECT_EQ(map.GetCertificateKind(), Id(3));
  std::string error;
  // A map never opened has no tables: the client's status and text, the tree untouched.
  EXPECT_EQ(map.LoadModel(Id(3), &error), 2002);
  EXPECT_EQ(error, "Tábla nem elérhető!\n (, TANF_MEREST)");
  EXPECT_EQ(map.GetCertificateKind(), Id(3));
  std::vector<std::string> ids = {"x"};
  EXPECT_TRUE(map.GetVisibleRowIds(kGroup, &ids));
  EXPECT_TRUE(ids.empty());
}

}  // namespace
