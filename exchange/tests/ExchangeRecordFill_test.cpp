#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "certstore/QorMuszMap.h"
#include "certstore/tests/ModelFixture.h"
#include "exchange/ExchangeRecordRules.h"
#include "exchange/QorMuszMap2Xml.h"
#include "platform/win/CodePage.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestText.h"

#ifndef EC_EXCHANGE_GOLDEN_DIR
#error EC_EXCHANGE_GOLDEN_DIR must name exchange/tests/golden
#endif

namespace {

using ectest::Id;

// The process works in a folder of its own while the object lives: the remark builder logs
// missing keys to "fvhguixml.log" in the current folder.
class InFolder {
 public:
  InFolder() : old(std::filesystem::current_path()) { std::filesystem::current_path(dir.Linux()); }
  ~InFolder() { std::filesystem::current_path(old); }
  std::string Log() const {
    std::ifstream log(dir.Linux("fvhguixml.log"), std::ios::binary);
    std::stringstream lines;
    lines << log.rdbuf();
    return lines.str();
  }

 private:
  TempDir dir;
  std::filesystem::path old;
};

// A typed value of a data map built by hand.
void Put(MuszTree& tree, const std::string& key, const std::string& value) {
  tree["ADATOK"]["ERTEKEK"][key] = value;
  tree["ELLENORIZENDO"]["MEZOTIPUSOK"][key] = "1";
}

// A data map built by hand: typed values, subjective answers and the certificate kind.
class HandMap : public QorMuszMap {
 public:
  HandMap& Set(const std::string& key, const std::string& value) {
    Put(*this, key, value);
    return *this;
  }
  HandMap& Answer(const std::string& check, int answer) {
    (*this)["SZUBJEKTIV"]["MEZONEVEK"][check] = check;
    (*this)["SZUBJEKTIV"]["ERTEKEK"][check] = Id(answer);
    return *this;
  }
  HandMap& Kind(int kind) {
    (*this)["TANUSITVANY_TIPUSA"]["AZONOSITO"]["ERTEK"] = Id(kind);
    return *this;
  }
  HandMap& Remarks() { return Set("MEGJEGYZES", "").Set("N_MEGJEGYZES_MUSZERES", "").Set("G_MEGJEGYZES_MUSZERES", ""); }
};

class Filled : public ::testing::Test {
 protected:
  // Fills the record; the fill must succeed.
  void Fill(QorMuszMap& map, int set) { ASSERT_TRUE(x->FillRecord(7, map, set)) << x->FillError(); }
  std::string F(int field) const { return x->exchangeFields[field - 1]; }
  // Every byte of the fields first..last is zero.
  bool Zero(int first, int last) const {
    for (size_t i = xmlrec::FieldOffset(first); i < xmlrec::FieldOffset(last + 1); ++i)
      if (x->exchangeRecord[i]) return false;
    return true;
  }
  bool AllZero() const { return Zero(1, xmlrec::kFieldCount); }

  InFolder folder;
  std::unique_ptr<QorMuszMap2Xml> x = std::make_unique<QorMuszMap2Xml>();
};

TEST_F(Filled, EmptyMapGivesOnlyTheKindCodeAndTheAdministrativeFlag) {
  HandMap map;
  std::memset(x->exchangeRecord, 'x', sizeof x->exchangeRecord);
  Fill(map, 1);
  EXPECT_EQ("8", F(46));
  EXPECT_EQ("0", F(51));
  EXPECT_TRUE(Zero(1, 45));
  EXPECT_TRUE(Zero(47, 50));
  EXPECT_TRUE(Zero(52, 352));
}

TEST_F(Filled, HeaderFieldsByTheirRules) {
  const struct {
    const char* key;
    const char* value;
    int field;
    const char* text;
  } cases[] = {
      {"RENDSZAM", "ABC123456789012345678901", 1, "ABC123456789012345"},
      {"GYARTASI_EV", "1998", 2, "98"},
      {"GYARTASI_EV", "98", 2, ""},
      {"ALVAZSZAM", "WVWZZZ1JZXW00000123456789", 3, "WVWZZZ1JZXW0000012345678"},
      {"HAJTOANYAG_ID", "00000000000000000000004", 6, "4"},
      {"HAJTOANYAG_ID", "0000000000000000000001", 6, ""},
      // The decimal rule: fields up to width 10 turn ',' into '.' and drop one trailing '.'.
      {"MOTOR_TELJESITMENY", "75,5", 7, "75."},
      {"MOTOR_TELJESITMENY", "75,", 7, "75"},
      {"MOTOR_TELJESITMENY", "100.", 7, "100"},
      {"KM_ALLAS", "1234567.", 18, "1234567"},
      {"KM_ALLAS", "123456,78", 18, "123456."},
      {"GYARTO_KOD", "12,5", 15, "12.5"},
      {"HENGERURTARTALOM", "1,2,3", 11, "1.2.3"},
      {"HENGERURTARTALOM", "123456", 11, "12345"},
      {"KORNYEZETVEDELMI_OSZTALY_KOD", "7.", 14, "7"},
      {"KORNYEZETVEDELMI_OSZTALY_KOD", "12.", 14, "12"},
      {"MUSZER_CRC", "1,5", 37, "1,5"},
      {"ELSO_FORG_HELYEZES", "2003.05.17.", 13, "030501"},
      {"ELSO_FORG_HELYEZES", "2003.", 13, "0301"},
      {"HASZNALAT_MODJA_ID", "00000000000000000000001", 19, "1"},
      {"HASZNALAT_MODJA_ID", "00000000000000000000002", 19, "0"},
      {"HASZNALAT_MODJA_ID", "", 19, "0"},
      {"MUSZER_JOVAHAGYASI_SZAM", "1234", 36, "123"},
      {"MUSZER_JOVAHAGYASI_SZAM", "123", 36, ""},
      {"MUSZER_HITELESITES_ERVENYES", "2009.11.30.", 38, "091130"},
      {"MUSZER_HITELESITES_ERVENYES", "2009.11.", 38, "0911"},
      {"SORSZAM", "2007/000123", 40, "000123"},
      {"SORSZAM", "2007/0001234", 40, "000123"},
      {"SORSZAM", "12345", 40, ""},
      {"VIZSGALATI_NAPLOSZAM", "ABCDEFGHIJKLMNOPQRST", 41, "ABCDEFGHIJKLMN"},
      {"VIZSGALATI_NAPLOSZAM", "ABCDEFGHIJKLMNOPQRST", 52, "ABCDEFGHIJKLMNOPQR"},
      {"DATUM", "2007.01.02. 10:20:30", 42, "070102"},
      {"DATUM", "2007.1.2.", 42, "071."},
      {"DATUM", "", 42, ""},
      {"FELULVIZSG_KEZDET", "2007.01.02. 10:20:30", 43, "102030"},
      {"MERES_KEZDET", "2007.01.02. 9:05:00", 44, "90500"},
      {"FELULVIZSG_VEGE", "2007.01.02. 11:00:01", 45, "110001"},
      {"PLAKETT_SZIN_ID", "00000000000000000000001", 49, "Z"},
      {"PLAKETT_SZIN_ID", "00000000000000000000002", 49, "S"},
      {"PLAKETT_SZIN_ID", "00000000000000000000003", 49, ""},
      {"ERVENYESSEG_IDO", "2009.05.31.", 50, "090531"},
      {"ZUZ_CIM_HAZSZAM", "3.", 27, "3"},
  };
  for (const auto& c : cases) {
    HandMap map;
    map.Set(c.key, c.value);
    Fill(map, 1);
    EXPECT_EQ(c.text, F(c.field)) << c.key << " = " << c.value;
    // Only this field and the two kind fields are written (41 and 52 share a key, 6 and 53).
    for (int f = 1; f <= 56; ++f)
      if (f != c.field && f != 46 && f != 51 && c.field != 41 && c.field != 52 && f != 53) {
        EXPECT_EQ("", F(f)) << c.key << " field " << f;
      }
  }
}

TEST_F(Filled, EngineCodeAndNameSplit) {
  const struct {
    const char* code;  // null: no key
    const char* number;
    const char* text;
  } engines[] = {{"K1", "ABC123", "K1"}, {"", "ABC123", "ABC123"}, {nullptr, "ABC123", "ABC123"}, {nullptr, nullptr, ""}};
  for (const auto& e : engines) {
    HandMap map;
    if (e.code) map.Set("MOTORKOD", e.code);
    if (e.number) map.Set("MOTORSZAM", e.number);
    Fill(map, 0);
    EXPECT_EQ(e.text, F(4));
  }
  const struct {
    const char* name;
    const char* first;
    const char* second;
  } names[] = {{"AAA  BBB CCC", "AAA", "BBB"},
               {"Kovács", "Kovács", ""},
               {"  Nagy   Péter", "Nagy", "Péter"},
               {"Abcdefghijklmnopqrstu X", "Abcdefghijklmnopqr", "X"}};
  for (const auto& n : names) {
    HandMap map;
    map.Set("TANUSITVANYADO_NEV", n.name);
    Fill(map, 0);
    EXPECT_EQ(n.first, F(29)) << n.name;
    EXPECT_EQ(n.second, F(30)) << n.name;
  }
}

TEST_F(Filled, FuelLetterBySet) {
  // Fuel id, then the letter of sets 0, 1 and 2.
  const struct {
    int fuel;
    const char* letters[3];
  } cases[] = {
      {1, {"B", "B", "B"}}, {2, {"D", "D", "D"}}, {3, {"B", "B", "B"}}, {4, {"P", "P", "P"}}, {5, {"F", "F", "F"}},
      {6, {"D", "D", "F"}}, {7, {"B", "B", "P"}}, {8, {"B", "B", "B"}}, {9, {"", "", ""}},
  };
  for (const auto& c : cases)
    for (int set = 0; set <= 2; ++set) {
      HandMap map;
      map.Set("HAJTOANYAG_ID", Id(c.fuel));
      Fill(map, set);
      EXPECT_EQ(c.letters[set], F(53)) << c.fuel << " set " << set;
      EXPECT_EQ(std::to_string(c.fuel), F(6));
    }
  HandMap shortId;
  shortId.Set("HAJTOANYAG_ID", "6");
  EXPECT_FALSE(x->FillRecord(1, shortId, 2));
}

// Values too short for the characters their field takes fail the fill with a clear text,
// and leave no half-written record.
TEST_F(Filled, ShortValuesFailTheFillAndClearTheRecord) {
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"GYARTASI_EV", "8"},
      {"HAJTOANYAG_ID", "000000000000000000001"},
      {"ELSO_FORG_HELYEZES", "2001"},
      {"MUSZER_HITELESITES_ERVENYES", "2009.11"},
      {"DATUM", "2007.01"},
      {"ERVENYESSEG_IDO", "2009"},
      {"FELULVIZSG_KEZDET", "2007.01.02."},
      {"MERES_KEZDET", "2007.01.02. 10:20"},
  };
  for (const auto& c : cases) {
    HandMap map;
    map.Kind(2).Set("RENDSZAM", "ABC123").Set(c.key, c.value).Set("GY_MOTORHOMERSEKLET", "80");
    EXPECT_FALSE(x->FillRecord(1, map, 1)) << c.key;
    EXPECT_NE(std::string::npos, x->FillError().find(c.key)) << x->FillError();
    EXPECT_TRUE(AllZero()) << c.key;
    // The next fill of a sound map works again.
    HandMap sound;
    sound.Set("RENDSZAM", "ABC123");
    Fill(sound, 1);
    EXPECT_EQ("ABC123", F(1));
    EXPECT_TRUE(x->FillError().empty());
  }
}

TEST_F(Filled, KindCodeAdministrativeFlagAndBlocksFromTheMapKind) {
  // Map kind (0: none), field 46, field 51, the blocks written as bits 1-5.
  const struct {
    int kind;
    const char* code;
    const char* admin;
    int blocks;
  } cases[] = {
      {0, "8", "0", 0},           {1, "1", "0", 1 << 1},  {2, "2", "0", 1 << 2},  {3, "3", "0", 1 << 3},
      {4, "4", "0", 1 << 4},      {5, "6", "0", 1 << 5},  {6, "8", "1", 0},       {7, "8", "1", 0},
      {8, "8", "1", 0},           {9, "8", "1", 0},       {10, "8", "1", 0},      {11, "8", "1", 0},
      {12, "8", "0", 0},          {13, "1", "1", 1 << 1}, {14, "8", "1", 0},      {15, "8", "1", 0},
      {16, "8", "1", 0},          {17, "8", "0", 0},
  };
  const int verdicts[] = {0, 91, 139, 190, 247, 326};
  for (const auto& c : cases) {
    HandMap map;
    if (c.kind) map.Kind(c.kind);
    Fill(map, 1);
    EXPECT_EQ(c.code, F(46)) << c.kind;
    EXPECT_EQ(c.admin, F(51)) << c.kind;
    for (int block = 1; block <= 5; ++block)
      EXPECT_EQ((c.blocks >> block) & 1 ? "1" : "", F(verdicts[block])) << c.kind << " block " << block;
  }
}

TEST_F(Filled, AFillClearsEverythingOfThePreviousFill) {
  HandMap full;
  full.Kind(4).Remarks().Set("RENDSZAM", "ABC123").Set("N_MOTORHOMERSEKLET", "80").Set("DIAG_PORT_BEEPITESI_HELY", "bal");
  full.Set("N_HIBATAROLO_DB", "1").Set("N_HIBATAROLO_HIBAK", "P0301\tx");
  Fill(full, 1);
  ASSERT_EQ("80", F(252));
  ASSERT_EQ("0301", F(285));
  HandMap other;
  other.Kind(7);
  Fill(other, 2);
  EXPECT_EQ("8", F(46));
  EXPECT_EQ("1", F(51));
  std::string record(x->exchangeRecord, sizeof x->exchangeRecord);
  record[xmlrec::FieldOffset(46)] = record[xmlrec::FieldOffset(51)] = 0;
  EXPECT_EQ(std::string(xmlrec::kRecordSize, '\0'), record);
  // The measurement id is not read: the same map gives the same bytes.
  Fill(full, 1);
  const std::string first(x->exchangeRecord, sizeof x->exchangeRecord);
  ASSERT_TRUE(x->FillRecord(99999, full, 1));
  EXPECT_EQ(first, std::string(x->exchangeRecord, sizeof x->exchangeRecord));
}

// ---- the measurement blocks

TEST_F(Filled, LimitPairPrecedence) {
  const struct {
    const char* gy;  // null: no key
    const char* f;
    const char* text;
  } cases[] = {{"80", "90", "80"}, {nullptr, "90", "90"}, {"", "90", ""}, {nullptr, nullptr, ""}};
  for (const auto& c : cases) {
    HandMap map;
    map.Kind(5);
    if (c.gy) map.Set("GY_MOTORHOMERSEKLET", c.gy);
    if (c.f) map.Set("F_MOTORHOMERSEKLET", c.f);
    Fill(map, 1);
    EXPECT_EQ(c.text, F(299));
  }
  // A present but empty factory limit counts as 0 in the midpoint.
  HandMap map;
  map.Kind(1).Set("GY_ZARASSZOG_MIN", "").Set("F_ZARASSZOG_MIN", "40").Set("F_ZARASSZOG_MAX", "50");
  Fill(map, 1);
  EXPECT_EQ("", F(61));
  EXPECT_EQ("25", F(63));
}

TEST_F(Filled, MeasuredPairBySet) {
  const struct {
    bool n, g;
    int set;
    const char* text;
  } cases[] = {{true, true, 1, "650"}, {true, true, 2, "700"}, {true, true, 0, ""}, {true, false, 2, ""}, {false, true, 1, ""}};
  for (const auto& c : cases) {
    HandMap map;
    map.Kind(3);
    if (c.n) map.Set("N_EMELT_URESJARATI_FORDULATSZAM", "650");
    if (c.g) map.Set("G_EMELT_URESJARATI_FORDULATSZAM", "700");
    Fill(map, c.set);
    EXPECT_EQ(c.text, F(193)) << c.n << c.g << c.set;
  }
}

TEST_F(Filled, Midpoints) {
  HandMap map;
  map.Kind(1).Set("F_ZARASSZOG_MIN", "30,5").Set("F_ZARASSZOG_MAX", "45,5");
  map.Set("F_ALAPJARATI_CO_MIN", "0.5").Set("F_ALAPJARATI_CO_MAX", "1,0").Set("F_ALAPJARATI_CH_MAX", "300");
  map.Set("F_EMELT_URESJARATI_CO_MAX", "2");
  Fill(map, 1);
  EXPECT_EQ("30", F(61));
  EXPECT_EQ("45", F(62));
  EXPECT_EQ("37", F(63));  // whole readings 30 and 45
  EXPECT_EQ("1.0", F(67));
  EXPECT_EQ("0.75", F(68));
  EXPECT_EQ("150", F(71));  // (0.75 + 300) / 2, truncated
  EXPECT_EQ("1", F(76));
  // Block 2 reads the dwell angle as decimals.
  map.Kind(2);
  Fill(map, 1);
  EXPECT_EQ("38", F(111));
  EXPECT_EQ("0.75", F(116));
  EXPECT_EQ("150", F(119));
  // No limits at all: every midpoint is "0".
  HandMap none;
  none.Kind(13);
  Fill(none, 1);
  for (int f : {63, 68, 71, 76}) EXPECT_EQ("0", F(f)) << f;
  none.Kind(3);
  Fill(none, 1);
  EXPECT_EQ("0", F(165));
  EXPECT_EQ("0", F(170));
  // Free-text limits far beyond 32 bits are clamped, not converted.
  HandMap huge;
  huge.Kind(2).Set("F_ZARASSZOG_MIN", "9e99").Set("F_ZARASSZOG_MAX", "9e99");
  Fill(huge, 1);
  EXPECT_EQ("21", F(111));
}

TEST_F(Filled, ModeCode) {
  const struct {
    const char* value;
    const char* text;
  } cases[] = {{"1", "1"}, {"2", "0"}, {"01", "0"}, {"", ""}, {nullptr, ""}};
  for (const auto& c : cases) {
    HandMap map;
    map.Kind(1);
    if (c.value) map.Set("ALAPELOGYUJTAS_MERESI_MOD_KOD", c.value);
    Fill(map, 1);
    EXPECT_EQ(c.text, F(60)) << (c.value ? c.value : "none");
  }
}

// Every check row of every block: answered …3 alone, the field reads "0" and exactly the
// verdict of its group reads "0"; answered …1 "1" and both verdicts "1"; …2 leaves it empty.
TEST_F(Filled, SubjectiveChecksAndVerdictsRowByRow) {
  const int verdictA[] = {0, 91, 139, 190, 247, 326};
  int checks = 0;
  for (int block = 1; block <= 5; ++block)
    for (const auto& row : xmlrec::BlockRules(block)) {
      if (row.rule != xmlrec::Rule::Check) continue;
      ++checks;
      for (int answer : {3, 1, 2}) {
        HandMap map;
        map.Kind(block).Answer(row.key, answer);
        Fill(map, 0);
        const bool failed = answer == 3;
        EXPECT_EQ(failed ? "0" : answer == 1 ? "1" : "", F(row.field)) << row.key << " " << answer;
        EXPECT_EQ(failed && row.group == 'A' ? "0" : "1", F(verdictA[block])) << block << " " << row.key;
        EXPECT_EQ(failed && row.group == 'B' ? "0" : "1", F(verdictA[block] + 1)) << block << " " << row.key;
      }
    }
  EXPECT_EQ(10 + 12 + 14 + 16 + 11, checks);
}

TEST_F(Filled, EachBlockStartsWithItsOwnVerdicts) {
  HandMap map;
  map.Kind(13).Answer("SZUB_OLAJSZIVARGAS", 3).Answer("SZUB_HUTOVIZ", 1);
  map.Set("HAJTOANYAG_ID", Id(1));
  Fill(map, 1);
  EXPECT_EQ("1", F(91));
  EXPECT_EQ("0", F(92));
  HandMap both;
  both.Kind(4).Answer("SZUB_EGYEB", 3);
  Fill(both, 1);
  EXPECT_EQ("0", F(248));  // group B in block 4
}

TEST_F(Filled, StatusMarks) {
  // Set, value of the status key (null: missing), fields 249, 250, 295.
  const struct {
    int set;
    const char* value;
    const char* f249;
    const char* f250;
  } cases[] = {
      {1, "00000000000000000000003", "0", "0"}, {1, "00000000000000000000001", "1", "1"},
      {1, "00000000000000000000002", "1", "1"}, {1, "", "1", ""},
      {1, nullptr, "1", ""},                     {0, "00000000000000000000003", "1", ""},
      {2, "00000000000000000000003", "0", "0"},
  };
  for (const auto& c : cases) {
    HandMap map;
    map.Kind(4);
    const std::string prefix = c.set == 2 ? "G_" : "N_";
    if (c.value)
      for (const char* key : {"KOMMUNIKACIO_RENDBEN_ID", "MOTORHOMERSEKLET_RENDBEN_ID", "MOTORFORDULATSZAM_RENDBEN_ID",
                              "MIL_LAMPA_STAT_ID", "MIL_LAMPA_SZEMRE_ID"})
        map.Set(prefix + key, c.value);
    Fill(map, c.set);
    EXPECT_EQ(c.f249, F(249)) << c.set << (c.value ? c.value : "none");
    EXPECT_EQ(c.f250, F(250)) << c.set << (c.value ? c.value : "none");
    for (int f : {251, 295, 296}) EXPECT_EQ(c.f249, F(f)) << f;
  }
}

TEST_F(Filled, FaultCodes) {
  const std::string twelve = [] {
    std::string list;
    for (int i = 1; i <= 12; ++i) list += "P" + std::to_string(1000 + i) + "\tleírás\r\n";
    return list;
  }();
  const struct {
    const char* count;
    std::string list;
    std::vector<std::string> codes;  // fields 285-294
  } cases[] = {
      {"2", "P0301\tx\r\nP0420\ty\r\n", {"0301", "0420"}},
      {"1", "P0301\tx\r\nP0420\ty", {"0301"}},
      {"0", "P0301\tx", {}},
      {"-3", "P0301\tx", {}},
      {"a", "P0301\tx", {}},
      {"2", "", {}},
      {"12", twelve, {"1001", "1002", "1003", "1004", "1005", "1006", "1007", "1008", "1009", "1010"}},
      // A line without a tab runs on to the next line's tab.
      {"2", "X1234\r\nY5678\tb\r\nZ9\tc", {"1234", "5678"}},
      {"1", "X\ty", {""}},
      {"1", "A0,4.\ty", {"0.4"}},
  };
  for (const auto& c : cases) {
    HandMap map;
    map.Kind(4).Set("N_HIBATAROLO_DB", c.count).Set("N_HIBATAROLO_HIBAK", c.list);
    Fill(map, 1);
    EXPECT_EQ(std::string(c.count).substr(0, 2), F(284));
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(i < static_cast<int>(c.codes.size()) ? c.codes[i] : "", F(285 + i)) << c.count << " code " << i + 1;
    EXPECT_EQ("1", F(295));
  }
  // Set 0 reads no fault list.
  HandMap s0;
  s0.Kind(4).Set("N_HIBATAROLO_DB", "3").Set("N_HIBATAROLO_HIBAK", "P1\tx");
  Fill(s0, 0);
  EXPECT_TRUE(Zero(284, 294));
  // A count beyond the list, or an entry that starts with a tab, fails the fill.
  for (const auto& [count, list] : {std::pair{"3", "P0301\tx\r\nP0420\ty\r\n"}, {"123", "P0301\tx"}, {"1", "\tx"}}) {
    HandMap map;
    map.Kind(4).Set("G_HIBATAROLO_DB", count).Set("G_HIBATAROLO_HIBAK", list);
    EXPECT_FALSE(x->FillRecord(1, map, 2)) << count;
    EXPECT_NE(std::string::npos, x->FillError().find("G_HIBATAROLO_HIBAK")) << x->FillError();
    EXPECT_TRUE(AllZero());
  }
}

TEST_F(Filled, Field261IsThePortLocationUntilTheRemarkReplacesIt) {
  HandMap port;
  port.Kind(4).Set("DIAG_PORT_BEEPITESI_HELY", "Kormány alatt, balra").Set("MEGJEGYZES", "m");
  Fill(port, 1);  // no N_ remark: no remark text
  EXPECT_EQ("Kormány alatt, balra", F(261));
  port.Remarks();
  Fill(port, 0);  // an empty remark replaces the location entirely
  EXPECT_TRUE(Zero(261, 261));
  port.Set("DIAG_PORT_BEEPITESI_HELY", std::string(1200, 'd'));
  port.Set("MEGJEGYZES", "");
  (*port.find("ADATOK")).second["ERTEKEK"].erase("MEGJEGYZES");
  Fill(port, 0);
  EXPECT_EQ(std::string(1000, 'd'), F(261));
}

TEST_F(Filled, RemarkJoinAndCut) {
  const struct {
    int set;
    const char* text;
  } cases[] = {{0, "Általános"}, {1, "Általános\r\nN mérés"}, {2, "Általános\r\nG mérés"}, {3, ""}};
  for (const auto& c : cases) {
    HandMap map;
    map.Kind(5).Set("MEGJEGYZES", "Általános").Set("N_MEGJEGYZES_MUSZERES", "N mérés").Set("G_MEGJEGYZES_MUSZERES", "G mérés");
    Fill(map, c.set);
    EXPECT_EQ(c.text, F(350)) << c.set;
  }
  HandMap longer;
  longer.Kind(2).Remarks().Set("MEGJEGYZES", std::string(600, 'a')).Set("N_MEGJEGYZES_MUSZERES", std::string(600, 'b'));
  Fill(longer, 1);
  EXPECT_EQ(std::string(600, 'a') + "\r\n" + std::string(398, 'b'), F(154));
}

TEST(ExchangeRemarks, AMissingKeyIsLoggedAndGivesFalse) {
  InFolder folder;
  QorMuszMap2Xml x;
  HandMap map;
  map.Set("MEGJEGYZES", "a").Set("G_MEGJEGYZES_MUSZERES", "g");
  std::string text = "régi";
  EXPECT_FALSE(x.BuildRemarks(map, text, 2));
  EXPECT_EQ("", text);
  map.Set("N_MEGJEGYZES_MUSZERES", "");
  EXPECT_TRUE(x.BuildRemarks(map, text, 1));
  EXPECT_EQ("a\r\n", text);
  EXPECT_EQ(std::string("N_MEGJEGYZES_MUSZERES mező nincs a műszermap-ban.\r\n"), folder.Log());
}

// ---- the rule tables against the field list

std::string Describe(const xmlrec::FieldRule& row) {
  using xmlrec::Rule;
  const std::string key = row.key ? row.key : "";
  switch (row.rule) {
    case Rule::Plain: return "plain " + key;
    case Rule::Limit: return "limit GY_" + key;
    case Rule::Measured: return "measured " + key;
    case Rule::ModeCode: return "mode " + key;
    case Rule::Check: return "check " + key + " " + (row.group ? std::string(1, row.group) : "-");
    case Rule::VerdictA: return "verdict A";
    case Rule::VerdictB: return "verdict B";
    case Rule::Status: return "status " + key;
    case Rule::StatusEmptyKept: return "status-kept " + key;
    case Rule::Remark: return "remark";
    case Rule::Midpoint:
      return "midpoint " + std::to_string(row.a) + " " + std::to_string(row.b) +
             (row.reading == xmlrec::Reading::WholeTruncated ? " whole truncated"
              : row.reading == xmlrec::Reading::DecimalTruncated ? " decimal truncated"
                                                                  : " decimal");
    default: return "?";
  }
}

TEST(ExchangeRecordTable, BlockRowsMatchTheFieldList) {
  std::map<int, std::string> lines;
  for (int block = 1; block <= 5; ++block)
    for (const auto& row : xmlrec::BlockRules(block)) {
      if (row.rule == xmlrec::Rule::FaultCodes) {
        for (int i = 1; i <= 10; ++i) lines[row.field + i - 1] = "faults " + std::to_string(i);
        continue;
      }
      std::string& line = lines[row.field];
      line += (line.empty() ? "" : "; ") + Describe(row);
    }
  std::ostringstream dump;
  for (const auto& [field, text] : lines) dump << field << " " << xmlrec::kFieldWidths[field - 1] << " " << text << "\n";
  std::ifstream file(std::string(EC_EXCHANGE_GOLDEN_DIR) + "/block_rules.txt");
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(expected.str(), dump.str());
}

}  // namespace

// ---- on the seeded station: the kind of the vehicle's fuel and class, the golden record

namespace {

class SeededFill : public modelfixture::SeededModel {
 protected:
  void SetUp() override {
    SeededModel::SetUp();
    // Fuel @91 with classes @91-@95 gives kinds 1-5; @96 only a sheet replacement; @97 a
    // kind the kind table lacks; @98 a replacement before an A4.
    Seed(
        "database ECKMUSZER\ntable TAN_FAJTA_FELTETEL HA_ID KVO_ID TAF_ID\n"
        "@91 | @91 | @1\n@91 | @92 | @2\n@91 | @93 | @3\n@91 | @94 | @4\n@91 | @95 | @5\n"
        "@91 | @96 | @6\n@91 | @97 | @77\n@91 | @98 | @6\n@91 | @98 | @4\n");
  }
  std::string F(int field) const { return x->exchangeFields[field - 1]; }

  InFolder folder;
  std::unique_ptr<QorMuszMap2Xml> x = std::make_unique<QorMuszMap2Xml>();
};

TEST_F(SeededFill, KindCodeAdministrativeFlagAndBlocksFromBothKinds) {
  // Map kind and environmental class (0: none), field 46, field 51, blocks as bits 1-5.
  const struct {
    int kind, envClass;
    const char* code;
    const char* admin;
    int blocks;
  } cases[] = {
      {2, 92, "2", "0", 1 << 2},
      {5, 0, "6", "0", 1 << 5},
      {7, 93, "3", "1", 1 << 3},
      {13, 93, "1", "1", 1 << 1 | 1 << 3},
      {13, 0, "1", "1", 1 << 1},
      {1, 92, "1", "0", 1 << 1 | 1 << 2},
      {4, 91, "1", "0", 1 << 1 | 1 << 4},
      {7, 0, "8", "1", 0},
      {12, 0, "8", "0", 0},
      {0, 94, "4", "0", 1 << 4},
      {0, 0, "8", "0", 0},
      {6, 92, "2", "1", 1 << 2},
      {3, 95, "3", "0", 1 << 3 | 1 << 5},
      {0, 96, "8", "0", 0},  // no kind of letter N
      {0, 97, "8", "0", 0},  // the lookup fails: its rows are not used
      {0, 98, "4", "0", 1 << 4},
  };
  const int verdicts[] = {0, 91, 139, 190, 247, 326};
  for (const auto& c : cases) {
    map.clear();
    if (c.kind) map["TANUSITVANY_TIPUSA"]["AZONOSITO"]["ERTEK"] = Id(c.kind);
    Put(map, "HAJTOANYAG_ID", Id(91));
    if (c.envClass) Put(map, "KORNYEZETVEDELMI_OSZTALY_ID", Id(c.envClass));
    ASSERT_TRUE(x->FillRecord(1, map, 1)) << x->FillError();
    EXPECT_EQ(c.code, F(46)) << c.kind << "/" << c.envClass;
    EXPECT_EQ(c.admin, F(51)) << c.kind << "/" << c.envClass;
    for (int block = 1; block <= 5; ++block)
      EXPECT_EQ((c.blocks >> block) & 1 ? "1" : "", F(verdicts[block])) << c.kind << "/" << c.envClass << " block " << block;
  }
}

// The seed's petrol certificate, filled for its N measurement: every field against the value
// the record's rules give for it.
TEST_F(SeededFill, PetrolCertificateRecordFieldByField) {
  ASSERT_EQ(0, Load(modelfixture::kPetrolKind)) << error;
  const char* const values[][2] = {
      {"RENDSZAM", "ABC-123"},
      {"GYARTASI_EV", "2004"},
      {"ALVAZSZAM", "WVWZZZ1JZ4W000123"},
      {"MOTORKOD", "AKL"},
      {"GYARTMANY", "VOLKSWAGEN"},
      {"TIPUS", "GOLF"},
      {"HAJTOANYAG_ID", "00000000000000000000001"},
      {"KORNYEZETVEDELMI_OSZTALY_ID", "00000000000000000000006"},
      {"HASZNALAT_MODJA_ID", "00000000000000000000001"},
      {"KM_ALLAS", "123456,7"},
      {"ELSO_FORG_HELYEZES", "2004.03.15."},
      {"MERES_KEZDET", "2026.06.15. 10:05:30"},
      {"ERVENYESSEG_IDO", "2028.06.30."},
      {"VIZSGALATI_NAPLOSZAM", "B130001231-0001/26"},
      {"MEGJEGYZES", "Rendben"},
      {"ADATBAZIS", "GYARI,2026."},
      {"GY_ALAPJARATI_CO_MIN", "0,3"},
      {"GY_ALAPJARATI_CO_MAX", "0,5"},
      {"F_ALAPJARATI_FORDULATSZAM_MIN", "800"},
      {"F_MOTORHOMERSEKLET", "60"},
      {"F_LAMBDA_LEGVISZONY_MIN", "0,97"},
      {"N_MOTORHOMERSEKLET", "85"},
      {"N_ALAPJARATI_FORDULATSZAM", "850"},
      {"N_ALAPJARATI_CO", "0,41"},
      {"N_LAMBDA_LEGVISZONY", "1,002"},
      {"G_ALAPJARATI_CO", "0,2"},
      {"SZUB_KIPUFOGO_TOMITETTSEG", "00000000000000000000001"},
      {"SZUB_KATALIZATOR_SERTETLEN", "00000000000000000000003"},
  };
  for (const auto& [key, value] : values) ASSERT_TRUE(map.SetDataByName(key, value, &error)) << key << ": " << error;
  ASSERT_EQ(0, map.SetInstrument(map, modelfixture::kSerial, &error)) << error;
  ASSERT_TRUE(x->FillRecord(1, map, 1)) << x->FillError();
  // The model has no N_ remark: block 2 goes without one, and the log says why.
  EXPECT_EQ(std::string("N_MEGJEGYZES_MUSZERES mező nincs a műszermap-ban.\r\n"), folder.Log());
  // Every field the fill writes, as the record's rules make it from the values above, the
  // station's seed (its site, its code, its instrument) and the petrol model's keys.
  const std::map<int, std::string> expected = {
      {1, "ABC-123"},
      {2, "04"},                   // characters 3 and 4 of the production year
      {3, "WVWZZZ1JZ4W000123"},
      {4, "AKL"},                  // the engine code, there being one
      {6, "1"},                    // the last digit of the fuel id
      {8, "VOLKSWAGEN"},
      {9, "GOLF"},
      {13, "040301"},              // year and month of the first registration, then "01"
      {18, "123456."},             // "123456,7": the point, then cut to the width's 7 characters
      {19, "1"},                   // usage id 1
      {23, "Minta Kft. budaörs"},  // the site's name cut to 18 characters
      {24, "2040"},
      {25, "Budaörs"},
      {26, "Ipari park utca"},
      {27, "3"},                   // "3.": a point at the end goes
      {28, "PE1231"},              // county PE, station 123, site 1
      {33, "Minta Műszer Kft."},
      {35, "EGA-600"},
      {36, "J-1"},                 // the first 3 characters of the approval number
      {37, "5A3C"},
      {38, "301231"},              // certified until 2030.12.31.
      {39, "11110101"},
      {41, "B130001231-000"},      // the log number cut to 14 characters
      {44, "100530"},              // the measurement's start as hhmmss
      {46, "2"},                   // an A2 certificate
      {50, "280630"},              // valid until 2028.06.30.
      {51, "0"},                   // not an administrative kind
      {52, "B130001231-0001/26"},
      {53, "B"},                   // petrol
      {105, "60"},                 // no factory key for the temperature: the F_ limit
      {111, "0"},                  // no dwell-angle limits: their midpoint is 0
      {114, "0.3"},                // the factory limits, with points
      {115, "0.5"},
      {116, "0.4"},                // their midpoint
      {119, "0"},                  // no CH limit
      {124, "0"},                  // no raised-idle CO limits
      {125, "0.97"},               // no factory key for lambda: the F_ limit
      {126, "GYARI,2026."},        // 13 wide: copied as it stands
      {127, "1"},                  // exhaust tightness: answer 1
      {137, "0"},                  // catalytic converter: answer 3, which clears flag A
      {139, "0"},                  // flag A
      {140, "1"},                  // flag B
      {141, "85"},                 // the normal-fuel measurement
      {144, "850"},
      {145, "0.41"},
      {152, "1.00"},               // "1,002" cut to the width's 4 characters
  };
  // Field 112 stays empty: the model holds the factory key of the idle-speed limit, empty, so
  // its F_ value of 800 is not read.
  for (int f = 1; f <= xmlrec::kFieldCount; ++f) {
    const auto it = expected.find(f);
    EXPECT_EQ(it == expected.end() ? std::string() : it->second, F(f)) << "field " << f;
  }
}

}  // namespace
