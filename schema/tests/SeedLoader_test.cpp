/*
 * Tests the seed loader at two levels. The plain tests hand small texts and values to RecordKey,
 * BuildRecord and ParseSeed and need no server. The SeededFolder tests share one data folder,
 * created and seeded once, and read it back over a connection made for each test. Rows written by
 * one test stay for those that follow, so a test that adds rows has to delete them, use keys of
 * its own or count from what it finds.
 */
#include "schema/SeedLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/qordb/QorDbHost.h"
#include "testsupport/RuntimeZone.h"
#include "testsupport/SourceDir.h"

namespace {

using ectest::SourceDir;

// ParseSchema wants a database line, so one is put in front. The record is returned as a copy,
// since the parsed database is gone when the function returns.
qordb::SchemaRecord Record(const std::string& text) { return qordb::ParseSchema("database T 90\n" + text).records[0]; }

// Fields lie packed one after the other: ID at 0, NEV at 24, JEL at 30, DB at 31, SZAM at 33, U at
// 37 and AR at 41, 49 bytes in all. The tests below use these offsets as bare numbers, so a change
// here must be carried over to them.
const qordb::SchemaRecord& Probe() {
  static const qordb::SchemaRecord r = Record(
      "record R\n"
      "  ID c 24 unique\n"
      "  NEV c 6\n"
      "  JEL c 1\n"
      "  DB s 2\n"
      "  SZAM l 4\n"
      "  U l 4 unsigned\n"
      "  AR F 8\n");
  return r;
}

// Seed texts are UTF-8; narrow literals are code page 1250.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Reads up to the first NUL, so it suits text fields that have one; the zero bytes behind the text
// are left off.
std::string Text(const std::vector<char>& image, int offset) { return std::string(image.data() + offset); }

// 23 digits and a NUL fill a 24-byte key field. With equal width, the order of the texts is also
// the order of the numbers.
TEST(SeedLoader, RecordKeyPadsToTwentyThreeDigits) {
  EXPECT_EQ(schema::RecordKey(1), "00000000000000000000001");
  EXPECT_EQ(schema::RecordKey(1010), "00000000000000000001010");
}

// Each cell shows one rule: "@12" stands for RecordKey(12), the seed escape \x01 gives a single
// byte, and 4000000000 fits 32 bits only without a sign.
TEST(SeedLoader, BuildsEveryTypeAndLeavesOtherBytesZero) {
  std::vector<char> img = schema::BuildRecord(Probe(), {"ID", "NEV", "JEL", "DB", "SZAM", "U", "AR"},
                                              {"@12", U8(u8"Éva"), "\\x01", "-3", "-70000", "4000000000", "27.5"}, "t");
  ASSERT_EQ(img.size(), 24u + 6 + 1 + 2 + 4 + 4 + 8);
  EXPECT_EQ(Text(img, 0), "00000000000000000000012");
  EXPECT_EQ(Text(img, 24), "Éva");  // code page 1250: three bytes
  // É is two bytes in UTF-8 and one in code page 1250, so a length of 4 would mean the text was
  // not converted.
  EXPECT_EQ(std::strlen(img.data() + 24), 3u);
  EXPECT_EQ(img[30], 1);
  int16_t db;
  int32_t szam;
  uint32_t u;
  double ar;
  // Copied rather than read through a pointer, because 31, 33, 37 and 41 are not aligned for their
  // types.
  std::memcpy(&db, img.data() + 31, 2);
  std::memcpy(&szam, img.data() + 33, 4);
  std::memcpy(&u, img.data() + 37, 4);
  std::memcpy(&ar, img.data() + 41, 8);
  EXPECT_EQ(db, -3);
  EXPECT_EQ(szam, -70000);
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(ar, 27.5);
  // Neither an empty cell nor a field left out of the columns puts anything into the image, so all
  // of it stays zero.
  std::vector<char> empty = schema::BuildRecord(Probe(), {"NEV"}, {""}, "t");
  EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](char c) { return c == 0; }));
}

// A whole-number field takes the moment of the load: its seconds, its local day, that day
// years on (the last day of February for the 29th in a common year); other words are refused.
// The day is Budapest's whatever the process's C runtime zone.
TEST(SeedLoader, AWholeNumberTakesTheMomentOfTheLoad) {
  // At 1798671600 it is midnight in Budapest, 23:00 UTC on 30 December, and still the early
  // evening of the 30th in New York. A day taken from the runtime's zone would therefore come out
  // as 20261230 and fail.
  ectest::RuntimeZone runtime(ectest::kNewYorkRuntimeZone);
  // Pairs one second apart sit on both sides of local midnight: 1798671599 still belongs to 30
  // December, 1798671600 to the 31st. From 29 February 2024, one year on has no such day and gives
  // 20250228, while four years on is a leap year again and gives 20280229.
  const struct {
    int32_t now;
    const char* cell;
    int32_t value;
  } cases[] = {{1798671600, "now", 1798671600},        {1798671600, "today", 20261231},  // 2026-12-31 00:00 local
               {1798671599, "today", 20261230},         {1798671600, "today+4y", 20301231},
               {1709164800, "today+1y", 20250228},      {1709164800, "today+4y", 20280229},  // from 29 February 2024
               {1798671600, "today+0y", 20261231},      {1798671599 + 86400, "today", 20261231},
               {1782856800, "today", 20260701},  // 2026-07-01 00:00 summer time (22:00 UTC the day before)
               {1782856799, "today", 20260630}};
  for (const auto& c : cases) {
    // The moment is handed in as the last argument, so the expected values do not depend on the
    // day the test runs.
    std::vector<char> img = schema::BuildRecord(Probe(), {"SZAM"}, {c.cell}, "t", c.now);
    int32_t value;
    std::memcpy(&value, img.data() + 33, 4);
    EXPECT_EQ(value, c.value) << c.cell << " at " << c.now;
  }
  // Near misses of the accepted forms: a letter too many, no number, no unit, a negative number,
  // an unknown word. A parser that read only the start of the cell would let some of them through.
  for (const char* bad : {"todays", "today+y", "today+4", "today-1y", "yesterday"})
    EXPECT_THROW(schema::BuildRecord(Probe(), {"SZAM"}, {bad}, "t", 1798671600), schema::SeedError) << bad;
  // A text field keeps the word.
  EXPECT_EQ(Text(schema::BuildRecord(Probe(), {"NEV"}, {"today"}, "t", 1798671600), 24), "today");
}

// Each case fills one field with one value, so nothing but that value, or for NINCS the column's
// name, can be the reason for the throw.
TEST(SeedLoader, RefusesValuesThatDoNotFit) {
  struct Case {
    std::string column, value;
  } cases[] = {
      {"NEV", "hatbet"},     // six characters leave no room for the NUL
      {"NEV", U8(u8"ŐŐŐŐŐŐ")},  // counted in code-page bytes
      {"JEL", "ab"},         // a one-byte field holds one character
      {"DB", "40000"},       // int16 range
      {"SZAM", "12x"},       // not a number
      {"U", "-1"},           // unsigned
      {"AR", "abc"},         // not a number
      {"NEV", "\xe4\xb8\xad"},  // UTF-8 of a letter code page 1250 lacks
      {"NEV", "a\\q"},       // bad escape
      {"NINCS", "1"},        // unknown field
  };
  for (const Case& c : cases)
    EXPECT_THROW(schema::BuildRecord(Probe(), {c.column}, {c.value}, "t"), schema::SeedError) << c.column << c.value;
  // Five Ő are ten bytes in UTF-8 but five in the code page, and with the NUL they just fill NEV's
  // six. Counting before the conversion would refuse them.
  EXPECT_NO_THROW(schema::BuildRecord(Probe(), {"NEV"}, {U8(u8"ŐŐŐŐŐ")}, "t"));
}

// Blanks around a cell are dropped, those beside an escaped bar are kept, and the row needs no
// blank around its separator.
TEST(SeedLoader, ParsesTablesRowsAndEscapedBars) {
  schema::Seed s = schema::ParseSeed(
      "# comment\n"
      "database ZOVUZED\n"
      "table Eler_tipus ELT_ID ELT_NEV\n"
      "  @1 | Telefon  \n"
      "\n"
      "@2|a \\| b\n",
      "x.seed");
  ASSERT_EQ(s.tables.size(), 1u);
  EXPECT_EQ(s.tables[0].database, "ZOVUZED");
  EXPECT_EQ(s.tables[0].record, "Eler_tipus");
  ASSERT_EQ(s.tables[0].rows.size(), 2u);
  EXPECT_EQ(s.tables[0].rows[0].cells, (std::vector<std::string>{"@1", "Telefon"}));
  EXPECT_EQ(s.tables[0].rows[1].cells, (std::vector<std::string>{"@2", "a | b"}));
  // Comment and blank lines count too: comment, database, table, first row, blank line, then this
  // row as the sixth. The number has to match what an editor shows, as error messages quote it.
  EXPECT_EQ(s.tables[0].rows[1].line, 6);
}

TEST(SeedLoader, RefusesMalformedSeeds) {
  // Each text breaks a single rule and is otherwise well formed, so a throw points to that rule.
  const char* cases[] = {
      "table T A\n1\n",                          // table before a database
      "database D\n1 | 2\n",                     // row outside a table
      "database D\ntable T A B\n1\n",            // too few values
      "database D\ntable T A\n1 | 2\n",          // too many values
      "database D\ntable T\n",                   // no columns
      "database D E\n",                          // two names
      "database D\noverrides\n",                 // overrides after a database
      "overrides all\ndatabase D\n",             // overrides takes no word
  };
  for (const char* text : cases) EXPECT_THROW(schema::ParseSeed(text, "x"), schema::SeedError) << text;
  try {
    schema::ParseSeed("database D\ntable T A B\n\n1\n", "bad.seed");
    // Reached only when ParseSeed did not throw.
    FAIL();
  } catch (const schema::SeedError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.seed:4"), std::string::npos) << e.what();
  }
}

// A fresh data folder, created and seeded from the repository's definitions.
class SeededFolder : public ::testing::Test {
 protected:
  // Runs once for the whole suite. A failed ASSERT here merely leaves this function, so the
  // outcome of the seeding is kept in status_ and error_ for SetUp to check in each test.
  static void SetUpTestSuite() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ec-seed-XXXXXX").string();
    folder_ = mkdtemp(tmpl.data());
    ASSERT_EQ(qordb::OpenServer(folder_), 0);
    std::string error;
    status_ = schema::CreateAndSeed(SourceDir() + "/schema/seed", &error);
    error_ = error;
    dbs_ = schema::BuiltInDatabases();
  }
  static void TearDownTestSuite() {
    // The server is closed before its folder is removed.
    qordb::CloseServer();
    std::filesystem::remove_all(folder_);
  }
  void SetUp() override {
    // Ends each test at once, with the loader's own message, when the shared folder could not be
    // made.
    ASSERT_EQ(status_, 0) << error_;
    h_ = qordb::Connect();
    ASSERT_NE(h_, 0);
  }
  void TearDown() override { qordb::Disconnect(h_); }

  // Gives a reference into dbs_, which stays unchanged once the suite is set up.
  static const qordb::SchemaDatabase& Db(const std::string& name) {
    for (const auto& d : dbs_)
      if (qordb::AsciiUpper(d.name) == qordb::AsciiUpper(name)) return d;
    throw std::runtime_error("no database " + name);
  }

  // Finds the row whose key field holds value; the found image, or empty when none.
  std::vector<char> Find(const std::string& dbName, const std::string& record, const std::string& keyField,
                         const std::string& value) {
    const qordb::SchemaDatabase& db = Db(dbName);
    int pos = db.RecordPos(record);
    EXPECT_GE(pos, 0) << record;
    if (pos < 0) return {};
    const qordb::SchemaRecord& r = db.records[pos];
    // BuildRecord makes the search image, so a value may be written as in a seed file: "@1" and
    // the full 23 digits find the same row, and text gets converted alike.
    std::vector<char> img = schema::BuildRecord(r, {keyField}, {value}, "find");
    // The search below names no key, so the key must be defined first. Its number is built like
    // the generated constants: place 24 and field 1 give 24001.
    EXPECT_EQ(QdbDefineKey(h_, db.number, 10000 + pos, pos * 1000 + r.FieldPos(keyField)), 0);
    void* buf = img.data();
    // The image serves as question and answer: the row found is written over it. Any status but 0,
    // not just a missing row, comes back as an empty image.
    if (QdbFindRec(h_, db.number, 10000 + pos, static_cast<int>(img.size()), &buf) != 0) return {};
    return img;
  }

  // Every row of a record type in the order of its key field, as images.
  std::vector<std::vector<char>> All(const std::string& dbName, const std::string& record, const std::string& keyField) {
    const qordb::SchemaDatabase& db = Db(dbName);
    const int pos = db.RecordPos(record);
    const qordb::SchemaRecord& r = db.records[pos];
    EXPECT_EQ(QdbDefineKey(h_, db.number, 10000 + pos, pos * 1000 + r.FieldPos(keyField)), 0);
    std::vector<std::vector<char>> rows;
    // A record built without columns is all zeros but has the full length, which is the size each
    // row is read with.
    const int size = static_cast<int>(schema::BuildRecord(r, {}, {}, "size").size());
    void* buf = nullptr;
    // The first status other than 0 ends the walk, be it the end of the table or an error.
    for (int st = QdbFirstRec(h_, db.number, 10000 + pos, size, &buf); st == 0;
         st = QdbNextRec(h_, db.number, 10000 + pos, size, &buf)) {
      // The row is copied before its memory is released. buf then goes back to null, so the next
      // call starts as the first one did and is not handed a freed address.
      rows.emplace_back(static_cast<char*>(buf), static_cast<char*>(buf) + size);
      QdbFreePtr(buf);
      buf = nullptr;
    }
    return rows;
  }

  static std::string Field(const qordb::SchemaDatabase& db, const std::string& record, const std::string& field,
                           const std::vector<char>& img) {
    // The image must belong to the record named here, as the offset is taken from that record's
    // layout.
    const qordb::SchemaRecord& r = db.records[db.RecordPos(record)];
    const qordb::SchemaField& f = r.fields[r.FieldPos(field)];
    // A row that was not found reads as empty text, so the comparison fails instead of reading
    // outside the image.
    if (img.empty()) return "";
    // The length is limited by the field because a field filled to its last byte has no NUL, and
    // the read would run on into the next one.
    return std::string(img.data() + f.offset, strnlen(img.data() + f.offset, f.length));
  }

  static inline std::string folder_, error_;
  // Starts as a failure, so SetUp also stops the tests when the server could not be opened and
  // CreateAndSeed was never reached.
  static inline int status_ = -1;
  static inline std::vector<qordb::SchemaDatabase> dbs_;
  int h_ = 0;
};

// Every fixed row the module compares with or needs: database, table, key field, key.
TEST_F(SeededFolder, EveryFixedIdIsFound) {
  // The lists name the rows that must be there and say nothing of others: for Motorkiv_keverek
  // only 7, 16 and 20 are asked for, and further rows do not fail the test.
  struct Fixed {
    const char *db, *table, *field;
    std::vector<int> ids;
  } fixed[] = {
      {"ZOVUZED", "Dolgozo_tipus", "DGT_ID", {1, 2}},
      {"ZOVUZED", "Eler_tipus", "ELT_ID", {1, 3, 4, 5}},
      {"ZOVUZED", "Dolgozo_mv_tipus", "DMT_ID", {1}},
      {"ZOVUZED", "PrintInfo", "PRI_ID", {1}},
      {"ZOVUZED", "UgyfBefizTip", "UBFT_ID", {1, 2}},
      {"ZOVUZED", "Partner", "PAT_ID", {1, 2}},
      {"ZOVUZED", "CEGADAT", "CEG_ID", {1}},
      {"ECKNAPLO", "Minosites", "MIN_ID", {1, 2, 3}},
      {"ECKNAPLO", "Plakett_szin", "PLASZ_ID", {1, 2}},
      {"ECKNAPLO", "Igazololap_tipus", "IGT_ID", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"ECKNAPLO", "Naplo_tipus", "NAT_ID", {1, 2, 3}},
      {"ECKNAPLO", "Pla_potlas_ok", "PPO_ID", {1}},
      {"ECKNAPLO", "Hajtoanyag", "HA_ID", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"ECKNAPLO", "Hajt_Iglap", "HA_ID", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"ECKNAPLO", "Motorkiv_keverek", "MKK_ID", {7, 16, 20}},
      {"ECKNAPLO", "Besorolas", "BES_ID", {1, 2, 5, 11, 12, 15}},
      {"ECKNAPLO", "Osztaly", "KVO_ID", {1, 8, 9, 10, 13}},
      {"ECKNAPLO", "Szolg_hasz", "SZH_ID", {1, 2}},
      {"ECKNAPLO", "Meres_tipus", "MTIP_ID", {1, 10, 11, 19, 22, 25, 26, 27, 28, 29, 35, 41, 42, 43, 45, 46, 47,
                                              61, 62, 66, 67, 68, 69, 71, 72, 73, 74}},
      {"ECKNAPLO", "Szubj_vizs_tip", "SVT_ID", {1, 2, 3, 4, 5, 6, 7, 8, 9, 31}},
      {"ECKRAKT", "CIKK", "CIK_ID", {1, 2, 3, 4}},
      {"ECKRAKT", "RAKTAR", "RAK_ID", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"ECKRAKT", "MOZG_TIP", "MTI_ID", {1, 2}},
      {"ECKMUSZER", "TAN_FAJTA", "TAF_ID", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"ECKMUSZER", "SZUBJ_EREDMENY", "SZUE_ID", {1, 3, 4}},
      {"ECKMUSZER", "MERES_TIPUS_CSOPORT", "MTCS_ID", {1, 2, 3, 4, 5, 6, 7, 10, 11}},
      {"ECKMUSZER", "MUSZERTAN_OSZLOPOK", "MO_ID", {1, 2, 3, 4, 5, 8}},
  };
  // Each id is given as "@" and the number, which BuildRecord expands to the stored key of 23
  // digits.
  for (const Fixed& f : fixed)
    for (int id : f.ids)
      EXPECT_FALSE(Find(f.db, f.table, f.field, "@" + std::to_string(id)).empty()) << f.table << " " << id;
}

TEST_F(SeededFolder, FixedRowsCarryWhatTheModuleReads) {
  const auto& naplo = Db("ECKNAPLO");
  const auto& rakt = Db("ECKRAKT");
  // The reference is stored as a full key, so it is compared with RecordKey(3). Both targets, 3
  // and 4, are among the CIKK ids that EveryFixedIdIsFound asks for.
  EXPECT_EQ(Field(naplo, "Plakett_szin", "CIKK_ID", Find("ECKNAPLO", "Plakett_szin", "PLASZ_ID", "@1")),
            schema::RecordKey(3));
  EXPECT_EQ(Field(naplo, "Plakett_szin", "CIKK_ID", Find("ECKNAPLO", "Plakett_szin", "PLASZ_ID", "@2")),
            schema::RecordKey(4));
  // Only the first letter is fixed. For a missing row the string is empty and index 0 gives the
  // NUL, so the check fails cleanly.
  EXPECT_EQ(Field(naplo, "Igazololap_tipus", "IGT_NEV", Find("ECKNAPLO", "Igazololap_tipus", "IGT_ID", "@2"))[0], 'D');
  EXPECT_EQ(Field(Db("ZOVUZED"), "Dolgozo_tipus", "DGT_NEV", Find("ZOVUZED", "Dolgozo_tipus", "DGT_ID", "@1")),
            "Tanúsítványadó");
  // This key is the plain text of the field, so it goes without "@", which would turn it into 23
  // digits.
  std::vector<char> admin = Find("ECKNAPLO", "MUSZER", "MUS_GYARISZ", "1111111");
  ASSERT_FALSE(admin.empty());
  // Takes the eighth character. substr throws when the text has fewer than seven, which fails the
  // test as well.
  EXPECT_EQ(Field(naplo, "MUSZER", "MUS_ALK", admin).substr(7, 1), "1");
  EXPECT_EQ(Field(naplo, "MUSZER", "MUS_AKTIV", admin), "1");
  std::vector<char> receipt = Find("ECKRAKT", "MOZG_TIP", "MTI_ID", "@1");
  std::vector<char> issue = Find("ECKRAKT", "MOZG_TIP", "MTI_ID", "@2");
  // What tells the two rows apart is whether MTI_BEVET holds anything, not which text it holds.
  EXPECT_NE(Field(rakt, "MOZG_TIP", "MTI_BEVET", receipt), "");
  EXPECT_EQ(Field(rakt, "MOZG_TIP", "MTI_BEVET", issue), "");
  std::vector<char> print = Find("ZOVUZED", "PrintInfo", "PRI_ID", "@1");
  int16_t copies = 0;
  // The offset is written out, so a change to the fields at the head of PrintInfo must be carried
  // over here.
  std::memcpy(&copies, print.data() + 25, 2);
  EXPECT_EQ(copies, 3);
}

// What each format owns: the grid rows and the subjective checks of its sheet, nothing
// else; every fuel reaches a format with grid rows; the subjective answers by id.
TEST_F(SeededFolder, EachFormatOwnsTheRowsAndChecksOfItsSheet) {
  const auto& naplo = Db("ECKNAPLO");
  // From a format's key to the ids of the rows that name it. All walks the id key, so the ids
  // arrive in rising order and can be compared with a range without sorting.
  std::map<std::string, std::vector<std::string>> rowsOf, checksOf;
  for (const auto& img : All("ECKNAPLO", "Meres_tipus", "MTIP_ID"))
    rowsOf[Field(naplo, "Meres_tipus", "IGT_ID", img)].push_back(Field(naplo, "Meres_tipus", "MTIP_ID", img));
  for (const auto& img : All("ECKNAPLO", "Szubj_vizs_tip", "SVT_ID"))
    checksOf[Field(naplo, "Szubj_vizs_tip", "IGT_ID", img)].push_back(Field(naplo, "Szubj_vizs_tip", "SVT_ID", img));
  // Both ends are included: keys(5, 8) gives the four keys 5, 6, 7 and 8.
  const auto keys = [](int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(schema::RecordKey(i));
    return out;
  };
  std::set<std::string> formats;
  for (const auto& img : All("ECKNAPLO", "Igazololap_tipus", "IGT_ID"))
    formats.insert(Field(naplo, "Igazololap_tipus", "IGT_ID", img));
  // Without this count an empty table would let the loop below pass with nothing checked.
  ASSERT_EQ(formats.size(), 8u);
  // For a format without rows the map's operator[] makes an empty list, which is what the other
  // six must have. Rows whose IGT_ID is none of the eight formats are not looked at, such as
  // number 22 of Meres_tipus.
  for (const std::string& format : formats) {
    const bool petrol = format == schema::RecordKey(1), diesel = format == schema::RecordKey(2);
    EXPECT_EQ(rowsOf[format], petrol ? keys(1, 10) : diesel ? keys(11, 19) : std::vector<std::string>{}) << format;
    EXPECT_EQ(checksOf[format], petrol ? keys(1, 4) : diesel ? keys(5, 8) : std::vector<std::string>{}) << format;
  }
  for (const auto& img : All("ECKNAPLO", "Hajt_Iglap", "HA_ID")) {
    const std::string sheet = Field(naplo, "Hajt_Iglap", "IGT_ID", img);
    // Follows the fuel to its sheet's rows; a sheet that has none fails with the fuel's key in the
    // message.
    EXPECT_EQ(rowsOf[sheet].empty(), false) << "fuel " << Field(naplo, "Hajt_Iglap", "HA_ID", img);
  }
  const auto& muszer = Db("ECKMUSZER");
  // Id and text are joined so that two swapped texts fail. The whole list is compared, so a row
  // more, say under the unused id 2, fails too.
  std::vector<std::string> answers;
  for (const auto& img : All("ECKMUSZER", "SZUBJ_EREDMENY", "SZUE_ID"))
    answers.push_back(Field(muszer, "SZUBJ_EREDMENY", "SZUE_ID", img) + " " +
                      Field(muszer, "SZUBJ_EREDMENY", "SZUE_NEV", img));
  EXPECT_EQ(answers, (std::vector<std::string>{schema::RecordKey(1) + " Megfelelt",
                                               schema::RecordKey(3) + " Nem felelt meg",
                                               schema::RecordKey(4) + " Nem vizsgált"}));
}

// Follows the references between the seeded rows: a key read from one row is the search value for
// the next, so a broken reference shows up as a row not found.
TEST_F(SeededFolder, TheDemoStationIsComplete) {
  const auto& zov = Db("ZOVUZED");
  std::vector<char> site = Find("ZOVUZED", "Partner", "PAT_ID", "@1");
  std::vector<char> station = Find("ZOVUZED", "Partner", "PAT_ID", "@2");
  ASSERT_FALSE(site.empty());
  ASSERT_FALSE(station.empty());
  // PAT_ID merely finds the two rows; what ties them together is PAR_PAR_ID of the first holding
  // PAR_ID of the second.
  EXPECT_EQ(Field(zov, "Partner", "PAR_PAR_ID", site), Field(zov, "Partner", "PAR_ID", station));
  EXPECT_FALSE(Find("ZOVUZED", "Cimek", "CIM_ID", Field(zov, "Partner", "CIM_ID", site)).empty());
  EXPECT_FALSE(Find("ECKNAPLO", "Megyekod", "MEK_ID", Field(zov, "Partner", "MEK_ID", station)).empty());
  for (const char* kind : {"@1", "@2"}) {
    // Only DGT_ID is filled, as it is the key searched: 10024 is the record at place 24, and 24001
    // its field 1.
    std::vector<char> list = schema::BuildRecord(zov.records[zov.RecordPos("Dolgozo")], {"DGT_ID"}, {kind}, "t");
    // Goes in as the size of the key image and comes back as the size of the list found, so it
    // must be set anew for each kind.
    int len = static_cast<int>(list.size());
    void* key = list.data();
    void* found = nullptr;
    ASSERT_EQ(QdbFindList(h_, &len, &key, &found, 21, 10024, 24001), 0) << kind;
    EXPECT_GE(len / 530, 2) << kind;
    QdbFreePtr(found);
  }
  std::vector<char> instrument = Find("ECKNAPLO", "MUSZER", "MUS_GYARISZ", "AT600123");
  ASSERT_FALSE(instrument.empty());
  EXPECT_EQ(Field(Db("ECKNAPLO"), "MUSZER", "MUS_AKTIV", instrument), "1");
  for (const char* number : {"B1401231000126", "D1401231000126"}) {
    std::vector<char> log = Find("ECKNAPLO", "Naplo", "NAP_SZAM", number);
    ASSERT_FALSE(log.empty()) << number;
    EXPECT_EQ(Field(Db("ECKNAPLO"), "Naplo", "NAA_ID", log), schema::RecordKey(1));
  }
  // Start of a chain: this row's KEL_ID finds the TANUS_KESZLEI row, whose TAN_ID finds the
  // Tanusitvany row, which must hold NAP_ID 101. Each step is asserted, as an empty image would
  // send an empty key into the next search.
  std::vector<char> sheet = Find("ECKRAKT", "KESZLET_LEIRO", "KEL_EGYAZON", "B2600001");
  ASSERT_FALSE(sheet.empty());
  EXPECT_EQ(Field(Db("ECKRAKT"), "KESZLET_LEIRO", "RAK_ID", sheet), schema::RecordKey(4));
  std::vector<char> link = Find("ECKRAKT", "TANUS_KESZLEI", "KEL_ID", Field(Db("ECKRAKT"), "KESZLET_LEIRO", "KEL_ID", sheet));
  ASSERT_FALSE(link.empty());
  std::vector<char> cert = Find("ECKNAPLO", "Tanusitvany", "TAN_ID", Field(Db("ECKRAKT"), "TANUS_KESZLEI", "TAN_ID", link));
  ASSERT_FALSE(cert.empty());
  EXPECT_EQ(Field(Db("ECKNAPLO"), "Tanusitvany", "NAP_ID", cert), schema::RecordKey(101));
}

// Both tables are searched by a text field, so the names go in without "@". SYSDB has to list
// itself as well.
TEST_F(SeededFolder, SysdbListsEveryDatabaseAndBlobStore) {
  for (const char* name : {"SYSDB", "ZOVUZED", "ECKNAPLO", "ECKRAKT", "ECK_Qo6", "ECKMUSZER"})
    EXPECT_FALSE(Find("SYSDB", "TABLESPACE", "name", name).empty()) << name;
  for (const char* alias : {"ECMUSZER", "EDIECMSG"})
    EXPECT_FALSE(Find("SYSDB", "fileblobs", "fb_alias", alias).empty()) << alias;
}

TEST_F(SeededFolder, LoadingEverySeedAgainAddsNoRow) {
  int links = 0, rules = 0, after = 0;
  ASSERT_EQ(QdbGetCount(h_, 23, 10004, &links), 0);  // TANUS_KESZLEI: no primary key
  // Place 37 of database 22, which is ECKNAPLO: the record ERVENYES_KAPCS.
  ASSERT_EQ(QdbGetCount(h_, 22, 10037, &rules), 0);
  std::string error;
  // The same folder is read and loaded over the rows it has already given. Rows with a key replace
  // themselves, and without a key an identical row must be recognised, or the counts below would
  // grow.
  ASSERT_EQ(schema::LoadSeeds(h_, schema::ReadSeeds(SourceDir() + "/schema/seed"), dbs_, &error), 0) << error;
  ASSERT_EQ(QdbGetCount(h_, 23, 10004, &after), 0);
  EXPECT_EQ(after, links);
  ASSERT_EQ(QdbGetCount(h_, 22, 10037, &after), 0);
  EXPECT_EQ(after, rules);
}

// The table keeps its three rows while the name under @3 changes, so the row was replaced rather
// than added or skipped. The new name stays in the shared folder afterwards.
TEST_F(SeededFolder, LoadingAgainReplacesRowsByTheirKey) {
  std::vector<schema::Seed> seeds = {schema::ParseSeed(
      U8(u8"database ECKNAPLO\ntable Minosites MIN_ID MIN_NEV\n@3 | Elutasítva\n"), "again")};
  ASSERT_EQ(schema::LoadSeeds(h_, seeds, dbs_), 0);
  int count = 0;
  ASSERT_EQ(QdbGetCount(h_, 22, 10007, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Field(Db("ECKNAPLO"), "Minosites", "MIN_NEV", Find("ECKNAPLO", "Minosites", "MIN_ID", "@3")), "Elutasítva");
}

// A primary key is given once: within a file, and across the files of one load unless the
// later one begins with "overrides". Nothing of a refused load is written.
TEST_F(SeededFolder, AKeyGivenTwiceFailsTheLoadUnlessTheLaterFileOverrides) {
  const std::string minosites = "database ECKNAPLO\ntable Minosites MIN_ID MIN_NEV\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    std::string error;  // "" for a load that passes
    // Null where no row may be found afterwards; the comparison below treats it as empty text.
    const char* stored;  // MIN_NEV of @95 after it
  } cases[] = {
      {"within a file", {{"a.seed", minosites + "@95 | Egy\n@95 | Ketto\n"}},
       "ECKNAPLO.Minosites key @95 given twice: a.seed:3 and a.seed:4", nullptr},
      {"one key written two ways", {{"a.seed", minosites + "@95 | Egy\n00000000000000000000095 | Ketto\n"}},
       "ECKNAPLO.Minosites key 00000000000000000000095 given twice: a.seed:3 and a.seed:4", nullptr},
      {"across files", {{"a.seed", minosites + "@95 | Egy\n"}, {"b.seed", "# b\n" + minosites + "@95 | Ketto\n"}},
       "ECKNAPLO.Minosites key @95 given twice: a.seed:3 and b.seed:4 (a file that replaces rows begins with "
       "\"overrides\")",
       nullptr},
      {"across files, the later overriding",
       {{"a.seed", minosites + "@95 | Egy\n"}, {"b.seed", "overrides\n" + minosites + "@95 | Ketto\n"}}, "", "Ketto"},
      {"within an overriding file",
       {{"a.seed", minosites + "@95 | Egy\n"}, {"b.seed", "overrides\n" + minosites + "@95 | Ketto\n@95 | Harom\n"}},
       "ECKNAPLO.Minosites key @95 given twice: b.seed:4 and b.seed:5", nullptr},
      {"overriding the overridden",
       {{"a.seed", minosites + "@95 | Egy\n"},
        {"b.seed", "overrides\n" + minosites + "@95 | Ketto\n"},
        {"c.seed", "overrides\n" + minosites + "@95 | Harom\n"}},
       "", "Harom"},
      {"an earlier file does not override a later one",
       {{"a.seed", "overrides\n" + minosites + "@95 | Egy\n"}, {"b.seed", minosites + "@95 | Ketto\n"}},
       "ECKNAPLO.Minosites key @95 given twice: a.seed:4 and b.seed:3 (a file that replaces rows begins with "
       "\"overrides\")",
       nullptr},
      {"one key in two tables", {{"a.seed", minosites + "@95 | Egy\ntable Naplo NAP_ID NAP_SZAM\n@95 | 1\n"}}, "", "Egy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<schema::Seed> seeds;
    // The order of this list is the order of loading, which decides which file is the later one.
    for (const auto& [name, text] : c.files) seeds.push_back(schema::ParseSeed(text, name));
    std::string error;
    const int status = schema::LoadSeeds(h_, seeds, dbs_, &error);
    // The whole message is compared: table, key as written in the second row, both places, and the
    // hint about "overrides", which comes only when two files clash.
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(status == 0, c.error.empty());
    std::vector<char> row = Find("ECKNAPLO", "Minosites", "MIN_ID", "@95");
    EXPECT_EQ(Field(Db("ECKNAPLO"), "Minosites", "MIN_NEV", row), c.stored ? c.stored : "");
    if (!row.empty()) {  // gone before the next case
      void* buf = row.data();
      // Left in place, a row from a passing case would be found after the next refused load, where
      // none is expected.
      ASSERT_EQ(QdbDelRec(h_, Db("ECKNAPLO").number, 10000 + Db("ECKNAPLO").RecordPos("Minosites"),
                          static_cast<int>(row.size()), &buf),
                0);
    }
  }
  // Rows of a table without a primary key are not compared: an identical one is added once.
  int links = 0, after = 0;
  // The folder holds seeded rows of this table already, so the check is for one more than before,
  // not for a fixed number.
  ASSERT_EQ(QdbGetCount(h_, 23, 10004, &links), 0);  // TANUS_KESZLEI
  const std::string link = "database ECKRAKT\ntable TANUS_KESZLEI KEL_ID TAN_ID\n@990 | @991\n";
  // The second of two equal rows must be recognised although the first was added only moments
  // earlier, in the same load.
  ASSERT_EQ(schema::LoadSeeds(h_, {schema::ParseSeed(link + "@990 | @991\n", "a.seed")}, dbs_), 0);
  ASSERT_EQ(QdbGetCount(h_, 23, 10004, &after), 0);
  EXPECT_EQ(after, links + 1);
}

TEST_F(SeededFolder, AFailingRowLeavesNothingWritten) {
  // The row @90 is valid and stands before the failing one, so finding it afterwards would mean
  // that the load had been kept in part.
  std::vector<schema::Seed> seeds = {schema::ParseSeed(
      "database ECKNAPLO\ntable Minosites MIN_ID MIN_NEV\n@90 | Proba\n"
      "table Naplo NAP_ID NAP_SZAM\n@91 | 123456789012345678\n",  // too long for NAP_SZAM
      "bad")};
  std::string error;
  EXPECT_NE(schema::LoadSeeds(h_, seeds, dbs_, &error), 0);
  // The failing row is on the fifth line of the text: database, table, @90, the second table, then
  // @91.
  EXPECT_NE(error.find("bad:5"), std::string::npos) << error;
  EXPECT_TRUE(Find("ECKNAPLO", "Minosites", "MIN_ID", "@90").empty());
}

}  // namespace
