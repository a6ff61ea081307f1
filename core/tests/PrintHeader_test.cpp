/*
 * Tests how a print header stores its values and fills them from the partner, address and county
 * tables. The fixture supplies opened databases and a scripted driver that records message boxes,
 * so a test can check both the values and the boxes shown. Tests that need their own rows empty
 * the databases first, insert packed records, and then load a fresh header. Loading reaches the
 * data through the global dmShared, so that pointer has to be set before Load runs.
 */
#include "core/PrintHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/tests/CoreTestDb.h"
#include "platform/vcl/Driver.h"
#include "schema/SYSDB.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"

namespace {

using schema::RecordKey;

// Copies at most N - 1 characters, so a 24-byte key field takes 23. strncpy writes no terminator
// when the value is cut, so the last byte must already be zero; callers get that by
// value-initialising the row with {}.
template <size_t N>
void Put(char (&field)[N], const std::string& value) {
  std::strncpy(field, value.c_str(), N - 1);
}

constexpr int kSite = 1;
constexpr int kStation = 2;

class PrintHeaderTest : public coretest::SeededShared {
 protected:
  // Starts again on empty databases.
  void Empty() {
    // The old fixture state goes first, then its files, and only then are databases opened again.
    // dmShared is set last because it must point at the module held in shared now.
    TearDown();
    std::filesystem::remove_all(dir.Linux("db"));
    Open(false);
    dmShared = shared.get();
  }

  // One partner row in short form. The ints become record keys through RecordKey, deleted is 0 or
  // '1', and county and address may name rows that do not exist.
  struct Partner {
    int id;
    int type;
    const char* name;
    const char* ident;
    char deleted;
    int county;
    int address;
  };
  void AddPartner(const Partner& p) {
    zovuzed::Partner row{};
    Put(row.PAR_ID, RecordKey(p.id));
    Put(row.PAT_ID, RecordKey(p.type));
    Put(row.PAR_NEV, p.name);
    Put(row.PAR_AZONOSITO, p.ident);
    row.PAR_TOROLT = p.deleted;
    Put(row.MEK_ID, RecordKey(p.county));
    Put(row.CIM_ID, RecordKey(p.address));
    Insert(zovuzed::kDbNumber, zovuzed::REC_Partner, row);
  }
  void AddAddress(int id, const char* postcode, const char* town, const char* street, const char* number) {
    zovuzed::Cimek row{};
    Put(row.CIM_ID, RecordKey(id));
    Put(row.CIM_IRSZAM, postcode);
    Put(row.CIM_TELEPULES, town);
    Put(row.CIM_KOZTER, street);
    Put(row.CIM_HAZSZAM, number);
    Insert(zovuzed::kDbNumber, zovuzed::REC_Cimek, row);
  }
  void AddCounty(int id, const char* shortCode) {
    ecknaplo::Megyekod row{};
    Put(row.MEK_ID, RecordKey(id));
    Put(row.MEK_RKOD, shortCode);
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Megyekod, row);
  }

  // Declared before scope, which holds on to it: members are destroyed in reverse order, so the
  // scope ends while the driver still exists.
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
};

// SetValue returns whether the key was already there: false for the first "title", true when
// "Title" replaces it. Case folding covers accented letters too, so "űrlap" is found as "ŰRLAP".
// An unknown key reads as an empty string.
TEST_F(PrintHeaderTest, KeysInAnyCaseAndValuesUpperCased) {
  TPrintHeader header;
  EXPECT_FALSE(header.SetValue("title", "Napló összesítő"));
  EXPECT_EQ(header.GetValue("TITLE"), "NAPLÓ ÖSSZESÍTŐ");
  EXPECT_TRUE(header.SetValue("Title", "Lezárt naplók összesítő"));
  EXPECT_EQ(header.GetValue("tItLe"), "LEZÁRT NAPLÓK ÖSSZESÍTŐ");
  EXPECT_FALSE(header.SetValue("űrlap", "ő"));
  EXPECT_EQ(header.GetValue("ŰRLAP"), "Ő");
  EXPECT_EQ(header.GetValue("nincs"), "");
}

TEST_F(PrintHeaderTest, LoadReadsTheDemoStationAndDropsEarlierValues) {
  TPrintHeader header;
  header.SetValue("TITLE", "Készletkimutatás");
  EXPECT_EQ(header.Load(""), 0);
  EXPECT_EQ(header.GetValue("TITLE"), "");
  EXPECT_EQ(header.GetValue("nev"), "Minta Kft. budaörsi telephelye");  // as stored, not upper-cased
  EXPECT_EQ(header.GetValue("PAR_ID"), RecordKey(102));
  EXPECT_EQ(header.GetValue("ZUZ_AZON"), "PE1231");
  // The address is joined with single spaces as postcode, town, street and number.
  EXPECT_EQ(header.GetValue("CIM"), "2040 Budaörs Ipari park utca 3.");
  EXPECT_EQ(header.Load(""), 0);  // again on the databases it keeps open
  EXPECT_EQ(header.GetValue("NEV"), "Minta Kft. budaörsi telephelye");
  EXPECT_TRUE(driver.Boxes().empty());
}

// ZUZ_AZON is the site's county code, the station's identifier and the site's identifier run
// together: "PE" + "123" + "7" gives "PE1237". In the second case the later site has county 13 and
// identifier "8", hence "NO1238", although the station's county is 14. Without a usable site only
// the station's "123" remains, and a missing county row just drops the prefix.
TEST_F(PrintHeaderTest, TheLastSiteAndStationRowsInUseWin) {
  struct Case {
    const char* what;
    std::vector<Partner> rows;
    const char *name, *key, *zuz, *address;
  };
  const Partner station{10, kStation, "Állomás", "123", 0, 14, 1};
  // Named strings, because the table keeps their c_str() pointers and these must stay valid until
  // the loop ends.
  const std::string site7 = RecordKey(11), site8 = RecordKey(12);
  const std::vector<Case> cases = {
      {"one site, one station", {station, {11, kSite, "Telephely", "7", 0, 14, 1}},
       "Telephely", site7.c_str(), "PE1237", "2040 Budaörs Fő utca 1."},
      {"the site fetched last; deleted rows skipped",
       {{11, kSite, "Első", "7", 0, 14, 1}, station, {12, kSite, "Második", "8", 0, 13, 2},
        {13, kSite, "Törölt", "9", '1', 14, 1}, {14, kStation, "Törölt állomás", "999", '1', 14, 1}},
       "Második", site8.c_str(), "NO1238", "1111 Budapest  12."},
      {"only a deleted site", {station, {11, kSite, "Törölt", "7", '1', 14, 1}}, "", "", "123", ""},
      {"no address and no county row", {station, {11, kSite, "Telephely", "7", 0, 99, 99}},
       "Telephely", site7.c_str(), "1237", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs empty databases; otherwise rows of the previous case would compete for the
    // last place.
    Empty();
    AddAddress(1, "2040", "Budaörs", "Fő utca", "1.");
    // The empty street still keeps its separators, which is why the expected "1111 Budapest  12."
    // has two spaces.
    AddAddress(2, "1111", "Budapest", "", "12.");
    AddCounty(13, "NO");
    AddCounty(14, "PE");
    for (const Partner& p : c.rows) AddPartner(p);
    TPrintHeader header;
    EXPECT_EQ(header.Load(""), 0);
    EXPECT_EQ(header.GetValue("NEV"), c.name);
    EXPECT_EQ(header.GetValue("PAR_ID"), c.key);
    EXPECT_EQ(header.GetValue("ZUZ_AZON"), c.zuz);
    EXPECT_EQ(header.GetValue("CIM"), c.address);
  }
}

// A base database whose partner table lacks the name column.
class PrintHeaderMissingField : public PrintHeaderTest {
 protected:
  // Replaces the inherited setup, since the partner table must be created from kBase. The server
  // is opened before the databases are created, and the connection handle is passed to
  // OpenDatabases as a pointer-sized value.
  void SetUp() override {
    ASSERT_EQ(qordb::OpenServer(dir.Linux("db")), 0);
    ASSERT_EQ(qordb::CreateDatabase(SYSDB::kSchemaText), 0);
    std::string why;
    ASSERT_EQ(qordb::CreateDatabase(kBase, &why), 0) << why;
    ASSERT_EQ(qordb::CreateDatabase(ecknaplo::kSchemaText), 0);
    handle = qordb::Connect();
    shared = std::make_unique<TdmShared>(nullptr);
    shared->OpenDatabases(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
    dmShared = shared.get();
  }
  static constexpr const char* kBase =
      "database ZOVUZED 21\n"
      "record Cimek\n  CIM_ID c 24 unique\n  CIM_IRSZAM c 31\n  CIM_TELEPULES c 31\n  CIM_KOZTER c 81\n"
      "  CIM_HAZSZAM c 31\n"
      "record Partner\n  PAR_ID c 24 unique\n  CIM_ID c 24\n  PAT_ID c 24 index\n  PAR_AZONOSITO c 16\n"
      "  PAR_TOROLT c 1\n  MEK_ID c 24\n";
#pragma pack(push, 1)
  // Matches the Partner record in kBase field by field, in the same order and widths: 24 + 24 + 24
  // + 16 + 1 + 24 = 113 bytes. A change to one must be made in the other.
  struct SlimPartner {
    char PAR_ID[24], CIM_ID[24], PAT_ID[24], PAR_AZONOSITO[16];
    char PAR_TOROLT;
    char MEK_ID[24];
  };
#pragma pack(pop)
};

// The missing name column makes Load return 1 and show a single box instead of throwing. The site
// row's PAR_ID is filled in, yet it must not appear in the header either.
TEST_F(PrintHeaderMissingField, ShowsOneBoxAndSetsNoStationValue) {
  SlimPartner row{};
  Put(row.PAR_ID, RecordKey(11));
  Put(row.PAT_ID, RecordKey(kSite));
  Insert(zovuzed::kDbNumber, 10001, row);
  TPrintHeader header;
  EXPECT_EQ(header.Load(""), 1);
  ASSERT_EQ(driver.Boxes().size(), 1u);
  const TDriverRecord box = driver.Boxes()[0];
  EXPECT_EQ(box.caption, "Hiba történt!");
  EXPECT_EQ(box.flags, unsigned(MB_OK | MB_TOPMOST));
  // rfind with position 0 tests for a prefix. The text after "Modul:" is left unchecked.
  EXPECT_EQ(box.text.rfind("Mező nem elérhető!", 0), 0u) << box.text;
  EXPECT_NE(box.text.find("\n-------------------------------------------------\nKiegészítő információk:\n"
                          "Hibakód:\t2003\nModul:\t"),
            std::string::npos)
      << box.text;
  for (const char* key : {"NEV", "PAR_ID", "ZUZ_AZON", "CIM"}) EXPECT_EQ(header.GetValue(key), "") << key;
}

// A null dmShared is reported by an exception with code 8, not by a return value. FAIL() returns
// from the test, so it is not caught by the handler below.
TEST_F(PrintHeaderTest, LoadWithoutTheSharedDataModuleIsRefused) {
  dmShared = nullptr;
  TPrintHeader header;
  try {
    header.Load("");
    FAIL() << "no exception";
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 8);
  }
}

}  // namespace
