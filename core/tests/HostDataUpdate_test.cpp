/*
 * Tests UpdateData and SetData, which take a host's customer record with vehicle, address and
 * contacts and store it in tables of three databases. HostCustomer holds the record, and its Wire
 * links the parts and fills in their lengths, so a test changes the data first, calls Wire, and
 * spoils pointers or lengths only afterwards. Row counts taken before and after show what an
 * update created, removed or left alone. The tests cover creating and overwriting, refusals that
 * must leave the rows as they were, joining a transaction the host has opened, and updates that
 * find nothing to change.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/tests/EcMainFixture.h"
#include "dbclient/DbDescMap.h"
#include "platform/qordb/QorDbHost.h"

namespace {

using coretest::CodeOf;
using coretest::HostCustomer;

class HostDataUpdateTest : public coretest::EcMainTest {
 protected:
  // Rows of every table the update writes.
  std::vector<int> Counts() {
    // The tests address these counts by position: 0 the client link, 1 client, 2 vehicle, 3
    // vehicle-client link, 4 contact links, 5 addresses, 6 contact data. A table inserted in the
    // middle would shift the indexes they use.
    return {Rows("ECK_Qo6", "UgyfelLink"), Rows("ecknaplo", "Ugyfel"),    Rows("ecknaplo", "Gepjarmu"),
            Rows("ecknaplo", "Gepj_ugyfel"), Rows("ecknaplo", "Ugyf_eler"), Rows("zovuzed", "Cimek"),
            Rows("zovuzed", "Elerhetoseg")};
  }
  // Translates the host's number into the stored client key through the link table; the tests take
  // an empty result to mean that the customer was never stored.
  std::string ClientId(int32_t hostId) {
    return Column("ECK_Qo6", "UgyfelLink", "S_UGY_ID", std::to_string(hostId), "K_UGY_ID");
  }
  // The stored vehicle gets the environmental codes the job windows need.
  void CompleteVehicle(const std::string& vehicleId) {
    DbDescription d = (*dmShared->GetDbDescMap())["ecknaplo"];
    RdmTable v(d, "Gepjarmu");
    v["GJ_ID"] = vehicleId;
    // The row is found first so that Update writes to the existing vehicle; a failed ASSERT leaves
    // only this helper.
    ASSERT_TRUE(v.Find("GJ_ID"));
    for (const char* column : {"MKK_ID", "GJF_ID", "HA_ID", "SZH_ID", "KVO_ID", "BES_ID"})
      v[column] = "00000000000000000000001";
    v.Update(1);
  }
  // The contact rows of a client: "kind datum" in link order.
  std::vector<std::string> Contacts(const std::string& clientId) {
    DbDescription log = (*dmShared->GetDbDescMap())["ecknaplo"];
    RdmTable links(log, "Ugyf_eler");
    links["UF_ID"] = clientId;
    std::vector<std::string> out;
    if (!links.Select("UF_ID", rdmBeforeFirst)) return out;
    while (links.Fetch()) {
      const std::string id = links["ele_id"];
      // The key has 23 characters, so substr(20) keeps the last three: "00000000000000000000003"
      // becomes "003". A link whose datum row is gone would give an empty text, and substr would
      // throw, so a dangling link cannot pass unnoticed.
      out.push_back(Column("zovuzed", "Elerhetoseg", "ele_id", id, "ELT_ID").substr(20) + " " +
                    Column("zovuzed", "Elerhetoseg", "ele_id", id, "ELE_ADAT"));
    }
    return out;
  }
};

TEST_F(HostDataUpdateTest, ANewCustomerCreatesItsRowsAndARepeatOverwritesThem) {
  EcMain& m = Started();
  const std::vector<int> before = Counts();
  HostCustomer c(5001, "Kiss Péter");
  AnsiString vehicleId;
  m.UpdateData(c.Wire(), &vehicleId, false);

  std::vector<int> expected = before;
  // One new row each for the client link, client, vehicle, vehicle-client link and address. The
  // two contacts add two link rows and two data rows, at indexes 4 and 6.
  for (int i : {0, 1, 2, 3, 5}) ++expected[i];
  expected[4] += 2;
  expected[6] += 2;
  EXPECT_EQ(expected, Counts());
  const std::string clientId = ClientId(5001);
  ASSERT_FALSE(clientId.empty());
  EXPECT_EQ("Kiss Péter", Column("ecknaplo", "Ugyfel", "UF_ID", clientId, "UF_NEV"));
  EXPECT_EQ(vehicleId, Column("ecknaplo", "Gepj_ugyfel", "UF_ID", clientId, "GJ_ID"));
  EXPECT_EQ("ABC-123", Column("ecknaplo", "Gepjarmu", "GJ_ID", vehicleId, "GJ_RENDSZAM"));
  EXPECT_EQ("20080415", Column("ecknaplo", "Gepjarmu", "GJ_ID", vehicleId, "GJ_FORGALOMBA"));
  const std::string addressId = Column("ecknaplo", "Ugyfel", "UF_ID", clientId, "CIM_ID");
  EXPECT_EQ("Fő utca", Column("zovuzed", "Cimek", "cim_id", addressId, "CIM_KOZTER"));
  EXPECT_EQ(std::vector<std::string>({"003 +36 1 234 5678", "001 kiss@example.hu"}), Contacts(clientId));

  // Again: the same rows overwritten, the contacts replaced.
  HostCustomer again(5001, "Kiss Péter Pál");
  ec::SetHostText(again.vehicle.plate, "XYZ-999");
  ec::SetHostText(again.address.street, "Kossuth tér");
  // Two contacts become one, so both contact counts fall by one while the others stay; the kind
  // given as 0 is stored under the key ending in 001.
  again.contacts.clear();
  again.AddContact("06 30 111 2222", 0);
  AnsiString sameVehicle;
  m.UpdateData(again.Wire(), &sameVehicle, false);
  expected[4] -= 1;
  expected[6] -= 1;
  EXPECT_EQ(expected, Counts());
  EXPECT_EQ(vehicleId, sameVehicle);
  EXPECT_EQ("Kiss Péter Pál", Column("ecknaplo", "Ugyfel", "UF_ID", clientId, "UF_NEV"));
  EXPECT_EQ("XYZ-999", Column("ecknaplo", "Gepjarmu", "GJ_ID", vehicleId, "GJ_RENDSZAM"));
  EXPECT_EQ(addressId, Column("ecknaplo", "Ugyfel", "UF_ID", clientId, "CIM_ID"));
  EXPECT_EQ("Kossuth tér", Column("zovuzed", "Cimek", "cim_id", addressId, "CIM_KOZTER"));
  EXPECT_EQ(std::vector<std::string>({"001 06 30 111 2222"}), Contacts(clientId));

  // Without an address the stored one goes.
  again.withAddress = false;
  // The vehicle result may be null when the caller does not want it. The address row is deleted
  // and the client's reference to it is emptied, so no key is left pointing at a removed row.
  m.UpdateData(again.Wire(), nullptr, false);
  expected[5] -= 1;
  EXPECT_EQ(expected, Counts());
  EXPECT_EQ("", Column("ecknaplo", "Ugyfel", "UF_ID", clientId, "CIM_ID"));
  EXPECT_EQ("", Column("zovuzed", "Cimek", "cim_id", addressId, "CIM_ID"));
}

TEST_F(HostDataUpdateTest, RefusalsChangeNothing) {
  EcMain& m = Started();
  HostCustomer known(6001, "Nagy Anna");
  AnsiString vehicleId;
  m.UpdateData(known.Wire(), &vehicleId, false);

  // The cases need negative lengths themselves, so the marker for "leave the length alone" is a
  // value none of them uses.
  constexpr int kAsTheyAre = INT32_MIN;
  struct Case {
    const char* name;
    int32_t hostId;
    bool jobMode;
    bool complete;            // the stored vehicle has its environmental codes
    // A date as the decimal number yyyymmdd: 20080431 is refused because April has 30 days, and
    // 20081301 because of its month 13.
    int32_t firstRegistration;
    int contactBytes;         // kAsTheyAre: the contacts as they are
    int code;
    const char* text;
  } cases[] = {
      {"job mode, incomplete vehicle", 6001, true, false, 20080415, kAsTheyAre, -1, "A jármű környezetvédelmi adatai hiányosak!"},
      {"job mode, unknown customer", 6999, true, true, 20080415, kAsTheyAre, -1, "Ügyfél adat nem található!"},
      {"job mode, 31 April", 6001, true, true, 20080431, kAsTheyAre, -1, "A forgalomba helyezés ideje nincs megadva, vagy hibás!"},
      {"new customer, month 13", 6002, false, false, 20081301, kAsTheyAre, -1, "A forgalomba helyezés ideje nincs megadva, vagy hibás!"},
      {"contacts of 83 bytes", 6001, false, false, 20080415, 83, 3, "Hibás adatméret!"},
      // -78 is 4294967218 unsigned, a multiple of 82.
      {"contacts of -78 bytes", 6001, false, false, 20080415, -78, 3, "Hibás adatméret!"},
      {"contacts of -82 bytes", 6001, false, false, 20080415, -82, 3, "Hibás adatméret!"},
      // Beyond 99991231 the year wraps in 16 bits: 655360000 would be "no date", 675440415 15 April 2008.
      {"date 655360000", 6001, false, false, 655360000, kAsTheyAre, -1, "A forgalomba helyezés ideje nincs megadva, vagy hibás!"},
      {"date 675440415", 6001, false, false, 675440415, kAsTheyAre, -1, "A forgalomba helyezés ideje nincs megadva, vagy hibás!"},
      {"date -20080415", 6001, false, false, -20080415, kAsTheyAre, -1, "A forgalomba helyezés ideje nincs megadva, vagy hibás!"},
  };
  for (const Case& c : cases) {
    // The codes stay in the stored vehicle for the rest of the loop, so the case with the
    // incomplete vehicle has to come first.
    if (c.complete) CompleteVehicle(vehicleId.c_str());
    const std::vector<int> before = Counts();
    const std::string contactsBefore = ::testing::PrintToString(Contacts(ClientId(6001)));
    HostCustomer host(c.hostId, "Változott Név");
    host.vehicle.firstRegistration = c.firstRegistration;
    HostClientVehicleHeader* header = host.Wire();
    // Set after Wire, which would otherwise fill in the true length again.
    if (c.contactBytes != kAsTheyAre) host.client.contactsLength = c.contactBytes;
    std::string text;
    // A refusal must leave the caller's result alone too; the marker would show if a vehicle key
    // had been handed out before the throw.
    AnsiString out = "untouched";
    EXPECT_EQ(c.code, CodeOf([&] { m.UpdateData(header, &out, c.jobMode); }, &text)) << c.name;
    EXPECT_EQ(c.text, text) << c.name;
    EXPECT_EQ(before, Counts()) << c.name;
    EXPECT_EQ(contactsBefore, ::testing::PrintToString(Contacts(ClientId(6001)))) << c.name;
    // The record carries a changed name, so finding the old one shows that even an update of an
    // existing row was not kept; the row counts alone could not tell.
    EXPECT_EQ("Nagy Anna", Column("ecknaplo", "Ugyfel", "UF_ID", ClientId(6001), "UF_NEV")) << c.name;
    EXPECT_EQ("untouched", out) << c.name;
  }
  // Complete, known and valid: job mode passes and names the vehicle.
  HostCustomer host(6001, "Nagy Anna");
  AnsiString out;
  // Passes only because a case in the loop has already completed this vehicle.
  m.UpdateData(host.Wire(), &out, true);
  EXPECT_EQ(vehicleId, out);
}

TEST_F(HostDataUpdateTest, RecordsThatAreMissingOrShortAreRefusedBeforeAnythingIsWritten) {
  EcMain& m = Started();
  const std::vector<int> before = Counts();
  HostCustomer c(7001, "Tóth Béla");
  // Wire returns the address of the header inside c and refills it in place, so this pointer stays
  // good through the later calls of Wire.
  HostClientVehicleHeader* header = c.Wire();
  struct Case {
    const char* name;
    std::function<void()> spoil;
  } cases[] = {
      {"no client", [&] { header->clients = nullptr; }},
      {"client list empty", [&] { header->clientsLength = 0; }},
      {"no vehicle", [&] { header->vehicles = nullptr; }},
      {"address list empty", [&] { c.client.addressesLength = 0; }},
  };
  for (const Case& k : cases) {
    // Undoes what the case before spoiled, so that each case has exactly one defect.
    c.Wire();
    k.spoil();
    EXPECT_EQ(3, CodeOf([&] { m.UpdateData(header, nullptr, false); })) << k.name;
    EXPECT_EQ(before, Counts()) << k.name;
  }
  // Two clients: the first is used.
  c.Wire();
  // Copied after Wire, so both copies carry the linked addresses and contacts. The length set
  // below is in bytes, not in records.
  HostClient two[2] = {c.client, c.client};
  two[1].hostId = 7002;
  header->clients = two;
  header->clientsLength = sizeof two;
  m.UpdateData(header, nullptr, false);
  EXPECT_FALSE(ClientId(7001).empty());
  EXPECT_TRUE(ClientId(7002).empty());
}

TEST_F(HostDataUpdateTest, InsideAHostTransactionTheUpdateJoinsAndLeavesTheEndToTheHost) {
  EcMain& m = Started();
  DbDescMap& map = *dmShared->GetDbDescMap();
  const std::vector<int> before = Counts();
  // The update finds this transaction open and must neither commit nor roll it back. Had it
  // committed on its own, the EndTrans(0) at the end could not bring the counts back to where they
  // began.
  ASSERT_TRUE(map.BeginTrans("host", 1));
  HostCustomer c(8001, "Fekete Gábor");
  m.UpdateData(c.Wire(), nullptr, false);
  // A refusal inside the host's transaction leaves what was written to the host.
  HostCustomer bad(8002, "Fehér Ilona");
  // 30 February, refused with -1. The first customer must still be there afterwards, since undoing
  // is left to whoever opened the transaction.
  bad.vehicle.firstRegistration = 20080230;
  EXPECT_EQ(-1, CodeOf([&] { m.UpdateData(bad.Wire(), nullptr, false); }));
  EXPECT_FALSE(ClientId(8001).empty());
  EXPECT_NE(before, Counts());
  map.EndTrans(0);
  EXPECT_EQ(before, Counts());
}

// An update (a job window's opening) with the data the stored rows already hold writes nothing,
// so it commits nothing; each datum that differs is written, and written as given: the same
// update once more writes nothing again.
TEST_F(HostDataUpdateTest, AnUpdateOfUnchangedDataWritesNothing) {
  EcMain& m = Started();
  HostCustomer c(7001, "Tóth Éva");
  AnsiString vehicleId;
  m.UpdateData(c.Wire(), &vehicleId, false);
  // The updates in the loop run in job mode, which refuses a vehicle without its environmental
  // codes.
  CompleteVehicle(vehicleId);
  const std::string clientId = ClientId(7001);
  std::atomic<int> writes{0};
  // Counts only the file operations named "write". The hook refers to a local variable, so it has
  // to be taken off before the test ends.
  qordb::SetFileWriteHook([&writes](const char* what) {
    if (std::strcmp(what, "write") == 0) ++writes;
  });
  struct Case {
    const char* what;
    // The changes add up on the same record, so their order matters: the contact cases need
    // entries 0 and 1 until "no contacts" clears them, and "an address again" changes something
    // only after "no address".
    std::function<void(HostCustomer&)> change;  // null: nothing changes
  } cases[] = {
      {"nothing", nullptr},
      {"name", [](HostCustomer& h) { ec::SetHostText(h.client.name, "Tóth Éva Mária"); }},
      {"plate", [](HostCustomer& h) { ec::SetHostText(h.vehicle.plate, "TOT-001"); }},
      {"chassis", [](HostCustomer& h) { ec::SetHostText(h.vehicle.chassis, "WVW0002"); }},
      {"engine code", [](HostCustomer& h) { ec::SetHostText(h.vehicle.engineCode, "CAX"); }},
      {"year", [](HostCustomer& h) { h.vehicle.year = 2009; }},
      {"first registration", [](HostCustomer& h) { h.vehicle.firstRegistration = 20090101; }},
      {"postcode", [](HostCustomer& h) { ec::SetHostText(h.address.postcode, "2000"); }},
      {"house number", [](HostCustomer& h) { ec::SetHostText(h.address.houseNo, "2."); }},
      {"contact datum", [](HostCustomer& h) { ec::SetHostText(h.contacts[0].datum, "+36 1 999 9999"); }},
      {"contact kind", [](HostCustomer& h) { h.contacts[1].kind = 1; }},
      {"contact added", [](HostCustomer& h) { h.AddContact("toth@example.hu", 2); }},
      {"contacts in another order", [](HostCustomer& h) { std::swap(h.contacts[0], h.contacts[1]); }},
      {"contact removed", [](HostCustomer& h) { h.contacts.pop_back(); }},
      {"no contacts", [](HostCustomer& h) { h.contacts.clear(); }},
      {"no address", [](HostCustomer& h) { h.withAddress = false; }},
      {"an address again", [](HostCustomer& h) { h.withAddress = true; }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    if (each.change) each.change(c);
    const std::vector<std::string> contacts = Contacts(clientId);
    // Setting up and the preceding case have written to the files as well, so the count starts
    // afresh before each update.
    writes = 0;
    AnsiString same;
    m.UpdateData(c.Wire(), &same, true);
    EXPECT_EQ(same, vehicleId);
    // Holds in both directions: a changed datum must cause at least one write, and the case
    // without a change must cause none.
    EXPECT_EQ(writes > 0, each.change != nullptr);
    writes = 0;
    // The same record again. A write here would mean that the stored form differs from what the
    // comparison expects, so that each opening of a job window would commit.
    m.UpdateData(c.Wire(), nullptr, true);
    EXPECT_EQ(writes, 0);
    if (!each.change) {
      EXPECT_EQ(Contacts(clientId), contacts);
    }
  }
  qordb::SetFileWriteHook(nullptr);
  // The name and plate set early in the loop have survived all the later updates, and the contacts
  // cleared near its end have not come back.
  EXPECT_EQ("Tóth Éva Mária", Column("ecknaplo", "Ugyfel", "UF_ID", clientId, "UF_NEV"));
  EXPECT_EQ("TOT-001", Column("ecknaplo", "Gepjarmu", "GJ_ID", vehicleId, "GJ_RENDSZAM"));
  EXPECT_TRUE(Contacts(clientId).empty());
}

TEST_F(HostDataUpdateTest, SetDataTakesTypeZeroOnly) {
  EcMain& m = Started();
  HostCustomer c(9001, "Szabó Kata");
  std::string text;
  // An unknown type gives -1 with its own text, while a length that does not fit gives 3, as with
  // the one extra byte below.
  EXPECT_EQ(-1, CodeOf([&] { m.SetData(1, c.Wire(), sizeof(HostClientVehicleHeader)); }, &text));
  EXPECT_EQ("A kért adat típusa ismeretlen!", text);
  EXPECT_EQ(3, CodeOf([&] { m.SetData(0, c.Wire(), sizeof(HostClientVehicleHeader) + 1); }));
  c.Wire()->vehiclesLength = 100;
  // Passes the header directly, because another Wire would replace the spoiled vehicle length with
  // the right one.
  EXPECT_EQ(3, CodeOf([&] { m.SetData(0, &c.header, sizeof(HostClientVehicleHeader)); }));
  EXPECT_TRUE(ClientId(9001).empty());
  // Wire restores the length, so the same record is now accepted; the refusals before it had left
  // no trace of the customer.
  EXPECT_EQ(0, CodeOf([&] { m.SetData(0, c.Wire(), sizeof(HostClientVehicleHeader)); }));
  EXPECT_FALSE(ClientId(9001).empty());
}

}  // namespace
