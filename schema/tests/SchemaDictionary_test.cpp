// The database definitions: every record, field and key number the module uses, found by
// name and by number in each database's dictionary, the compound keys' members, and the
// description block the server hands out for each database.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/qordb/QdbSchema.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/AllSchemas.h"
#include "schema/ECKMUSZER.h"
#include "schema/ECKRAKT.h"
#include "schema/ECK_Qo6.h"
#include "schema/SeedLoader.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"

namespace {

// The generated constants carry the numbers the module relies on.
static_assert(zovuzed::KEY_Dolgozo_DGT_TOR_NEV == 24016 && zovuzed::KEY_Dolgozo_DGT_TOR_AZON == 24017);
// The numbers follow from places: 32004 is field 4 of record 32. A definition that gains or loses
// a record or field ahead of these stops the compile here, before a test runs.
static_assert(zovuzed::KEY_Dolg_jog_OEK_DOL == 32004 && zovuzed::KEY_Telephely_Jog_TJK_PAR == 33004);
// Record types are 10000 plus the record's place, so PrintInfo at place 40 is 10040 and
// Dolgozo_jel at place 27 is 10027.
static_assert(zovuzed::REC_PrintInfo == 10040 && zovuzed::REC_Dolgozo_jel == 10027);
static_assert(ecknaplo::KEY_Tanusitvany_TAN_TANADO == 27033 && ecknaplo::KEY_Naplo_NAT_NAA == 31005);
static_assert(ecknaplo::KEY_Oszt_Besor_KVO_HA == 53005 && ecknaplo::KEY_Gepj_ugyfel_GJ_AKTIV == 43005);
static_assert(ecknaplo::REC_KESZLEI_SZAMLATET == 10066 && ecknaplo::REC_SZAMLAF_TAN == 10067);
// Two keys of one record, both numbered from record 9; the second has one member more, as
// CompoundKeysHaveTheirMembers shows.
static_assert(ECKRAKT::KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON == 9006 &&
              ECKRAKT::KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON_MENNYI == 9008);
static_assert(ECKRAKT::KEY_KESZLET_CIK_RAK == 11005 && ECKRAKT::KEY_ARLISTA_LISTA_CIKK_TIPUS == 8006);
// Both sizes are odd, which a struct with a two- or four-byte member can have only when it is
// packed without padding.
static_assert(sizeof(zovuzed::Oka_Ugy) == 275 && sizeof(zovuzed::Ido_Ugy1) == 279);

// One expectation about one field. The spelling may differ in letter case from the definition, as
// DOLGOZO does from Dolgozo, so entries can be matched only by a lookup that ignores case.
struct Named {
  const char *db, *record, *field;
  int number;  // field or key number; the record type is 10000 + number / 1000
  // Entries that give four values are keys; a field that must not be a key says false as its fifth
  // value, and that is checked just as strictly.
  bool key = true;
};

// Every number the module uses, as the records lay them out.
const Named kNamed[] = {
    {"ZOVUZED", "ZOVUZEDSYS", "TABLE_NAME", 0},
    {"ZOVUZED", "Felhasznalo", "FEL_ID", 1000},
    {"ZOVUZED", "CIMEK", "CIM_ID", 2000},
    {"ZOVUZED", "Eler_tipus", "ELT_ID", 3000},
    {"ZOVUZED", "Oka_Ugy", "OKA_ID", 9000},
    {"ZOVUZED", "Ido_Ugy", "IDO_ID", 10000},
    {"ZOVUZED", "Oka_Tan", "OKA_ID", 11000},
    {"ZOVUZED", "Ido_Tan", "IDO_ID", 12000},
    {"ZOVUZED", "Dolgozo_tipus", "DGT_ID", 14000},
    {"ZOVUZED", "Ido_Tan1", "IDO_ID", 15000},
    {"ZOVUZED", "Oka_Tan1", "OKA_ID", 16000},
    {"ZOVUZED", "Dolgozo_mv_tipus", "DMT_ID", 17000},
    {"ZOVUZED", "Oka_Ugy1", "OKA_ID", 18000},
    {"ZOVUZED", "Ido_Ugy1", "IDO_ID", 19000},
    {"ZOVUZED", "Oklev_erv_kat", "OEK_ID", 21000},
    {"ZOVUZED", "ELERHETOSEG", "ele_id", 22000},
    {"ZOVUZED", "PARTNER", "PAR_ID", 23000},
    {"ZOVUZED", "PARTNER", "PAT_ID", 23003},
    {"ZOVUZED", "DOLGOZO", "DOL_ID", 24000},
    {"ZOVUZED", "DOLGOZO", "DGT_ID", 24001},
    {"ZOVUZED", "DOLGOZO", "DOL_NEV", 24003},
    {"ZOVUZED", "DOLGOZO", "DGT_TOR_NEV", 24016},
    {"ZOVUZED", "DOLGOZO", "DGT_TOR_AZON", 24017},
    {"ZOVUZED", "DOLGOZO_MEGVONAS", "MEG_ID", 26000},
    {"ZOVUZED", "DOLGOZO_MEGVONAS", "DOL_ID", 26006},
    {"ZOVUZED", "Dolgozo_jel", "DJE_ID", 27000},
    {"ZOVUZED", "Cegad_Eler", "CEG_ID", 29001},
    {"ZOVUZED", "Dolg_eler", "ele_id", 30000},
    {"ZOVUZED", "Dolg_eler", "DOL_ID", 30001},
    {"ZOVUZED", "Telephely_Jog_Kat", "TJK_ID", 31000},
    {"ZOVUZED", "Dolg_jog", "OEK_DOL", 32004},
    {"ZOVUZED", "Telephely_Jog", "TJK_PAR", 33004},
    {"ZOVUZED", "CEGADAT", "CEG_ID", 36000},
    {"ZOVUZED", "PrintInfo", "PRI_ID", 40000},
    {"ZOVUZED", "Information", "INF_ID", 41000},
    {"ZOVUZED", "ugyfbefiztip", "UBFT_Aktiv", 42002, false},
    {"ECKNAPLO", "ECKNaploSys", "TABLE_NAME", 0},
    {"ECKNAPLO", "MEGYEKOD", "MEK_ID", 1000},
    {"ECKNAPLO", "Hajtoanyag", "HA_ID", 2000},
    {"ECKNAPLO", "Motorkiv_keverek", "MKK_ID", 3000},
    {"ECKNAPLO", "PLAKETT_SZIN", "PLASZ_ID", 4000},
    {"ECKNAPLO", "Plakett_Szin", "CIKK_ID", 4002, false},
    {"ECKNAPLO", "Osztaly", "KVO_ID", 6000},
    {"ECKNAPLO", "Minosites", "MIN_ID", 7000},
    {"ECKNAPLO", "Pla_potlas_ok", "PPO_ID", 8000},
    {"ECKNAPLO", "POTLAS_TANUS", "TAN_ID", 10001},
    {"ECKNAPLO", "Naplo_tipus", "NAT_ID", 11000},
    {"ECKNAPLO", "Gepj_fajtak", "GJF_ID", 16000},
    {"ECKNAPLO", "Szolg_hasz", "SZH_ID", 17000},
    {"ECKNAPLO", "ERVENYESSEG", "ERV_ID", 21000},
    {"ECKNAPLO", "ELETKOR", "ELK_ID", 22000},
    {"ECKNAPLO", "UGYFEL", "UF_ID", 24000},
    {"ECKNAPLO", "SZUBJ_VIZS_TIP", "SVT_ID", 25000},
    {"ECKNAPLO", "Besorolas", "BES_ID", 26000},
    {"ECKNAPLO", "TANUSITVANY", "TAN_ID", 27000},
    {"ECKNAPLO", "TANUSITVANY", "NAP_ID", 27002},
    {"ECKNAPLO", "TANUSITVANY", "TAN_RENDSZAM", 27011},
    {"ECKNAPLO", "TANUSITVANY", "TAN_ALVAZSZAM", 27017},
    {"ECKNAPLO", "TANUSITVANY", "TAN_LETREHOZAS", 27030},
    {"ECKNAPLO", "TANUSITVANY", "TAN_TANADO", 27033},
    {"ECKNAPLO", "TANUSITVANY", "IGT_ID", 27048, false},
    {"ECKNAPLO", "GEPJARMU", "GJ_ID", 28000},
    {"ECKNAPLO", "GEPJARMU", "GJ_RENDSZAM", 28007},
    {"ECKNAPLO", "GEPJARMU", "GJ_ALVAZSZAM", 28014},
    {"ECKNAPLO", "NAPLO_ESEMENY", "NAP_ID", 29006},
    {"ECKNAPLO", "MERES_TIPUS", "MTIP_ID", 30000},
    {"ECKNAPLO", "NAPLO", "NAP_ID", 31000},
    {"ECKNAPLO", "NAPLO", "NAT_ID", 31001},
    {"ECKNAPLO", "NAPLO", "NAA_ID", 31002},
    {"ECKNAPLO", "NAPLO", "NAP_SZAM", 31003},
    {"ECKNAPLO", "NAPLO", "NAT_NAA", 31005},
    {"ECKNAPLO", "MERESI_EREDMENY", "TAN_ID", 35003},
    {"ECKNAPLO", "ERV_REL_KAPCS", "EREK_ID", 36000},
    {"ECKNAPLO", "ERVENYES_KAPCS", "ERK_ID", 37000},
    {"ECKNAPLO", "NAPLO_INC", "NAI_ID", 38000},
    {"ECKNAPLO", "NAPLO_INC", "NAT_ID", 38001},
    {"ECKNAPLO", "SZUBJEKTIV", "TAN_ID", 39001},
    {"ECKNAPLO", "GYARI_ADAT", "MEE_ID", 41002},
    {"ECKNAPLO", "Gepj_Ugyfel", "UF_ID", 43002},
    {"ECKNAPLO", "Gepj_Ugyfel", "GJUF_KEZDET", 43003, false},
    {"ECKNAPLO", "Gepj_Ugyfel", "GJ_AKTIV", 43005},
    {"ECKNAPLO", "MOTKEV_ERVKAP", "ERK_ID", 46001},
    {"ECKNAPLO", "MOTKEV_ERVKAP", "MKK_ERK", 46002},
    {"ECKNAPLO", "ERVRELKAP_ERVKAP", "ERK_ID", 48001},
    {"ECKNAPLO", "Hajt_Iglap", "HA_ID", 51000},
    {"ECKNAPLO", "Oszt_Besor", "KVO_HA", 53005},
    {"ECKNAPLO", "MARKLOG", "MAR_ID", 54000},
    {"ECKNAPLO", "Szamla_fej", "SZF_ID", 62000},
    {"ECKNAPLO", "Szamla_fej", "SZF_KELT", 62006},
    {"ECKNAPLO", "Szamla_fej", "SZF_SZAMLASZAM", 62007},
    {"ECKNAPLO", "Szamla_fej", "SZF_ADOSZAM", 62014, false},
    {"ECKNAPLO", "SZAMLA_TETEL", "SZF_ID", 63001},
    {"ECKNAPLO", "KESZLEI_SZAMLATET", "SZE_ID", 66001},
    {"ECKNAPLO", "SZAMLAF_TAN", "SZF_ID", 67000},
    {"ECKNAPLO", "SZAMLAF_TAN", "TAN_ID", 67001},
    {"ECKNAPLO", "MUSZER", "mus_gyarisz", 68002},
    {"ECKNAPLO", "MUSZER", "mus_web_login_psw", 68019, false},
    {"ECKNAPLO", "MUSZERTAN_MEZOK", "MTM_NAME", 71000},
    {"ECKNAPLO", "MessageStore", "Dir_Proc", 72010},
    {"ECKNAPLO", "Ugyf_eler", "UF_ID", 73001},
    {"ECKNAPLO", "MessageOutbox", "MO_MS_ID", 74000},
    {"ECKRAKT", "ECKRAKTSYS", "TABLE_NAME", 0},
    {"ECKRAKT", "MOZG_TIP", "MTI_ID", 1000},
    {"ECKRAKT", "AFAKULCS", "AFK_ID", 2000},
    {"ECKRAKT", "TANUS_KESZLEI", "KEL_ID", 4000},
    {"ECKRAKT", "TANUS_KESZLEI", "TAN_ID", 4001},
    {"ECKRAKT", "ARLISTA", "ARL_ID", 8000},
    {"ECKRAKT", "ARLISTA", "LISTA_CIKK_TIPUS", 8006},
    {"ECKRAKT", "KESZLET_LEIRO", "KEL_ID", 9000},
    {"ECKRAKT", "KESZLET_LEIRO", "KEL_EGYAZON", 9003},
    {"ECKRAKT", "KESZLET_LEIRO", "CIK_RAK_EGYAZON", 9006},
    {"ECKRAKT", "KESZLET_LEIRO", "CIK_RAK_EGYAZON_MENNYI", 9008},
    {"ECKRAKT", "RAKTAR", "RAK_ID", 10000},
    {"ECKRAKT", "KESZLET", "KESZ_ID", 11000},
    {"ECKRAKT", "KESZLET", "CIK_RAK", 11005},
    {"ECKRAKT", "MOZGAS_TETEL", "MZT_ID", 12000},
    {"ECKRAKT", "MOZGAS_TETEL", "MOZ_ID", 12001},
    {"ECKRAKT", "MOZGAS_TETEL", "RAK_ID", 12003},
    {"ECKRAKT", "MOZGTET_KESZLEI", "MZT_ID", 13001},
    {"ECKRAKT", "MOZGTET_KESZLEI", "KEL_ID", 13002},
    {"ECKRAKT", "MOZGAS", "MOZ_ID", 14000},
    {"ECKRAKT", "CIKK", "CIK_ID", 15000},
    {"ECK_Qo6", "UgyfelLink", "S_UGY_ID", 1000},
    {"ECK_Qo6", "MunkalapLink", "S_MLAP_ID", 2000},
    {"ECK_Qo6", "MunkalapLink", "K_TAN_ID", 2001},
    {"ECKMUSZER", "ECKMUSZERSYS", "TABLE_NAME", 0},
    {"ECKMUSZER", "XML_BLOB_HEADER", "XBH_MERES_AZONOSITO_S", 1013},
    {"ECKMUSZER", "TAN_FAJTA", "TAF_ID", 2000},
    {"ECKMUSZER", "TAN_FAJTA_FELTETEL", "HA_ID_KVO_ID", 3003},
    {"ECKMUSZER", "TANF_MEREST", "TAF_ID_MTCS_ID", 10004},
    {"ECKMUSZER", "MUSZERTAN_CELLAK", "MTCS_ID_MTIP_ID", 12007},
    {"ECKMUSZER", "TANF_NYOMTAT_ADATOK", "TAF_ID_MTM_NAME", 15005},
    {"ECKMUSZER", "ERTEKELES", "E_NEV", 17001, false},
};

// Parses the definitions once, on the first call, and hands out references into that static
// vector, so a reference stays good for the whole run. An unknown name throws, which gtest reports
// as a failure of the calling test.
const qordb::SchemaDatabase& Database(const std::string& name) {
  static const std::vector<qordb::SchemaDatabase> dbs = schema::BuiltInDatabases();
  for (const auto& d : dbs)
    if (qordb::AsciiUpper(d.name) == qordb::AsciiUpper(name)) return d;
  throw std::runtime_error("no database " + name);
}

// Checks each entry both ways, since code may go either way: from the names to places through
// RecordPos and FieldPos, then from the places back to the name through the records and fields
// vectors. For DGT_TOR_NEV, 24016 must be what the names lead to, and field 16 of record 24 must
// bear that name.
TEST(SchemaDictionary, FindsEveryNamedFieldByNameAndByNumber) {
  for (const Named& n : kNamed) {
    const qordb::SchemaDatabase& db = Database(n.db);
    // Undoes the numbering of the generated constants: 24016 / 1000 is record 24 and 24016 % 1000
    // is field 16. This splits cleanly as long as no record has more than 1000 fields.
    const int recPos = n.number / 1000, fldPos = n.number % 1000;
    EXPECT_EQ(db.RecordPos(n.record), recPos) << n.db << " " << n.record;
    // ASSERT rather than EXPECT, because the next line indexes with recPos, and a place past the
    // end would be undefined behaviour instead of a failed test.
    ASSERT_LT(recPos, static_cast<int>(db.records.size())) << n.record;
    const qordb::SchemaRecord& r = db.records[recPos];
    EXPECT_EQ(r.FieldPos(n.field), fldPos) << n.record << "." << n.field;
    // Guards the two uses of fldPos as an index below, as the check on recPos does for the
    // records.
    ASSERT_LT(fldPos, static_cast<int>(r.fields.size())) << n.record << "." << n.field;
    // The way back, from place to name. Both sides are put in upper case because the table's
    // spelling need not be the definition's.
    EXPECT_EQ(qordb::AsciiUpper(r.fields[fldPos].name), qordb::AsciiUpper(n.field)) << n.number;
    // Compares two truth values, so it fails in both directions: when a key has lost its kind, and
    // when a field marked false in the table has become a key.
    EXPECT_EQ(r.fields[fldPos].keyKind != 'n', n.key) << n.record << "." << n.field;
  }
}

// A compound key is itself a field, of type 'k', that refers to other fields of its record. The
// names are compared as a vector, so the order of the members counts as well as the set: CIK_RAK
// with RAK_ID ahead of CIK_ID would fail.
TEST(SchemaDictionary, CompoundKeysHaveTheirMembers) {
  struct Compound {
    const char *db, *record, *key;
    std::vector<std::string> members;
  } keys[] = {
      {"ZOVUZED", "Dolgozo", "DGT_TOR_NEV", {"DGT_ID", "DOL_TOROLT", "DOL_NEV"}},
      {"ZOVUZED", "Dolgozo", "DGT_TOR_AZON", {"DGT_ID", "DOL_TOROLT", "DOL_AZONOSITO"}},
      {"ZOVUZED", "Dolg_jog", "OEK_DOL", {"OEK_ID", "DOL_ID"}},
      {"ECKNAPLO", "Naplo", "NAT_NAA", {"NAT_ID", "NAA_ID"}},
      {"ECKNAPLO", "Gepj_ugyfel", "GJ_AKTIV", {"GJ_ID", "GJUF_VEGE"}},
      {"ECKNAPLO", "Motkev_ervkap", "MKK_ERK", {"MKK_ID", "ERK_ID"}},
      {"ECKNAPLO", "Oszt_Besor", "KVO_HA", {"KVO_ID", "HA_ID"}},
      {"ECKNAPLO", "MessageStore", "Dir_Proc", {"MS_Direction", "MS_Process"}},
      {"ECKRAKT", "ARLISTA", "LISTA_CIKK_TIPUS", {"ARL_LISTA_ID", "CIK_ID", "ARL_TIPUS_ID"}},
      {"ECKRAKT", "KESZLET_LEIRO", "CIK_RAK_EGYAZON", {"CIK_ID", "RAK_ID", "KEL_EGYAZON"}},
      {"ECKRAKT", "KESZLET_LEIRO", "CIK_RAK_EGYAZON_MENNYI", {"CIK_ID", "RAK_ID", "KEL_EGYAZON", "KEL_MENNYI"}},
      {"ECKRAKT", "KESZLET", "CIK_RAK", {"CIK_ID", "RAK_ID"}},
      {"ECKMUSZER", "TAN_FAJTA_FELTETEL", "HA_ID_KVO_ID", {"HA_ID", "KVO_ID"}},
      {"ECKMUSZER", "TANF_MEREST", "TAF_ID_MTCS_ID", {"TAF_ID", "MTCS_ID"}},
      {"ECKMUSZER", "MUSZERTAN_CELLAK", "MTCS_ID_MTIP_ID", {"MTCS_ID", "MTIP_ID"}},
      {"ECKMUSZER", "TANF_NYOMTAT_ADATOK", "TAF_ID_MTM_NAME", {"TAF_ID", "MTM_NAME"}},
  };
  for (const Compound& k : keys) {
    const qordb::SchemaDatabase& db = Database(k.db);
    // The places are used as indexes at once, so the record and key named above must exist. Each
    // of these keys also stands in kNamed, so a name that has gone shows up in
    // FindsEveryNamedFieldByNameAndByNumber as well. Add a new key to both tables.
    const qordb::SchemaRecord& r = db.records[db.RecordPos(k.record)];
    const qordb::SchemaField& f = r.fields[r.FieldPos(k.key)];
    // Stops before members is read if the field is of another type, where the comparison would say
    // little.
    ASSERT_EQ(f.type, 'k') << k.key;
    std::vector<std::string> names;
    // Members are held as places in the same record. For DGT_TOR_NEV the first is place 1 and the
    // last place 3, as 24001 for DGT_ID and 24003 for DOL_NEV show; turned into names, a mismatch
    // can be read in the test's output.
    for (int m : f.members) names.push_back(r.fields[m].name);
    EXPECT_EQ(names, k.members) << k.key;
  }
}

// These five databases open with a record named after the database plus SYS, whose first field is
// the key TABLE_NAME. With nocase set, two spellings of a table's name meet in one key value, so
// they cannot lead to two rows.
TEST(SchemaDictionary, CounterNamesIgnoreLetterCase) {
  for (const char* name : {"ZOVUZED", "ECKNAPLO", "ECKRAKT", "ECKMUSZER", "ECK_Qo6"}) {
    const qordb::SchemaDatabase& db = Database(name);
    // Place 0 is required, not mere presence, because the next line goes straight to records[0].
    // For ECKNAPLO the name asked for is ECKNAPLOSYS while kNamed has ECKNaploSys, so the lookup
    // has to ignore letter case here too.
    ASSERT_EQ(db.RecordPos(std::string(name) + "SYS"), 0) << name;
    const qordb::SchemaField& f = db.records[0].fields[0];
    EXPECT_TRUE(f.name == "TABLE_NAME" && f.keyKind == 'u' && f.nocase) << name;
  }
}

// Creates every listed definition on a server over a fresh folder and compares the block it hands
// out with one built in this test from the same text. The definitions are taken in the order of
// kAllSchemas.
TEST(SchemaDictionary, TheServerHandsOutEachDictionary) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ec-dict-XXXXXX").string();
  // mkdtemp writes the real name over the six X characters, so it needs the writable buffer of
  // tmpl and cannot take a literal. The folder it makes is new and empty, so no database can be
  // there already.
  const std::string folder = mkdtemp(tmpl.data());
  ASSERT_EQ(qordb::OpenServer(folder), 0);
  int h = qordb::Connect();
  for (int i = 0; i < schema::kAllSchemasCount; ++i) {
    // Parsed apart from the server, which gets the raw text below. The result supplies the number
    // and name for opening and the block to expect.
    const qordb::SchemaDatabase db = qordb::ParseSchema(schema::kAllSchemas[i].text);
    ASSERT_EQ(qordb::CreateDatabase(schema::kAllSchemas[i].text), 0) << db.name;
    ASSERT_EQ(QdbOpenDbExA(h, db.number, db.name.c_str(), 0), 0) << db.name;
    void* block = nullptr;
    int len = 0;
    ASSERT_EQ(QdbGetDbDescription(h, db.number, &block, &len), 0) << db.name;
    const std::vector<uint8_t> expected = qordb::BuildDescriptionBlock(db);
    // The pointer and length are copied into a vector so that one comparison covers both size and
    // content; a block that is merely longer fails too.
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + len), expected)
        << db.name;
    // The vector above holds a copy, so the server's memory can go back now; it is released
    // through the server's own call, not with free or delete.
    QdbFreePtr(block);
  }
  // The order matters: the connection goes before its server, and the server before the folder its
  // files lie in.
  qordb::Disconnect(h);
  qordb::CloseServer();
  std::filesystem::remove_all(folder);
}

}  // namespace
