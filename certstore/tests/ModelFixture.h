// The certificate kinds the seed configures, loaded into an open data map on the seeded server
// with a fixed workstation and server clock; and a map whose instrument register a test fills
// by hand. Other folders' tests include this header to start from a loaded model.
#pragma once

#include <ctime>
#include <string>

#include "CertStoreTestDb.h"
#include "certstore/QorMuszMap.h"

namespace modelfixture {

// Seeded kinds: petrol with a catalytic converter (group 1), the diesel sticker replacement
// (group 6, smoke series) and the first registration of a new vehicle (group 10); the seed
// also configures @6, @7 (group 5), @8 (group 6), @10 and @11 (group 7).
inline const std::string kPetrolKind = "00000000000000000000002";
inline const std::string kDieselKind = "00000000000000000000009";
inline const std::string kFirstRegKind = "00000000000000000000013";
// The demo station's instrument, valid for the measured kinds until 2030.12.31.
inline const std::string kSerial = "AT600123";
// The group ids of the seeded kinds' grids.
inline const std::string kPetrolGroup = "00000000000000000000001";
inline const std::string kDieselGroup = "00000000000000000000006";

// 2026-06-15 10:00:00 UTC, the clock of both the workstation and the server.
constexpr std::time_t kNow = 1781517600;
inline std::time_t FixedClock() { return kNow; }

// A data map whose instrument register the test writes.
class RegisterMap : public QorMuszMap {
 public:
  InstrumentMap& Register() { return instruments; }
};

// The fifteen values an accepted instrument gives the certificate, in their order.
inline const char* const kInstrumentValues[] = {"MUSZER_GYARTO_VERZIO",
                                                "MUSZER_GYARTO",
                                                "MUSZER_VERZIO",
                                                "MUSZER_CRC",
                                                "MUSZER_ALKALMAS",
                                                "MUSZER_JOVAHAGYASI_SZAM",
                                                "MUSZER_KFF_ENGEDELYSZAM",
                                                "MUSZER_HITELESITES_ERVENYES",
                                                "MUSZER_HITELESITES_NEV",
                                                "MUSZER_HITELESITES_CIM",
                                                "MUSZER_HITELESITES_VEGEZTE",
                                                "MUSZER_PONTOSSAG_NEV",
                                                "MUSZER_PONTOSSAG_CIM",
                                                "MUSZER_PONTOSSAG_VEGEZTE",
                                                "MUSZER_PONTOSSAG_ERVENYES"};

// Declares the serial and the fifteen instrument values as typed data of a hand-built tree.
inline void AddInstrumentFields(MuszTree& tree) {
  tree["ADATOK"]["ERTEKEK"]["MUSZER_GYARISZAM"] = "";
  tree["ELLENORIZENDO"]["MEZOTIPUSOK"]["MUSZER_GYARISZAM"] = "1";
  for (const char* name : kInstrumentValues) {
    tree["ADATOK"]["ERTEKEK"][name] = "";
    tree["ELLENORIZENDO"]["MEZOTIPUSOK"][name] = "1";
  }
}

// An instrument entry that passes every test for any kind: active, valid far ahead.
inline std::map<std::string, std::string> UsableInstrument(const std::string& maker) {
  return {{"MUS_AKTIV", "1"},
          {"MUS_HITELERV", "2999.12.31."},
          {"MUS_KALIB_VEG", "2999.12.31."},
          {"MUS_ALK", "11111111"},
          {"MUS_GYART", maker}};
}

// The seeded station with one open data map and both clocks at kNow.
class SeededModel : public certtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    SetWorkstationClock(FixedClock);
    qordb::SetClock(static_cast<int32_t>(kNow));
    ASSERT_EQ(map.Open(handle), 0);
  }
  void TearDown() override {
    SetWorkstationClock(nullptr);
    ServerTest::TearDown();
  }

 public:
  // Deletes the row whose unique key field holds value.
  void Delete(const char* db, const char* table, const char* key, const std::string& value) {
    RdmTable rows(Db(db), table);
    rows[key] = value;
    ASSERT_TRUE(rows.Find(key)) << table << " " << value;
    rows.SetIndex(key);
    ASSERT_TRUE(rows.Delete(1));
  }
  // Adds rows written as a seed file (ASCII only).
  void Seed(const std::string& text) {
    std::string why;
    ASSERT_EQ(schema::LoadSeeds(reinterpret_cast<QdbHandle>(static_cast<intptr_t>(handle)),
                                {schema::ParseSeed(text, "test")}, schema::BuiltInDatabases(), &why),
              0)
        << why;
  }
  // Loads kind into the map; the status, with the error text in error.
  int Load(const std::string& kind) {
    error.clear();
    return map.LoadModel(kind, &error);
  }

  QorMuszMap map;
  std::string error;
};

}  // namespace modelfixture
