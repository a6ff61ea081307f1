// Values by name on hand-built trees: where the setter stores and the reader reads, the special
// names, the evaluation-id chain, multi-line values, measuring modes and fuel columns.
#include "certstore/QorMuszMap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "GridFixture.h"
#include "ModelFixture.h"

namespace {

using gridfixture::AddRow;
using gridfixture::Id;

const char* const kUnknownName = "Ismeretlen virtuális mezőnév!";
const char* const kNoType = "Nem létező adattípus!";

// A map with one grid row "1_1" holding the cell field "CO", a data field "RENDSZAM", a
// subjective field "FEKEK" (item "S1"), each typed 1, and a second row "2_1" also holding "CO".
class ValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddRow(map, "1_1", Id(1), Id(41), 1, "1", {{"C1", 3, 3, 4, {{"CO", 9, "a"}}}});
    AddRow(map, "2_1", Id(1), Id(42), 2, "1", {{"C2", 3, 3, 4, {{"CO", 9, "b"}}}});
    map["ADATOK"]["ERTEKEK"]["RENDSZAM"] = "";
    map["SZUBJEKTIV"]["MEZONEVEK"]["FEKEK"] = "S1";
    for (const char* name : {"CO", "RENDSZAM", "FEKEK"}) map["ELLENORIZENDO"]["MEZOTIPUSOK"][name] = "1";
  }
  bool Set(const char* name, const std::string& value) {
    error.clear();
    return map.SetDataByName(name, value, &error);
  }
  std::string Get(const std::string& name, bool expectFound = true) {
    std::string value = "stale";
    EXPECT_EQ(map.GetDataByName(name, &value), expectFound) << name;
    return value;
  }
  const std::string& Stored(const char* section, const char* subsection, const std::string& key) {
    return map[section][subsection][key];
  }

  modelfixture::RegisterMap map;
  std::string error;
};

TEST_F(ValuesTest, SetterStoresInTheFirstStoreThatHoldsTheName) {
  // Subjective answers before cell fields: the same name in both goes to the answer only.
  map["SZUBJEKTIV"]["MEZONEVEK"]["CO"] = "S2";
  ASSERT_TRUE(Set("CO", "x"));
  EXPECT_EQ(Stored("SZUBJEKTIV", "ERTEKEK", "S2"), "x");
  EXPECT_EQ(Stored("1_1", "CELLAMEZOK_ADATAI", "CO"), "a");
  map["SZUBJEKTIV"]["MEZONEVEK"].erase("CO");

  // Cell fields before data; the first grid section by name wins, later ones keep their values.
  map["ADATOK"]["ERTEKEK"]["CO"] = "d";
  ASSERT_TRUE(Set("CO", "y"));
  EXPECT_EQ(Stored("1_1", "CELLAMEZOK_ADATAI", "CO"), "y");
  EXPECT_EQ(Stored("2_1", "CELLAMEZOK_ADATAI", "CO"), "b");
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "CO"), "d");

  ASSERT_TRUE(Set("RENDSZAM", "ABC123"));
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "RENDSZAM"), "ABC123");

  // A subjective answer is created for an item key without one; no type is needed.
  map["ELLENORIZENDO"]["MEZOTIPUSOK"].erase("FEKEK");
  ASSERT_TRUE(Set("FEKEK", "E2"));
  EXPECT_EQ(Stored("SZUBJEKTIV", "ERTEKEK", "S1"), "E2");
}

TEST_F(ValuesTest, SetterRefusals) {
  EXPECT_FALSE(Set("NINCS", "x"));
  EXPECT_EQ(error, kUnknownName);
  map["ELLENORIZENDO"]["MEZOTIPUSOK"].erase("RENDSZAM");
  EXPECT_FALSE(Set("RENDSZAM", "x"));
  EXPECT_EQ(error, kNoType);
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "RENDSZAM"), "");
  map["ELLENORIZENDO"]["MEZOTIPUSOK"].erase("CO");
  EXPECT_FALSE(Set("CO", "x"));
  EXPECT_EQ(error, kNoType);
}

TEST_F(ValuesTest, ReaderTakesTheLastSectionThenSubjectiveThenData) {
  // The setter's first section and the reader's last section differ for a name in two rows.
  EXPECT_EQ(Get("CO"), "b");
  ASSERT_TRUE(Set("CO", "new"));
  EXPECT_EQ(Get("CO"), "b");

  // A cell field hides the same name among the subjective fields and the data.
  map["SZUBJEKTIV"]["MEZONEVEK"]["CO"] = "S2";
  map["SZUBJEKTIV"]["ERTEKEK"]["S2"] = "subj";
  map["ADATOK"]["ERTEKEK"]["CO"] = "data";
  EXPECT_EQ(Get("CO"), "b");

  // A subjective field whose item has no answer reads empty and gains the entry.
  EXPECT_EQ(Get("FEKEK"), "");
  EXPECT_NE(map.Lookup("SZUBJEKTIV", "ERTEKEK", "S1"), nullptr);
}

TEST_F(ValuesTest, ReaderNormalisesWhatItHandsBack) {
  struct Case {
    const char* stored;
    const char* section;  // "ADATOK", "CELL" or "SUBJ"
    const char* read;
  } cases[] = {
      {"-", "ADATOK", ""},          {" -", "ADATOK", "-"},     {"-", "CELL", "-"},
      {"-", "SUBJ", "-"},           {"  ab c  ", "ADATOK", "ab c"}, {"\tab\t", "ADATOK", "\tab\t"},
      {"   ", "ADATOK", ""},        {"", "ADATOK", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " [" + c.stored + "]");
    const std::string section = c.section;
    if (section == "ADATOK") {
      map["ADATOK"]["ERTEKEK"]["RENDSZAM"] = c.stored;
      EXPECT_EQ(Get("RENDSZAM"), c.read);
    } else if (section == "CELL") {
      map["1_1"]["CELLAMEZOK_ADATAI"]["CO"] = map["2_1"]["CELLAMEZOK_ADATAI"]["CO"] = c.stored;
      EXPECT_EQ(Get("CO"), c.read);
    } else {
      map["SZUBJEKTIV"]["ERTEKEK"]["S1"] = c.stored;
      EXPECT_EQ(Get("FEKEK"), c.read);
    }
  }
  // A value is read as a zero-terminated text.
  map["ADATOK"]["ERTEKEK"]["RENDSZAM"] = std::string("AB\0CD", 5);
  EXPECT_EQ(Get("RENDSZAM"), "AB");
}

TEST_F(ValuesTest, ReaderFailsEmptyForUnknownAndUntypedNames) {
  EXPECT_EQ(Get("NINCS", false), "");
  map["ELLENORIZENDO"]["MEZOTIPUSOK"].erase("CO");
  map["ADATOK"]["ERTEKEK"]["CO"] = "data";
  EXPECT_EQ(Get("CO", false), "");  // found as a cell field: the data is not consulted
}

TEST(Values, ReadingAnUnknownNameAddsTheStoresItLookedIn) {
  QorMuszMap map;
  std::string value;
  EXPECT_FALSE(map.GetDataByName("X", &value));
  ASSERT_NE(map.Lookup("SZUBJEKTIV", "MEZONEVEK"), nullptr);
  ASSERT_NE(map.Lookup("ADATOK", "ERTEKEK"), nullptr);
  EXPECT_TRUE(map.Lookup("SZUBJEKTIV", "MEZONEVEK")->empty());
  EXPECT_TRUE(map.Lookup("ADATOK", "ERTEKEK")->empty());
}

TEST_F(ValuesTest, MultiLineValuesAreStoredOnOneLine) {
  map["ELLENORIZENDO"]["MEZOTIPUSOK"]["RENDSZAM"] = " 8";
  ASSERT_TRUE(Set("RENDSZAM", "A\r\n\r\nB\r\n"));
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "RENDSZAM"), "A\xFF" "B\xFF");
  EXPECT_EQ(Get("RENDSZAM"), "A\r\nB\r\n");
  map["ADATOK"]["ERTEKEK"]["RENDSZAM"] = "X\xFF\xFFY\xFF";
  EXPECT_EQ(Get("RENDSZAM"), "X\r\nY\r\n");
  // Types other than 8 hold one line: a line break is a blank.
  map["ELLENORIZENDO"]["MEZOTIPUSOK"]["RENDSZAM"] = "9";
  ASSERT_TRUE(Set("RENDSZAM", "A\r\nB"));
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "RENDSZAM"), "A  B");
}

// Whatever bytes a value holds, every store keeps it on its line with each byte no document
// carries a blank; a value of several lines keeps its lines.
TEST_F(ValuesTest, AByteNoDocumentCarriesIsStoredAsABlank) {
  const std::string held = std::string("Golf\r\nV\x01\x1B\x1E\x7F\x81\x83\x88\x90\x98\0x", 18) + "\xE1";
  const std::string blanks = "Golf  V          x\xE1";
  ASSERT_TRUE(Set("CO", held));
  EXPECT_EQ(Stored("1_1", "CELLAMEZOK_ADATAI", "CO"), blanks);
  ASSERT_TRUE(Set("RENDSZAM", held));
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "RENDSZAM"), blanks);
  ASSERT_TRUE(Set("FEKEK", held));
  EXPECT_EQ(Stored("SZUBJEKTIV", "ERTEKEK", "S1"), blanks);
  map["ELLENORIZENDO"]["MEZOTIPUSOK"]["RENDSZAM"] = "8";
  ASSERT_TRUE(Set("RENDSZAM", held));
  EXPECT_EQ(Get("RENDSZAM"), "Golf\r\nV          x\xE1\r\n");
}

TEST_F(ValuesTest, FieldTypesAndHashmarks) {
  int type = 5;
  EXPECT_FALSE(map.GetFieldType("NINCS", &type));
  EXPECT_EQ(type, -1);
  map["ELLENORIZENDO"]["MEZOTIPUSOK"]["RENDSZAM"] = "12";
  EXPECT_TRUE(map.GetFieldType("RENDSZAM", &type));
  EXPECT_EQ(type, 12);
  map["ELLENORIZENDO"]["MEZOTIPUSOK"]["RENDSZAM"] = "x1";
  EXPECT_TRUE(map.GetFieldType("RENDSZAM", &type));
  EXPECT_EQ(type, 0);

  EXPECT_FALSE(map.SetHashmark("RENDSZAM", true));
  EXPECT_EQ(map.Lookup("ELLENORIZENDO", "HASHMARK"), nullptr);  // nothing created
  map["ELLENORIZENDO"]["HASHMARK"]["RENDSZAM"] = "0";
  EXPECT_TRUE(map.SetHashmark("RENDSZAM", true));
  EXPECT_EQ(Stored("ELLENORIZENDO", "HASHMARK", "RENDSZAM"), "1");
}

TEST_F(ValuesTest, HashmarkNamesMarkByTheirValue) {
  struct Case {
    const char* name;
    const char* value;
    const char* mark;
  } cases[] = {
      {"ADATBAZIS", "AUTODATAC", "0"}, {"ADATBAZIS", "AUTODATAP", "0"}, {"ADATBAZIS", "_EUROTAXC", "0"},
      {"ADATBAZIS", "_EUROTAXP", "0"}, {"ADATBAZIS", "TESTWERTC", "0"}, {"ADATBAZIS", "TESTWERTP", "0"},
      {"ADATBAZIS", "DIESESLDP", "0"}, {"ADATBAZIS", "JAVITASIP", "0"}, {"ADATBAZIS", "___EGYEBC", "0"},
      {"ADATBAZIS", "___EGYEBP", "0"}, {"ADATBAZIS", "autodatac", "1"}, {"ADATBAZIS", "AUTODATA", "1"},
      {"ADATBAZIS", "", "1"},          {"VERZIOSZAM", "", "0"},         {"VERZIOSZAM", "2.1", "1"},
      {"GK_AZONOSITO_SZAM", "", "0"},  {"GK_AZONOSITO_SZAM", "X1", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    gridfixture::AddDataField(map, c.name, "old");
    map["ELLENORIZENDO"]["HASHMARK"][c.name] = c.mark[0] == '0' ? "1" : "0";
    ASSERT_TRUE(Set(c.name, c.value));
    EXPECT_EQ(Stored("ELLENORIZENDO", "HASHMARK", c.name), c.mark);
    EXPECT_EQ(Stored("ADATOK", "ERTEKEK", c.name), c.value);
  }
  // Without a hashmark entry the value is stored all the same; in no store, the mark stays.
  map["ELLENORIZENDO"]["HASHMARK"].erase("VERZIOSZAM");
  EXPECT_TRUE(Set("VERZIOSZAM", "3"));
  map["ADATOK"]["ERTEKEK"].erase("VERZIOSZAM");
  map["ELLENORIZENDO"]["HASHMARK"]["VERZIOSZAM"] = "0";
  EXPECT_FALSE(Set("VERZIOSZAM", "3"));
  EXPECT_EQ(error, kUnknownName);
  EXPECT_EQ(Stored("ELLENORIZENDO", "HASHMARK", "VERZIOSZAM"), "1");
}

class InstrumentTest : public ValuesTest {
 protected:
  void SetUp() override {
    ValuesTest::SetUp();
    modelfixture::AddInstrumentFields(map);
    map.Register()["GOOD"] = modelfixture::UsableInstrument("Gyártó");
  }
};

TEST_F(InstrumentTest, RefusedSerialIsNotStoredAndIsRemembered) {
  EXPECT_FALSE(Set("MUSZER_GYARISZAM", "BAD"));
  EXPECT_EQ(error, "A műszer nem található (ismeretlen gyáriszám)!");
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "MUSZER_GYARISZAM"), "");
  EXPECT_TRUE(map.InstrumentError());
  EXPECT_EQ(map.InstrumentErrorText(), error);

  EXPECT_TRUE(Set("MUSZER_GYARISZAM", "GOOD"));
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "MUSZER_GYARISZAM"), "GOOD");
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "MUSZER_GYARTO"), "Gyártó");
  EXPECT_FALSE(map.InstrumentError());
  EXPECT_EQ(map.InstrumentErrorText(), "");
}

TEST(Values, WithAnEmptyInstrumentRegisterNoSerialIsAccepted) {
  QorMuszMap map;
  gridfixture::AddDataField(map, "MUSZER_GYARISZAM");
  std::string error;
  EXPECT_FALSE(map.SetDataByName("MUSZER_GYARISZAM", "123", &error));
  EXPECT_EQ(error, "A műszer nem található (ismeretlen gyáriszám)!");
  EXPECT_EQ(*map.Lookup("ADATOK", "ERTEKEK", "MUSZER_GYARISZAM"), "");
}

class EvaluationTest : public ValuesTest {
 protected:
  void SetUp() override {
    ValuesTest::SetUp();
    map["SZOTARAK"]["EIDK"]["MEGJ"] = "MEGJ_EID";
    map["SZOTARAK"]["ERTEKEK"]["E1"] = "Megfelelt";
    for (const char* name : {"MEGJ", "MEGJ_EID"}) {
      gridfixture::AddDataField(map, name, "old");
    }
  }
};

TEST_F(EvaluationTest, AnEvaluationIdSetsItsSourceFieldToItsText) {
  ASSERT_TRUE(Set("MEGJ_EID", "E1"));
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "MEGJ"), "Megfelelt");
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "MEGJ_EID"), "E1");

  ASSERT_TRUE(Set("MEGJ_EID", ""));
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "MEGJ"), "");
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "MEGJ_EID"), "");

  EXPECT_FALSE(Set("MEGJ_EID", "E9"));
  EXPECT_EQ(error, "Nem létező szótárazonosító");
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "MEGJ_EID"), "");
  EXPECT_EQ(map.Lookup("SZOTARAK", "ERTEKEK", "E9"), nullptr);

  // The source field cannot be set: the nested setter's reason, the id not stored.
  map["ADATOK"]["ERTEKEK"].erase("MEGJ");
  EXPECT_FALSE(Set("MEGJ_EID", "E1"));
  EXPECT_EQ(error, kUnknownName);
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "MEGJ_EID"), "");
}

TEST_F(EvaluationTest, DictionaryQuestions) {
  std::string text = "x";
  EXPECT_TRUE(map.IsEidField("MEGJ_EID"));
  EXPECT_FALSE(map.IsEidField("MEGJ"));  // a key, not a value
  map["SZOTARAK"]["EIDK"]["ALMEGJ"] = "MEGJ_EID";
  EXPECT_TRUE(map.GetEidSourceField("MEGJ_EID", &text));
  EXPECT_EQ(text, "ALMEGJ");  // the smallest key
  EXPECT_FALSE(map.GetEidSourceField("NINCS", &text));
  EXPECT_EQ(text, "");

  EXPECT_TRUE(map.GetEvaluationText("E1", &text));
  EXPECT_EQ(text, "Megfelelt");
  EXPECT_FALSE(map.GetEvaluationText("E9", &text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(map.Lookup("SZOTARAK", "ERTEKEK", "E9"), nullptr);

  QorMuszMap bare;
  EXPECT_TRUE(bare.GetEvaluationText("", &text));
  EXPECT_FALSE(bare.GetEvaluationText("E1", &text));
  EXPECT_FALSE(bare.IsEidField("MEGJ_EID"));
  EXPECT_EQ(bare.Lookup("SZOTARAK"), nullptr);

  bare["SZOTARAK"];
  EXPECT_FALSE(bare.IsEidField("MEGJ_EID"));
  EXPECT_NE(bare.Lookup("SZOTARAK", "EIDK"), nullptr);
}

TEST_F(ValuesTest, SubjectiveValueIsLookedUpWithoutCreating) {
  std::string value = "x";
  EXPECT_FALSE(map.GetSubjectiveValue("FEKEK", &value));
  EXPECT_EQ(value, "");
  map["SZUBJEKTIV"]["ERTEKEK"]["S1"] = "E2";
  EXPECT_TRUE(map.GetSubjectiveValue("FEKEK", &value));
  EXPECT_EQ(value, "E2");

  // Asking for a name that is no subjective field leaves no entry that would later take over
  // the setter of a same-named data field.
  EXPECT_FALSE(map.GetSubjectiveValue("RENDSZAM", &value));
  EXPECT_EQ(map.Lookup("SZUBJEKTIV", "MEZONEVEK", "RENDSZAM"), nullptr);
  EXPECT_EQ(map.Lookup("SZUBJEKTIV", "ERTEKEK", ""), nullptr);
  ASSERT_TRUE(Set("RENDSZAM", "ABC123"));
  EXPECT_EQ(Stored("ADATOK", "ERTEKEK", "RENDSZAM"), "ABC123");
}

// ---- measuring modes

class ModeTest : public ::testing::Test {
 protected:
  static constexpr int kTypes[16] = {41, 42, 43, 45, 46, 47, 61, 62, 66, 67, 68, 69, 71, 72, 73, 74};
  void SetUp() override {
    for (int t : kTypes) {
      AddRow(map, "R" + std::to_string(t), Id(7), Id(t), t, "1", {{"C" + std::to_string(t), 3, 3, 4, {{"V" + std::to_string(t), 9, "v"}}}});
    }
    AddRow(map, "ZZ", Id(7), Id(99), 99, "1", {{"C99", 3, 3, 4, {{"V99", 9, "keep"}}}});
    gridfixture::AddDataField(map, "LAMBDA_SZONDA_MERESI_MOD_ID");
  }
  std::set<int> Shown() {
    std::set<int> shown;
    for (int t : kTypes)
      if (map["R" + std::to_string(t)]["LATHATO"]["ERTEK"] == "1") shown.insert(t);
    return shown;
  }
  bool SetMode(const std::string& mode) {
    std::string error;
    return map.SetDataByName("LAMBDA_SZONDA_MERESI_MOD_ID", mode, &error);
  }
  QorMuszMap map;
};

TEST_F(ModeTest, EachModeShowsItsQuartetAndEmptiesTheRest) {
  const struct {
    int mode;
    std::set<int> shown;
  } modes[] = {{1, {43, 47, 68, 73}}, {2, {42, 46, 67, 72}}, {3, {41, 45, 66, 71}}, {4, {61, 62, 69, 74}}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    SetUp();
    ASSERT_TRUE(SetMode(Id(m.mode)));
    EXPECT_EQ(Shown(), m.shown);
    for (int t : kTypes) {
      const std::string value = map["R" + std::to_string(t)]["CELLAMEZOK_ADATAI"]["V" + std::to_string(t)];
      EXPECT_EQ(value, m.shown.count(t) ? "v" : "") << t;
    }
    EXPECT_EQ(map["ZZ"]["CELLAMEZOK_ADATAI"]["V99"], "keep");
    EXPECT_EQ(map["ZZ"]["LATHATO"]["ERTEK"], "1");
  }
}

TEST_F(ModeTest, ChangingModeLosesTheHiddenValuesAndOtherValuesChangeNothing) {
  ASSERT_TRUE(SetMode(Id(1)));
  ASSERT_TRUE(SetMode(Id(2)));
  EXPECT_EQ(map["R43"]["CELLAMEZOK_ADATAI"]["V43"], "");
  EXPECT_EQ(map["R42"]["CELLAMEZOK_ADATAI"]["V42"], "");  // hidden by mode 1, shown empty
  EXPECT_EQ(Shown(), (std::set<int>{42, 46, 67, 72}));
  for (const char* other : {"1", "00000000000000000000005", "", " 00000000000000000000001"}) {
    EXPECT_TRUE(SetMode(other));
    EXPECT_EQ(Shown(), (std::set<int>{42, 46, 67, 72})) << other;
    EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["LAMBDA_SZONDA_MERESI_MOD_ID"], other);
  }
}

TEST_F(ModeTest, OnlyTheFirstSectionOfATypeChanges) {
  AddRow(map, "A41", Id(7), Id(41), 41, "1", {});  // sorts before "R41"
  ASSERT_TRUE(SetMode(Id(1)));
  EXPECT_EQ(map["A41"]["LATHATO"]["ERTEK"], "0");
  EXPECT_EQ(map["R41"]["LATHATO"]["ERTEK"], "1");
}

// ---- fuel columns

class FuelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two grids; the fuel columns ...3 and ...4 at positions 3 and 4.
    for (int g : {1, 2}) {
      const std::string s = std::to_string(g);
      AddRow(map, "1_" + s, Id(g), Id(40 + g), 1, "1",
             {{"A" + s, 3, 3, 4, {{"E" + s, 9, ""}}}, {"B" + s, 4, 4, 4, {{"G" + s, 9, ""}}}});
    }
    gridfixture::AddDataField(map, "HAJTOANYAG_ID");
  }
  std::string Flags() {
    return map["1_1"]["CELLA_OSZLOP_LATHATO"]["A1"] + map["1_1"]["CELLA_OSZLOP_LATHATO"]["B1"] +
           map["1_2"]["CELLA_OSZLOP_LATHATO"]["A2"] + map["1_2"]["CELLA_OSZLOP_LATHATO"]["B2"];
  }
  QorMuszMap map;
};

TEST_F(FuelTest, EachFuelShowsItsColumns) {
  const struct {
    std::string fuel;
    const char* flags;  // col 3, col 4 of both grids, starting from all shown but col 4 hidden
    int code;
  } cases[] = {
      {Id(1), "1010", 3}, {Id(2), "1010", 3}, {Id(3), "1010", 3}, {Id(8), "1010", 3},
      {Id(4), "0101", 4}, {Id(5), "0101", 4}, {Id(6), "1111", 5}, {Id(7), "1111", 5},
      {Id(9), "1010", -1}, {"", "1010", -1},  {"1", "1010", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.fuel + "]");
    map["1_1"]["CELLA_OSZLOP_LATHATO"]["B1"] = map["1_2"]["CELLA_OSZLOP_LATHATO"]["B2"] = "0";
    map["1_1"]["CELLA_OSZLOP_LATHATO"]["A1"] = map["1_2"]["CELLA_OSZLOP_LATHATO"]["A2"] = "1";
    std::string error;
    ASSERT_TRUE(map.SetDataByName("HAJTOANYAG_ID", c.fuel, &error));
    EXPECT_EQ(Flags(), c.flags);
    EXPECT_EQ(QorTanusBase::GetFuelColumnCode(c.fuel), c.code);
    EXPECT_EQ(map.IsColumnHidden(Id(1), Id(3)), c.flags[0] == '0');
    EXPECT_EQ(map.IsColumnHidden(Id(2), Id(4)), c.flags[3] == '0');
  }
}

TEST_F(FuelTest, TheOrderNumberOfTheFirstGridListingTheColumnIsUsedEverywhere) {
  map["CSOPORT_OSZLOP_SORREND"][Id(1)][Id(3)] = "4";  // grid 1 lists column 3 at position 4
  EXPECT_TRUE(map.SetColumnHidden(map, Id(3), true));
  EXPECT_EQ(Flags(), "1010");  // the cells at position 4 of both grids
  EXPECT_FALSE(map.SetColumnHidden(map, Id(9), true));
  // Already hidden: still written.
  EXPECT_TRUE(map.SetColumnHidden(map, Id(4), true));
}

TEST_F(FuelTest, ColumnVisibilityQuestions) {
  EXPECT_FALSE(map.IsColumnHidden(Id(1), Id(3)));
  map["1_1"]["CELLA_OSZLOP_LATHATO"]["A1"] = "";
  EXPECT_FALSE(map.IsColumnHidden(Id(1), Id(3)));  // anything but "0" is shown
  EXPECT_TRUE(map.IsColumnHidden(Id(1), Id(9)));   // not listed: hidden, and now listed empty
  EXPECT_NE(map.Lookup("CSOPORT_OSZLOP_SORREND", Id(1), Id(9)), nullptr);
  EXPECT_TRUE(map.IsColumnHidden(Id(5), Id(3)));
}

}  // namespace
