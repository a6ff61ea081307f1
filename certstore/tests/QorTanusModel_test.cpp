// The measurement model loader on the seeded kinds: the petrol kind's tree, the diesel kind's
// group numbers and series, a certificate typed end to end, and every failure exit.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "GridFixture.h"
#include "ModelFixture.h"
#include "certstore/QorMuszMap.h"
#include "platform/win/CodePage.h"
#include "schema/ECKMUSZER.h"
#include "schema/ecknaplo.h"

namespace {

using modelfixture::kDieselGroup;
using modelfixture::kDieselKind;
using modelfixture::kFirstRegKind;
using modelfixture::kPetrolGroup;
using modelfixture::kPetrolKind;
using modelfixture::SeededModel;

using gridfixture::Id;

// The tree's text as a person reads it: UTF-8, lines ended by LF.
std::string Readable(const MuszTree& tree) {
  // The text form is in code page 1250, so it is converted before anything else; the result is
  // compared byte for byte with a UTF-8 golden file.
  std::string text = Cp1250ToUtf8(QorTanusBase::TreeToText(tree));
  std::string out;
  // Carriage returns are dropped wherever they stand, so "a\r\nb" becomes "a\nb" and a lone one
  // disappears too.
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The tree as its text form keeps it: subsections and sections without entries dropped.
MuszTree WithoutEmptyLevels(const MuszTree& tree) {
  // Levels come into being only through the assignment below, so a section whose subsections are
  // all empty is never created. An entry with an empty value still counts as an entry and is kept.
  MuszTree kept;
  for (const auto& [section, subsections] : tree)
    for (const auto& [subsection, entries] : subsections)
      if (!entries.empty()) kept[section][subsection] = entries;
  return kept;
}

// Reads in binary so that no line end is translated. A file that cannot be opened gives an empty
// string, not an exception, and shows up as a failed comparison in the test.
std::string Golden(const std::string& name) {
  std::ifstream in(std::string(EC_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- entry points of the client refused for one record type

// Which entry points refuse: finds of one record, or whole-table reads of it.
enum class Entry { kNone, kFind, kReadAll };

// The replacements below are plain functions in a table and can carry no state of their own, so
// what to refuse is kept here at namespace level. There is room for one refusal at a time.
Entry refusedEntry = Entry::kNone;
int refusedDb = 0, refusedType = 0, refusal = 0;
// The real entry points, with their signatures taken from the table itself. They are set by the
// constructor of Refuse, and the replacements must not be called before that.
decltype(Fnc.pfFindRec) realFind = nullptr;
decltype(Fnc.pfFindRecByKey) realFindByKey = nullptr;
decltype(Fnc.pfGetAllRec) realAll = nullptr;

// Only a find of the chosen record type in the chosen database is refused. Other calls go through
// with their arguments unchanged, so a load runs normally up to the first find of that type.
int RefusingFind(QdbHandle h, int db, int recType, int size, void** buf) {
  if (refusedEntry == Entry::kFind && db == refusedDb && recType == refusedType) return refusal;
  return realFind(h, db, recType, size, buf);
}
// The key's definition and the find in one call: the key is defined, the find refused.
int RefusingFindByKey(QdbHandle h, int db, int recType, int keyField, int size, void** buf, int* defined) {
  // The three conditions are the negation of the one in RefusingFind: a single mismatch sends the
  // call to the real function.
  if (refusedEntry != Entry::kFind || db != refusedDb || recType != refusedType)
    return realFindByKey(h, db, recType, keyField, size, buf, defined);
  *defined = 0;
  // A failing key definition returns its own status while *defined is still 0. A refused find
  // returns with *defined at 1, so the caller can tell which of the two steps failed.
  if (int st = Fnc.pfDefineKey(h, db, recType, keyField)) return st;
  *defined = 1;
  return refusal;
}
// Answers to kReadAll alone, so finds of the same record type keep working while its whole-table
// read is refused.
int RefusingAll(QdbHandle h, int db, int recType, int* len, void** list) {
  if (refusedEntry == Entry::kReadAll && db == refusedDb && recType == refusedType) return refusal;
  return realAll(h, db, recType, len, list);
}

// While it lives, the entry point answers status for one record type.
class Refuse {
 public:
  // The originals are saved before the table is overwritten. Two objects must not live at once:
  // the second would save the replacements as the originals, and these would then call themselves
  // without end.
  Refuse(Entry entry, int db, int recType, int status) {
    refusedEntry = entry;
    refusedDb = db;
    refusedType = recType;
    refusal = status;
    realFind = Fnc.pfFindRec;
    realFindByKey = Fnc.pfFindRecByKey;
    realAll = Fnc.pfGetAllRec;
    Fnc.pfFindRec = RefusingFind;
    Fnc.pfFindRecByKey = RefusingFindByKey;
    Fnc.pfGetAllRec = RefusingAll;
  }
  // Puts the table back however the scope is left, by an exception as well. Later tests use the
  // same global table and would otherwise go on running through the replacements.
  ~Refuse() {
    refusedEntry = Entry::kNone;
    Fnc.pfFindRec = realFind;
    Fnc.pfFindRecByKey = realFindByKey;
    Fnc.pfGetAllRec = realAll;
  }
  // A copy would restore the table when it is destroyed, while the first object is still meant to
  // refuse.
  Refuse(const Refuse&) = delete;
  Refuse& operator=(const Refuse&) = delete;
};

class ModelTest : public SeededModel {
 public:
  // Tells an absent key from one present with an empty value: the first reads "<missing>", the
  // second "". The tables of expected values below rely on this. The text is static because the
  // function returns a reference.
  const std::string& At(const std::string& section, const std::string& subsection, const std::string& key) {
    const std::string* value = map.Lookup(section, subsection, key);
    static const std::string missing = "<missing>";
    return value ? *value : missing;
  }
  // A kind of its own (TAF_NEV "K<n>") declaring only the named data given.
  void AddKind(int n, const std::vector<std::string>& names) {
    // Builds seed text for one kind row and its named data. For n = 50 the kind row is "@50 | K50
    // | N". No measurement groups or subjective checks are given to the kind, so a load depends on
    // the names alone.
    std::string text = "database ECKMUSZER\ntable TAN_FAJTA TAF_ID TAF_NEV TAF_FAJTA\n@" + std::to_string(n) + " | K" +
                       std::to_string(n) + " | N\ntable TANF_ADATOK TAF_ID AN_ID MTM_NAME\n";
    // The names all share the caption row @1, which the seeded data already holds, so no caption
    // rows have to be added.
    for (const std::string& name : names) text += "@" + std::to_string(n) + " | @1 | " + name + "\n";
    Seed(text);
  }
};

// The order matters: it is the order in which the loader fills the values, and a failure case
// below cuts the list after the fourth name to make the fifth the first undeclared one.
const std::vector<std::string> kSevenStationValues = {"ZUZ_CIM_IRSZAM",        "ZUZ_CIM_TELEPULES", "ZUZ_CIM_KOZTER",
                                                      "ZUZ_CIM_HAZSZAM",       "ZUZ_NEV",           "MEGYE",
                                                      "KOZLEKEDESI_FELUGYELET"};

// ---- the petrol kind

TEST_F(ModelTest, PetrolKindTree) {
  // The rest of the test reads the loaded tree, so a failed load ends it here and prints the
  // loader's text.
  ASSERT_EQ(Load(kPetrolKind), 0) << error;
  EXPECT_EQ(error, "");

  std::vector<std::string> sections;
  // Comparing the full list of section names also catches a section too many, which lookups of
  // single keys would not notice.
  for (const auto& [name, content] : static_cast<MuszTree&>(map)) sections.push_back(name);
  EXPECT_EQ(sections, (std::vector<std::string>{"1_1", "2_1", "3_1", "4_1", "ADATOK", "CELLAK", "CSOPORT_OSZLOP",
                                                "CSOPORT_OSZLOP_SORREND", "ELLENORIZENDO", "NYOMTATASI_TABLAZAT",
                                                "OSZLOPOK", "SZOTARAK", "SZUBJEKTIV", "TANUSITVANY_TIPUSA"}));

  // Identity, named data with captions, the station's values and the program's name.
  EXPECT_EQ(map.GetCertificateKind(), kPetrolKind);
  EXPECT_EQ(At("TANUSITVANY_TIPUSA", "CAPTION", "ERTEK"), "A2 típusú tanúsítvány");
  EXPECT_EQ(At("ADATOK", "AZONOSITOK", "RENDSZAM"), "Rendszám");
  // ZUZ_CIM is the four address parts joined by single blanks: "2040", "Budaörs", "Ipari park
  // utca" and "3.". RENDSZAM is declared but has no value yet, so it must read "" and not
  // "<missing>".
  const struct {
    const char* name;
    const char* value;
  } station[] = {{"ZUZ_CIM_IRSZAM", "2040"},
                 {"ZUZ_CIM_TELEPULES", "Budaörs"},
                 {"ZUZ_CIM_KOZTER", "Ipari park utca"},
                 {"ZUZ_CIM_HAZSZAM", "3."},
                 {"ZUZ_NEV", "Minta Kft. budaörsi telephelye"},
                 {"MEGYE", "Pest"},
                 {"KOZLEKEDESI_FELUGYELET", "Pest vármegye"},
                 {"ZUZ_KOD", "PE1231"},
                 {"ZUZ_SZAM", "1231"},
                 {"ZUZ_CIM", "2040 Budaörs Ipari park utca 3."},
                 {"MERESVEZERLO_PRG_SORSZAM", "A2"},
                 {"RENDSZAM", ""}};
  for (const auto& s : station) EXPECT_EQ(At("ADATOK", "ERTEKEK", s.name), s.value) << s.name;

  // Field properties: a measured value, a read-only named datum, a subjective field.
  const struct {
    // The rows differ on purpose: ZUZ_KOD and MEGJEGYZES are known fields without a print type,
    // while N_FENYELNYELES_0 belongs to the diesel grid and must be absent from all four
    // subsections here.
    const char* field;
    const char* checkable;
    const char* type;
    const char* readOnly;
    const char* print;
  } fields[] = {{"N_ALAPJARATI_CO", "1", "2", "0", "2"},
                {"G_MOTORHOMERSEKLET", "1", "2", "0", "-1"},
                {"ZUZ_KOD", "0", "1", "1", "<missing>"},
                {"MEGJEGYZES", "0", "8", "0", "<missing>"},
                {"SZUB_EGYEB_EMISSZIO", "1", "1", "0", "3"},
                {"N_FENYELNYELES_0", "<missing>", "<missing>", "<missing>", "<missing>"}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.field);
    EXPECT_EQ(At("ELLENORIZENDO", "MEZONEVEK", f.field), f.checkable);
    EXPECT_EQ(At("ELLENORIZENDO", "MEZOTIPUSOK", f.field), f.type);
    EXPECT_EQ(At("ELLENORIZENDO", "CSAK_OLVASHATO", f.field), f.readOnly);
    EXPECT_EQ(At("ELLENORIZENDO", "NYOMTATASI_TIPUSOK", f.field), f.print);
  }

  // Subjective checks in SORSZAM order whatever the stored order; the answers' dictionary.
  EXPECT_EQ(At("SZUBJEKTIV", "SORREND", Id(14)), "5");
  // The subsections are keyed in different directions: MEZONEVEK leads from a field name to the
  // check's id, the others from the id to its order, caption or dictionary index.
  EXPECT_EQ(At("SZUBJEKTIV", "MEZONEVEK", "SZUB_MIL_LAMPA"), Id(4));
  EXPECT_EQ(At("SZUBJEKTIV", "AZONOSITOK", Id(3)), "Katalizátor gépi tüzelés");
  EXPECT_EQ(At("SZUBJEKTIV", "SZOTARELEM_INDEXEK", Id(4)), "2");

  // Row SORSZAM 3 of group 1 is the idle CO: masks, caption, cells with their positions.
  EXPECT_EQ(At("3_1", "CAPTION", "ERTEK"), "Alapjárati CO");
  EXPECT_EQ(At("3_1", "MTIP_ID", "ERTEK"), Id(5));
  EXPECT_EQ(At("3_1", "ERTEK_MASZK", "ERTEK"), "0,00");
  EXPECT_EQ(At("3_1", "ELLENORZES", "ERTEK"), "1");
  EXPECT_EQ(At("3_1", "MERES_TIPUS_CSOPORT", "AZONOSITO"), kPetrolGroup);
  // CELLAMEZOK leads from a field name to its cell id, and the cell subsections are keyed by that
  // id. It must be fetched first; if the field were absent, the lookups by it would fail as well.
  const std::string coCell = At("3_1", "CELLAMEZOK", "N_ALAPJARATI_CO");
  EXPECT_EQ(At("3_1", "CELLA_OSZLOP_POZICIOK", coCell), "3");
  EXPECT_EQ(At("3_1", "CELLA_SOR_POZICIOK", coCell), "3");
  EXPECT_EQ(At("3_1", "CELLAK_SZERKESZTHETOSEGE", coCell), "1");
  // The value joins the ids of group, measurement type and column with underscores. Id(5) is the
  // MTIP_ID of this row, and Id(3) is the column that stands at position 3.
  EXPECT_EQ(At("CELLAK", "CSOPORTOK_MERESTIPUSOK_OSZLOPOK", coCell), kPetrolGroup + "_" + Id(5) + "_" + Id(3));
  const std::string evaluationCell = At("3_1", "CELLAMEZOK", "N_ALAPJARATI_CO_ERT");
  EXPECT_EQ(At("3_1", "CELLAK_SZERKESZTHETOSEGE", evaluationCell), "0");
  // The order is stored by column id, and the two need not agree: column 8 stands at position 6.
  EXPECT_EQ(At("CSOPORT_OSZLOP_SORREND", kPetrolGroup, Id(8)), "6");
  EXPECT_EQ(At("OSZLOPOK", "MERES_TIPUS_CSOPORT", kPetrolGroup), "Kipufogógáz-mérés");

  // Print table, evaluation pairs (the pair of no seeded grid left out) and texts.
  EXPECT_EQ(At("NYOMTATASI_TABLAZAT", "2", "G_ALAPJARATI_CO"), "55,12");
  EXPECT_EQ(At("SZOTARAK", "EIDK", "N_ALAPJARATI_CO_ERT"), "N_ALAPJARATI_CO_EID");
  EXPECT_EQ(At("SZOTARAK", "EIDK", "N_OBD_ERT"), "<missing>");
  // An evaluation-id field has no caption of its own among the named data, so its name serves as
  // the caption.
  EXPECT_EQ(At("ADATOK", "AZONOSITOK", "N_ALAPJARATI_CO_EID"), "N_ALAPJARATI_CO_EID");
  EXPECT_EQ(At("ELLENORIZENDO", "CSAK_OLVASHATO", "N_ALAPJARATI_CO_EID"), "1");
  EXPECT_EQ(At("SZOTARAK", "ERTEKEK", Id(1)), "Rendben");

  // The whole tree, and the same tree after loading again.
  EXPECT_EQ(Readable(map), Golden("petrol_model.txt"));
  // The copy is taken before the second load refills the same map. Entries left over or doubled by
  // loading into a filled map would make the two trees differ.
  const MuszTree first = map;
  ASSERT_EQ(Load(kPetrolKind), 0) << error;
  EXPECT_EQ(static_cast<MuszTree&>(map), first);

  // The instrument register: dates as texts, addresses joined, every row of MUSZER.
  const InstrumentMap instruments = map.GetInstruments();
  ASSERT_EQ(instruments.size(), 2u);
  const auto& demo = instruments.at(modelfixture::kSerial);
  EXPECT_EQ(demo.at("MUS_HITELERV"), "2030.12.31.");
  EXPECT_EQ(demo.at("MUS_HIT_CIM"), "1051 Budapest Sas utca 19.");
  EXPECT_EQ(demo.at("MUS_PONT_CIM"), "2000 Szentendre Dózsa György út 7.");
  EXPECT_EQ(demo.at("MUS_ALK"), "11110101");
  // An instrument without a certification address has no such key at all, in contrast to an unset
  // date, which is kept as an empty text.
  EXPECT_EQ(instruments.at("1111111").count("MUS_HIT_CIM"), 0u);
}

TEST_F(ModelTest, DieselKindNumbersItsSectionsByTheGroupsWalked) {
  ASSERT_EQ(Load(kDieselKind), 0) << error;
  // What remains after the fixed sections and CSOPORT_OSZLOP_SORREND are the row sections, named
  // by row number, underscore and group number.
  std::vector<std::string> rows;
  for (const auto& [name, content] : static_cast<MuszTree&>(map))
    if (!QorTanusBase::IsFixedSection(name) && name != "CSOPORT_OSZLOP_SORREND") rows.push_back(name);
  // Group 6 is the sixth group walked: numbers 1 to 5 are used up by groups without rows.
  EXPECT_EQ(rows, (std::vector<std::string>{"1_6", "2_6", "3_6", "4_6", "5_6"}));
  EXPECT_EQ(At("4_6", "CAPTION", "ERTEK"), "Mért abszorpciós együttható");
  EXPECT_EQ(At("5_6", "ERTEK_MASZK", "ERTEK"), "");  // no mask row
  EXPECT_EQ(At("5_6", "ELLENORZES", "ERTEK"), "0");
  EXPECT_EQ(At("3_6", "ELLENORZES", "ERTEK"), "0");  // a zero byte
  EXPECT_EQ(At("ELLENORIZENDO", "MEZOTIPUSOK", "N_FENYELNYELES_N1"), "11");

  // The smoke series shows its parts in order of their field types.
  int col = 0, row = 0;
  // The four parts of the series share one cell, so the position asked for one part serves to read
  // them all.
  ASSERT_TRUE(map.GetFieldColumn("N_FENYELNYELES_0", &col));
  ASSERT_TRUE(map.GetFieldRow("N_FENYELNYELES_0", &row));
  EXPECT_EQ(col, 3);
  EXPECT_EQ(row, 4);
  // Typed in the order n, 0, n-1, n-2, which is not the order of display; the cell text can
  // therefore not get its order from the typing.
  const char* const parts[][2] = {{"N_FENYELNYELES_N", "1,10"},
                                  {"N_FENYELNYELES_0", "1,20"},
                                  {"N_FENYELNYELES_N1", "1,15"},
                                  {"N_FENYELNYELES_N2", "1,25"}};
  for (const auto& p : parts) ASSERT_TRUE(map.SetDataByName(p[0], p[1], &error)) << error;
  // Each part is its label, a colon, the value and a blank. CR LF stands between the parts and not
  // after the last, so the text ends in "n:1,10 ".
  EXPECT_EQ(map.GetDataByCell(kDieselGroup, col, row), "0:1,20 \r\nn-2:1,25 \r\nn-1:1,15 \r\nn:1,10 ");

  // Another kind is loaded into the same map, replacing the diesel tree. Its second row lies in
  // the tenth group walked, hence "2_10".
  ASSERT_EQ(Load(kFirstRegKind), 0) << error;
  EXPECT_NE(map.Lookup("2_10"), nullptr);
  EXPECT_EQ(At("2_10", "CAPTION", "ERTEK"), "Alapjárati CO");
}

TEST_F(ModelTest, EvaluationIdFieldsTakeTheirFlagsAsOneOrZeroAndMayLackProperties) {
  // A stored 2 reads as "0" for an evaluation-id field, as "2" for a field of the grid.
  for (const char* field : {"N_LAMBDA_LEGVISZONY_EID", "N_LAMBDA_LEGVISZONY"}) {
    // The row is found by its name first, so that the update writes back the stored row with one
    // column changed.
    RdmTable fields(Db("ECKNAPLO"), "MUSZERTAN_MEZOK");
    fields["MTM_NAME"] = field;
    ASSERT_TRUE(fields.Find("MTM_NAME"));
    // The column holds a byte, so the value is the number 2 and not the character '2', which would
    // be 50.
    fields["MTM_READONLY"] = static_cast<char>(2);
    fields.SetIndex("MTM_NAME");
    ASSERT_TRUE(fields.Update(1));
  }
  // Removing the properties of an evaluation-id field does not stop the load. The same removal for
  // a named datum or a grid field does, as cases E3 and E10 below show.
  Delete("ECKNAPLO", "MUSZERTAN_MEZOK", "MTM_NAME", "N_ALAPJARATI_CO_EID");
  ASSERT_EQ(Load(kPetrolKind), 0) << error;
  EXPECT_EQ(At("ELLENORIZENDO", "CSAK_OLVASHATO", "N_LAMBDA_LEGVISZONY_EID"), "0");
  EXPECT_EQ(At("ELLENORIZENDO", "CSAK_OLVASHATO", "N_LAMBDA_LEGVISZONY"), "2");
  // The pair and the empty value are entered even without properties, so the field is declared.
  // Only its type is absent, and that is what the setter refuses further down.
  EXPECT_EQ(At("SZOTARAK", "EIDK", "N_ALAPJARATI_CO_ERT"), "N_ALAPJARATI_CO_EID");
  EXPECT_EQ(At("ADATOK", "ERTEKEK", "N_ALAPJARATI_CO_EID"), "");
  EXPECT_EQ(At("ELLENORIZENDO", "MEZOTIPUSOK", "N_ALAPJARATI_CO_EID"), "<missing>");
  // Without its field type the id cannot be set.
  EXPECT_FALSE(map.SetDataByName("N_ALAPJARATI_CO_EID", Id(1), &error));
  EXPECT_EQ(error, "Nem létező adattípus!");
}

TEST_F(ModelTest, EverySeededKindLoadsItsRowsInItsGroup) {
  // Several kinds share a group number but not a row count: kinds 10 and 11 both load into group
  // 11, with 6 and 2 rows.
  const struct {
    int kind;
    const char* suffix;  // "_" and the group's number
    size_t rows;
  } cases[] = {{2, "_1", 4},   {6, "_5", 7},   {7, "_5", 5},   {8, "_6", 7},   {9, "_6", 5},   {10, "_11", 6},
               {11, "_11", 2}, {13, "_10", 6}, {14, "_11", 6}, {15, "_11", 6}, {16, "_11", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(Load(Id(c.kind)), 0) << error;
    size_t rows = 0;
    for (const auto& [name, content] : static_cast<MuszTree&>(map)) {
      if (QorTanusBase::IsFixedSection(name) || name == "CSOPORT_OSZLOP_SORREND") continue;
      // Cuts the name from the underscore on, so "3_1" gives "_1". A name without an underscore
      // would make substr throw, so non-row sections have to be skipped before this line.
      EXPECT_EQ(name.substr(name.find('_')), c.suffix);
      ++rows;
    }
    EXPECT_EQ(rows, c.rows);
    // The group's id is read from its first row section, for instance "1_5" for kind 6. No row is
    // hidden after a plain load, so the visible count equals the number of sections.
    EXPECT_EQ(map.GetVisibleRowCount(At("1" + std::string(c.suffix), "MERES_TIPUS_CSOPORT", "AZONOSITO")),
              static_cast<int>(c.rows));
  }
}

// ---- a certificate typed end to end

TEST_F(ModelTest, TypedCertificateRoundTrip) {
  ASSERT_EQ(Load(kPetrolKind), 0) << error;
  ASSERT_TRUE(map.SetDataByName("HAJTOANYAG_ID", Id(1), &error)) << error;
  // Setting the serial number does more than store it: the instrument is checked against the
  // register, and its details are copied into the named data read below.
  ASSERT_TRUE(map.SetDataByName("MUSZER_GYARISZAM", modelfixture::kSerial, &error)) << error;
  std::string value;
  ASSERT_TRUE(map.GetDataByName("MUSZER_GYARTO_VERZIO", &value));
  // Manufacturer and type come from two columns of the register and are joined by a slash.
  EXPECT_EQ(value, "Minta Műszer Kft./EGA-600");
  ASSERT_TRUE(map.GetDataByName("MUSZER_HITELESITES_CIM", &value));
  EXPECT_EQ(value, "1051 Budapest Sas utca 19.");

  // Petrol: the gas column is hidden, in every row and only at its own position.
  int col = 0, row = 0;
  // A hidden column counts as not found, so the call returns false although the cell is still in
  // the tree.
  EXPECT_FALSE(map.GetFieldColumn("G_ALAPJARATI_CO", &col));
  // The lookup result is dereferenced without a check, which needs these four sections to exist;
  // the load above has created them. Positions are stored as texts, hence the comparison with "4".
  for (const char* section : {"1_1", "2_1", "3_1", "4_1"})
    for (const auto& [cell, position] : *map.Lookup(section, "CELLA_OSZLOP_POZICIOK"))
      EXPECT_EQ(At(section, "CELLA_OSZLOP_LATHATO", cell), position == "4" ? "0" : "1") << section << " " << cell;

  // A measured value typed into its cell, read back by name, by ids and by cell.
  ASSERT_TRUE(map.GetFieldColumn("N_ALAPJARATI_CO", &col));
  ASSERT_TRUE(map.GetFieldRow("N_ALAPJARATI_CO", &row));
  EXPECT_EQ(col, 3);
  EXPECT_EQ(row, 3);
  // SetData and GetDataByCell take the visible column and row numbers, while GetData below takes
  // the measurement type id and the column id. Both ways must reach the same value.
  ASSERT_TRUE(map.SetData(kPetrolGroup, col, row, "0,3"));
  ASSERT_TRUE(map.GetDataByName("N_ALAPJARATI_CO", &value));
  EXPECT_EQ(value, "0,3");
  ASSERT_TRUE(map.GetData(kPetrolGroup, Id(5), Id(3), &value));
  EXPECT_EQ(value, "0,3");
  EXPECT_EQ(map.GetDataByCell(kPetrolGroup, col, row), "0,3");
  // A range typed into the factory column.
  ASSERT_TRUE(map.SetData(kPetrolGroup, 1, row, "0,1-0,5"));
  // One typed text fills two fields: "0,1-0,5" is split at the hyphen and its upper end goes to
  // the MAX field. Reading the cell joins the two again.
  ASSERT_TRUE(map.GetDataByName("GY_ALAPJARATI_CO_MAX", &value));
  EXPECT_EQ(value, "0,5");
  EXPECT_EQ(map.GetDataByCell(kPetrolGroup, 1, row), "0,1-0,5");
  // The evaluation by its id.
  ASSERT_TRUE(map.SetDataByName("N_ALAPJARATI_CO_EID", Id(1), &error)) << error;
  // The stored value is the id; the cell shows the dictionary's text for it, and Id(1) stands for
  // "Rendben".
  EXPECT_EQ(map.GetDataByCell(kPetrolGroup, 5, row), "Rendben");

  // Stored as a blob and read back into an equal tree and register.
  int32_t blob = 0, size = 0;
  // The blob is written inside a transaction, which is ended before the second object reads
  // through the same handle.
  ASSERT_EQ(map.BeginTransaction("T", nullptr), 0);
  ASSERT_EQ(map.SaveTreeBlob(map, &blob, &size, &error), 0) << error;
  ASSERT_EQ(map.EndTransaction(1), 0);
  // A new object that has loaded no model, so whatever it holds afterwards comes from the blob.
  QorMuszMap back;
  ASSERT_EQ(back.Open(handle), 0);
  ASSERT_EQ(back.LoadTreeBlob(back, blob, size, &error), 0) << error;
  // Subsections without entries do not survive the text form, so the loaded tree is pruned in the
  // same way before the comparison.
  EXPECT_EQ(static_cast<MuszTree&>(back), WithoutEmptyLevels(map));
  EXPECT_EQ(back.GetInstruments(), map.GetInstruments());
}

TEST_F(ModelTest, GasFuelShowsTheGasColumnOnlyAndTheDieselGridsFollowTheSamePositions) {
  ASSERT_EQ(Load(kDieselKind), 0) << error;
  // Fuel 4 is the mirror of the petrol case: the column at position 3 is hidden and the one at
  // position 4 stays.
  ASSERT_TRUE(map.SetDataByName("HAJTOANYAG_ID", Id(4), &error)) << error;
  int col = 0;
  EXPECT_FALSE(map.GetFieldColumn("N_JELLEMZO_FUSTOLES", &col));
  ASSERT_TRUE(map.GetFieldColumn("G_JELLEMZO_FUSTOLES", &col));
  EXPECT_EQ(col, 4);
  for (const char* section : {"1_6", "2_6", "3_6", "4_6", "5_6"})
    for (const auto& [cell, position] : *map.Lookup(section, "CELLA_OSZLOP_POZICIOK"))
      EXPECT_EQ(At(section, "CELLA_OSZLOP_LATHATO", cell), position == "3" ? "0" : "1") << section << " " << cell;
}

// ---- failure exits

TEST_F(ModelTest, EveryExitGivesItsTextAndLeavesTheTreeAsFarAsItGot) {
  namespace mu = ECKMUSZER;
  namespace nl = ecknaplo;
  // The common start of the database messages. Each case adds table, column and key, so the text
  // names the row that could not be found.
  const std::string base = "Hibás az alap adatbázis! (";
  const std::string unknown = "Ismeretlen virtuális mezőnév!";
  // Takes the first four names and stops before ZUZ_NEV, which becomes the first value the loader
  // finds undeclared.
  std::vector<std::string> upToNev(kSevenStationValues.begin(), kSevenStationValues.begin() + 4);
  // Leaves out ZUZ_KOD only, so the seven station values can be filled and the next step fails.
  std::vector<std::string> sevenAndTwo = kSevenStationValues;
  sevenAndTwo.insert(sevenAndTwo.end(), {"ZUZ_SZAM", "ZUZ_CIM"});
  // Of the values the petrol test finds filled, only MERESVEZERLO_PRG_SORSZAM is not declared in
  // this list.
  std::vector<std::string> tenNames = kSevenStationValues;
  tenNames.insert(tenNames.end(), {"ZUZ_KOD", "ZUZ_SZAM", "ZUZ_CIM"});

  struct Case {
    const char* exit;
    // Damages the seeded data before the load. It is null where the unknown kind id or the client
    // refusal alone causes the failure.
    std::function<void(ModelTest&)> breakIt;
    Entry refuseEntry;  // a client refusal while loading
    int refuseDb, refuseType, refuseStatus;
    std::string kind;
    int status;
    std::string text;
    std::function<void(ModelTest&)> check;  // what the tree holds afterwards
  };
  const Case cases[] = {
      {"E1", nullptr, Entry::kNone, 0, 0, 0, Id(99), 10002, base + "TAN_FAJTA.TAF_ID=" + Id(99) + ")",
       [](ModelTest& t) { EXPECT_TRUE(t.map.empty()); }},
      {"E2", [](ModelTest& t) { t.Delete("ECKMUSZER", "ADAT_NEVEK", "AN_ID", Id(1)); }, Entry::kNone, 0, 0, 0,
       kPetrolKind, 10002, base + "ADAT_NEVEK.AN_ID=" + Id(1) + ")",
       [](ModelTest& t) {
         // The empty value is entered before the caption row is looked up, so the value exists and
         // the caption does not.
         EXPECT_EQ(t.At("ADATOK", "ERTEKEK", "RENDSZAM"), "");
         EXPECT_EQ(t.At("ADATOK", "AZONOSITOK", "RENDSZAM"), "<missing>");
       }},
      {"E3", [](ModelTest& t) { t.Delete("ECKNAPLO", "MUSZERTAN_MEZOK", "MTM_NAME", "ALVAZSZAM"); }, Entry::kNone, 0, 0,
       0, kPetrolKind, 10002, base + "MUSZERTAN_MEZOK.MTM_NAME=ALVAZSZAM)",
       [](ModelTest& t) {
         // Named data are finished one by one: RENDSZAM has its properties, ALVAZSZAM has got as
         // far as its caption and lacks the field type.
         EXPECT_EQ(t.At("ADATOK", "AZONOSITOK", "ALVAZSZAM"), "Alvázszám");
         EXPECT_EQ(t.At("ELLENORIZENDO", "MEZOTIPUSOK", "ALVAZSZAM"), "<missing>");
         EXPECT_EQ(t.At("ELLENORIZENDO", "MEZOTIPUSOK", "RENDSZAM"), "1");
       }},
      {"E4", [](ModelTest& t) { t.Delete("ECKNAPLO", "SZUBJ_VIZS_TIP", "SVT_ID", Id(3)); }, Entry::kNone, 0, 0, 0,
       kPetrolKind, 10002, base + "SZUBJ_VIZS_TIP.SVT_ID=" + Id(3) + ")",
       [](ModelTest& t) {
         // Check 2 is complete, down to the print type of its field, check 3 has left no order
         // entry, and the answers' dictionary has not been reached.
         EXPECT_EQ(t.At("SZUBJEKTIV", "SORREND", Id(2)), "2");
         EXPECT_EQ(t.At("ELLENORIZENDO", "NYOMTATASI_TIPUSOK", "SZUB_KIPUFOGO_TOMITETTSEG"), "3");
         EXPECT_EQ(t.At("SZUBJEKTIV", "SORREND", Id(3)), "<missing>");
         EXPECT_EQ(t.map.Lookup("SZUBJEKTIV", "SZOTARELEMEK"), nullptr);
       }},
      {"E5", [](ModelTest& t) { t.Delete("ECKMUSZER", "SZUBJ_ADATOK", "SVT_ID", Id(1)); }, Entry::kNone, 0, 0, 0,
       kPetrolKind, 10002, base + "SZUBJ_ADATOK.SVT_ID=" + Id(1) + ")",
       [](ModelTest& t) { EXPECT_EQ(t.map.Lookup("SZUBJEKTIV"), nullptr); }},
      {"E6", [](ModelTest& t) { t.Delete("ECKNAPLO", "MUSZERTAN_MEZOK", "MTM_NAME", "SZUB_MIL_LAMPA"); }, Entry::kNone,
       0, 0, 0, kPetrolKind, 10002, base + "MUSZERTAN_MEZOK.MTM_NAME=SZUB_MIL_LAMPA)",
       [](ModelTest& t) {
         // The link from field name to check id is written before the field's properties are
         // looked up.
         EXPECT_EQ(t.At("SZUBJEKTIV", "MEZONEVEK", "SZUB_MIL_LAMPA"), Id(4));
         EXPECT_EQ(t.At("ELLENORIZENDO", "MEZONEVEK", "SZUB_MIL_LAMPA"), "<missing>");
       }},
      {"E7", [](ModelTest& t) { t.Delete("ECKNAPLO", "MERES_TIPUS", "MTIP_ID", Id(5)); }, Entry::kNone, 0, 0, 0,
       kPetrolKind, 10002, base + "MERES_TIPUS.MTIP_ID=" + Id(5) + ")",
       [](ModelTest& t) {
         // Rows are built one after another: row 2 is complete, row 3 has its type id but no
         // caption, row 4 has not been started.
         EXPECT_EQ(t.At("2_1", "CAPTION", "ERTEK"), "Alapjárati fordulatszám");
         EXPECT_EQ(t.At("3_1", "MTIP_ID", "ERTEK"), Id(5));
         EXPECT_EQ(t.At("3_1", "CAPTION", "ERTEK"), "<missing>");
         EXPECT_EQ(t.map.Lookup("4_1"), nullptr);
       }},
      {"E8", nullptr, Entry::kFind, mu::kDbNumber, mu::REC_MERES_TIPUS_CSOPORT, 10002, kPetrolKind, 10002,
       base + "MERES_TIPUS_CSOPORT.MTCS_ID=" + Id(1) + ")",
       [](ModelTest& t) {
         // The group's own row is looked up after the caption of the first row, so the caption is
         // there and the group subsection is not.
         EXPECT_EQ(t.At("1_1", "CAPTION", "ERTEK"), "Motorhőmérséklet");
         EXPECT_EQ(t.map.Lookup("1_1", "MERES_TIPUS_CSOPORT"), nullptr);
       }},
      {"E9", [](ModelTest& t) { t.Delete("ECKMUSZER", "MUSZERTAN_OSZLOPOK", "MO_ID", Id(5)); }, Entry::kNone, 0, 0, 0,
       kPetrolKind, 10002, base + "MUSZERTAN_OSZLOPOK.MO_ID=" + Id(5) + ")",
       [](ModelTest& t) {
         // Columns are looked up cell by cell. The load gets through the first row and into the
         // second, where the measured cell is entered and the evaluation cell is not.
         EXPECT_EQ(t.At("1_1", "CELLAMEZOK_ADATAI", "N_MOTORHOMERSEKLET"), "");
         EXPECT_EQ(t.At("2_1", "CELLAMEZOK_ADATAI", "N_ALAPJARATI_FORDULATSZAM"), "");
         EXPECT_EQ(t.At("2_1", "CELLAMEZOK", "N_ALAPJARATI_FORDULATSZAM_ERT"), "<missing>");
       }},
      {"E10", [](ModelTest& t) { t.Delete("ECKNAPLO", "MUSZERTAN_MEZOK", "MTM_NAME", "N_ALAPJARATI_CO"); },
       Entry::kNone, 0, 0, 0, kPetrolKind, 10002, base + "MUSZERTAN_MEZOK.MTM_NAME=N_ALAPJARATI_CO)",
       [](ModelTest& t) {
         // The cell's data entry comes before the field's properties, so the field has an empty
         // value but neither type nor print type.
         EXPECT_EQ(t.At("3_1", "CELLAMEZOK_ADATAI", "N_ALAPJARATI_CO"), "");
         EXPECT_EQ(t.At("ELLENORIZENDO", "MEZOTIPUSOK", "N_ALAPJARATI_CO"), "<missing>");
         EXPECT_EQ(t.At("ELLENORIZENDO", "NYOMTATASI_TIPUSOK", "N_ALAPJARATI_CO"), "<missing>");
       }},
      {"E11", [](ModelTest& t) { t.Delete("ZOVUZED", "PARTNER", "PAR_ID", Id(102)); }, Entry::kNone, 0, 0, 0,
       kPetrolKind, 10002, "A telephely adatai nem taláhatóak!",
       [](ModelTest& t) {
         // The station is looked up after the whole grid is built, so the last row exists while
         // the address values are still as declared, that is empty.
         EXPECT_NE(t.map.Lookup("4_1"), nullptr);
         EXPECT_EQ(t.At("ADATOK", "ERTEKEK", "ZUZ_CIM_IRSZAM"), "");
       }},
      {"E12", [&upToNev](ModelTest& t) { t.AddKind(50, upToNev); }, Entry::kNone, 0, 0, 0, Id(50), 10002, unknown,
       [](ModelTest& t) {
         // The values before ZUZ_NEV have been filled and are not taken back. The kind's identity
         // was written earlier still.
         EXPECT_EQ(t.At("ADATOK", "ERTEKEK", "ZUZ_CIM_HAZSZAM"), "3.");
         EXPECT_EQ(t.At("TANUSITVANY_TIPUSA", "AZONOSITO", "ERTEK"), Id(50));
       }},
      {"E13", [&sevenAndTwo](ModelTest& t) { t.AddKind(51, sevenAndTwo); }, Entry::kNone, 0, 0, 0, Id(51), 10002,
       unknown,
       [](ModelTest& t) {
         // ZUZ_SZAM is declared here and still empty, which shows that ZUZ_KOD is set before it
         // and ended the load.
         EXPECT_EQ(t.At("ADATOK", "ERTEKEK", "KOZLEKEDESI_FELUGYELET"), "Pest vármegye");
         EXPECT_EQ(t.At("ADATOK", "ERTEKEK", "ZUZ_SZAM"), "");
       }},
      {"E14", nullptr, Entry::kReadAll, nl::kDbNumber, nl::REC_MUSZER, 10009, kPetrolKind, 10009,
       "A műszerek adatainak betöltése nem sikerült!",
       [](ModelTest& t) {
         // The register is read between the station's values and the print table: the first are
         // filled, the second has not been created.
         EXPECT_EQ(t.At("ADATOK", "ERTEKEK", "ZUZ_CIM"), "2040 Budaörs Ipari park utca 3.");
         EXPECT_TRUE(t.map.GetInstruments().empty());
         EXPECT_EQ(t.map.Lookup("NYOMTATASI_TABLAZAT"), nullptr);
       }},
      {"E15", [&tenNames](ModelTest& t) { t.AddKind(52, tenNames); }, Entry::kNone, 0, 0, 0, Id(52), 10002, unknown,
       [](ModelTest& t) {
         // The ten station values and the dictionary are in place, so the undeclared name is set
         // after both.
         EXPECT_EQ(t.At("ADATOK", "ERTEKEK", "ZUZ_KOD"), "PE1231");
         EXPECT_EQ(t.At("SZOTARAK", "ERTEKEK", Id(3)), "Nem mérhető");
       }},
      {"E16", nullptr, Entry::kReadAll, mu::kDbNumber, mu::REC_ERTEKELES, 10009, kPetrolKind, 10009, "",
       [](ModelTest& t) {
         EXPECT_NE(t.error, "");
         // The evaluation pairs are entered before the dictionary is read, and a refused read does
         // not leave an empty ERTEKEK behind.
         EXPECT_EQ(t.At("SZOTARAK", "EIDK", "N_ALAPJARATI_CO_ERT"), "N_ALAPJARATI_CO_EID");
         EXPECT_EQ(t.map.Lookup("SZOTARAK", "ERTEKEK"), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit);
    // Each case needs undamaged data, so the fixture is taken down and set up again by hand. The
    // calls stay paired with the framework's own SetUp before the test body and TearDown after it.
    TearDown();
    SetUp();
    if (c.breakIt) c.breakIt(*this);
    // A section the loader knows nothing about. It must be gone after every exit, which shows that
    // the tree is emptied before the first step that can fail.
    map["ALT"]["A"]["B"] = "caller's";
    error = "earlier";
    int status = 0;
    if (c.refuseEntry != Entry::kNone) {
      // Lives for the load only, so the next case's TearDown and SetUp run on the real entry
      // points again.
      Refuse refuse(c.refuseEntry, c.refuseDb, c.refuseType, c.refuseStatus);
      status = map.LoadModel(c.kind, &error);
    } else {
      status = map.LoadModel(c.kind, &error);
    }
    EXPECT_EQ(status, c.status);
    // An empty text means that the case names no exact message; E16 is the one that does so.
    if (!c.text.empty()) {
      EXPECT_EQ(error, c.text);
    }
    EXPECT_EQ(map.Lookup("ALT"), nullptr);
    c.check(*this);
  }
}

}  // namespace
