/*
 * Tests the component behind certificate issuing, TTanusitvanyBase, on the demo database: station,
 * vehicle, logs, staff, sheet locks, the certificate row and the checks on vehicle data. Its
 * methods keep what they load in public records such as Vehicle, Owner, Clerk and Certificate, and
 * later calls build on these, so the order of calls matters. Results are mostly database statuses,
 * 0 for success and 10002 for not found. The tests therefore check the status, what a failed call
 * leaves in the records, and whether transactions and counters were undone.
 */
#include "process/uTanusitvanyBase.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dbclient/dbHandler.h"
#include "platform/vcl/User.h"
#include "process/SheetOffer.h"
#include "process/frm_Gepjarmukeres.h"
#include "certstore/tests/GridFixture.h"
#include "certstore/tests/ModelFixture.h"
#include "process/tests/ProcessTestDb.h"

namespace {

using namespace processtest;

// Moments for the server clock. A log number ends in the last two digits of the year, 07 or 26
// here, and 2027 counts as a new year for logs numbered in 2026.
constexpr int32_t k20070615 = 1181908800;  // 2007-06-15 12:00 UTC
constexpr int32_t k20260615 = 1781524800;  // 2026-06-15 12:00 UTC
constexpr int32_t k20270615 = 1813060800;  // 2027-06-15 12:00 UTC

// Counts the calls of the Changed hook, so a test can tell whether a selection was announced as
// well as stored.
class Counting : public TTanusitvanyBase {
 public:
  using TTanusitvanyBase::TTanusitvanyBase;
  void Changed() override { ++changes; }
  int changes = 0;
};

class TanBase : public ProcessDb {
 protected:
  Counting base{nullptr};

  // The rows of one record type whose key equals the key record's.
  template <class T>
  std::vector<T> List(int db, T key, int recType, int keyField) {
    std::vector<T> out;
    shared->Db->FindList(db, &key, out, recType, keyField);
    return out;
  }
  std::vector<Naplo> LogsOfType(int type) {
    Naplo key{};
    SetHostText(key.NAT_ID, Id(type));
    return List(ecknaplo::kDbNumber, key, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAT_ID);
  }
  // The counter row of a log type; NAI_ERTEK -1 when there is none.
  int32_t Counter(int type) {
    Naplo_inc key{};
    SetHostText(key.NAT_ID, Id(type));
    const auto rows = List(ecknaplo::kDbNumber, key, ecknaplo::REC_Naplo_inc, ecknaplo::KEY_Naplo_inc_NAT_ID);
    return rows.empty() ? -1 : rows.front().NAI_ERTEK;
  }
  void AddLog(int id, int type, const char* number) {
    Naplo n{};
    SetHostText(n.NAP_ID, Id(id));
    SetHostText(n.NAT_ID, Id(type));
    // NAA_ID is 2 here, while a log made by OpenReplacementLog carries 1, so these rows do not
    // pass for an open replacement log.
    SetHostText(n.NAA_ID, Id(2));
    SetHostText(n.NAP_SZAM, number);
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Naplo, n);
  }
  // The station (@101) placed in the county of the given id with an identifier.
  void MoveStation(int county, const char* identifier) {
    Partner p{};
    SetHostText(p.PAR_ID, Id(101));
    ASSERT_EQ(shared->Db->FindRec(zovuzed::kDbNumber, p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID), 0);
    SetHostText(p.MEK_ID, Id(county));
    SetHostText(p.PAR_AZONOSITO, identifier);
    Replace(zovuzed::kDbNumber, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID, p);
  }
  void SetSiteIdentifier(const char* identifier) {
    Partner p{};
    SetHostText(p.PAR_ID, Id(102));
    ASSERT_EQ(shared->Db->FindRec(zovuzed::kDbNumber, p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID), 0);
    SetHostText(p.PAR_AZONOSITO, identifier);
    Replace(zovuzed::kDbNumber, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID, p);
  }
  std::vector<TDriverRecord> Boxes() const { return driver.Boxes(); }
};

// ------------------------------------------------------------ construction and parameters

TEST_F(TanBase, AFreshComponentHasNineteenParametersAndEmptySelections) {
  // The ids are made once: a second component has them too.
  const TTanusitvanyBase second(nullptr);
  // Looks at the fixture's component and at a second one, since the ids are made only once: the
  // items must be complete in both and in id order, index 0 holding id 1.
  for (const TTanusitvanyBase* b : {static_cast<const TTanusitvanyBase*>(&base), &second}) {
    ASSERT_EQ(b->MeresItems.size(), 19u);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(b->MeresItems[i].Id, Id(i + 1));
  }
  const Dolgozo empty{};
  EXPECT_EQ(std::memcmp(&base.Clerk, &empty, sizeof empty), 0);
  EXPECT_EQ(std::memcmp(&base.Certifier, &empty, sizeof empty), 0);
  EXPECT_TRUE(base.CurrentPlate.empty());
  EXPECT_TRUE(base.FuelSheetType.empty());
  EXPECT_EQ(base.Validity.years, 0);
}

// The second argument picks the column kind: 0 factory, 1 limit, 2 measured. Parameter 5 has an
// interval mask for the first two and a single value for the measured one. A kind of 3 or an
// unknown parameter such as 20 gives an empty mask, not an error.
TEST_F(TanBase, EditMasksNumericFlagsAndItems) {
  EXPECT_EQ(base.GetEditMask(Id(5), 0), "0,00-0,00;1;_");
  EXPECT_EQ(base.GetEditMask(Id(5), 1), "0,00-0,00;1;_");
  EXPECT_EQ(base.GetEditMask(Id(5), 2), "0,00;1;_");
  EXPECT_EQ(base.GetEditMask(Id(2), 2), "a0;1;_");
  EXPECT_EQ(base.GetEditMask(Id(17), 0), ">L<;1;_");
  EXPECT_EQ(base.GetEditMask(Id(5), 3), "");
  EXPECT_EQ(base.GetEditMask(Id(20), 0), "");
  EXPECT_TRUE(base.IsNumericParam(Id(1)));
  EXPECT_FALSE(base.IsNumericParam(Id(2)));
  EXPECT_FALSE(base.IsNumericParam(Id(3)));
  EXPECT_FALSE(base.IsNumericParam(Id(20)));
  // Items lie in id order from 1, so id 14 is at index 13. The addresses are compared to show that
  // a reference to the stored item comes back, not a copy.
  EXPECT_EQ(&base.GetMeresItem(Id(14)), &base.MeresItems[13]);
  EXPECT_EQ(base.GetMeresItem(Id(14)).MeasuredMask, "0,0;1;_");
  // Unlike GetEditMask, which answers an unknown id with an empty text, GetMeresItem throws.
  try {
    base.GetMeresItem("x");
    FAIL() << "no exception";
  } catch (const QorExceptBase& e) {
    EXPECT_EQ(e.GetCode(), 8);
    EXPECT_STREQ(e.what(), "Hiányzó objektum!");
  }
  // The print's checks of parameters 02 and 03 are switched off.
  EXPECT_EQ(base.Checker.CheckRow("9-1", "", "x", "", base.GetMeresItem(Id(2)), dmBoth, dcmExact, true, false), dcOk);
}

// Text is laid out on the mask of its column. With 0,00-0,00 the text " , 5-1,2 " loses its
// blanks, gets a 0 before the leading comma and a blank for each missing second decimal, which
// gives "0,5 -1,2 ". Text without digits to place, such as "---", and text for a mask without a
// comma stay as they are.
TEST_F(TanBase, CellTextIsFittedToTheMask) {
  TStringGrid grid(nullptr);
  grid.SetColCount(4);
  grid.SetRowCount(3);
  struct Case {
    int col;
    const char* id;
    const char* text;
    const char* fitted;
  } const cases[] = {
      {1, "5", " , 5-1,2 ", "0,5 -1,2 "},  // factory column of an interval
      {2, "5", "1,  -2, 5", "1,0 -2,5 "},  // limit column
      {3, "8", "1, 5", "1,5 "},            // measured column
      {3, "8", "---", "---"},
      {3, "4", "12", "12"},                // no comma in the mask
  };
  for (const Case& c : cases) {
    grid.SetCells(c.col, 1, c.text);
    // GetCellEditText is given no column or row: it works on the grid's current cell, so the move
    // has to come before the call.
    ASSERT_TRUE(grid.MoveTo(c.col, 1));
    EXPECT_EQ(base.GetCellEditText(nullptr, &grid, Id(std::atoi(c.id))), c.fitted) << c.text;
  }
  // Column 0 can be entered only once it is no longer fixed. It has no mask, so the result is
  // empty although the cell holds "1,5".
  grid.SetFixedCols(0);
  ASSERT_TRUE(grid.MoveTo(0, 1));
  grid.SetCells(0, 1, "1,5");
  EXPECT_EQ(base.GetCellEditText(nullptr, &grid, Id(5)), "");
}

// ------------------------------------------------------------ station

TEST_F(TanBase, StationAndSiteWithTheirAddresses) {
  ASSERT_EQ(base.LoadStation(), 0);
  EXPECT_EQ(HostText(base.Station.PAR_ID), Id(101));
  EXPECT_EQ(HostText(base.Station.PAR_NEV), "Minta Környezetvédelmi Felülvizsgáló Kft.");
  EXPECT_EQ(HostText(base.StationAddress.CIM_KOZTER), "Szabadság út");
  EXPECT_EQ(HostText(base.Site.PAR_ID), Id(102));
  EXPECT_EQ(HostText(base.SiteAddress.CIM_KOZTER), "Ipari park utca");
}

// Opens the database without the demo rows, so that a test decides which partners and addresses
// exist. It replaces the base SetUp entirely and therefore has to open and attach by itself.
class EmptyTanBase : public TanBase {
 protected:
  void SetUp() override {
    Open(false);
    Attach();
  }
  // Type 2 is the station and type 1 the site. The address id is not checked here, so a partner
  // can point to an address that does not exist.
  void AddPartner(int id, int type, int address) {
    Partner p{};
    SetHostText(p.PAR_ID, Id(id));
    SetHostText(p.PAT_ID, Id(type));
    SetHostText(p.CIM_ID, Id(address));
    SetHostText(p.PAR_NEV, "P" + std::to_string(id));
    Insert(zovuzed::kDbNumber, zovuzed::REC_Partner, p);
  }
  void AddAddress(int id) {
    Cimek c{};
    SetHostText(c.CIM_ID, Id(id));
    SetHostText(c.CIM_KOZTER, "Utca " + std::to_string(id));
    Insert(zovuzed::kDbNumber, zovuzed::REC_Cimek, c);
  }
};

// The station is read first and its absence ends the call, so the site stays blank even though its
// row and address are there.
TEST_F(EmptyTanBase, NoStationLeavesTheSiteAlone) {
  AddAddress(1);
  AddPartner(2, 1, 1);  // a site only
  EXPECT_EQ(base.LoadStation(), 10002);
  EXPECT_EQ(base.Site.PAR_ID[0], 0);
  EXPECT_EQ(base.SiteAddress.CIM_ID[0], 0);
}

// The partner row is stored before its address is looked up. After the failure Station therefore
// holds the name, and a caller has to go by the status, not by whether the record is filled.
TEST_F(EmptyTanBase, AStationWithoutItsAddressIsFilledThenRefused) {
  AddPartner(1, 2, 9);  // address @9 does not exist
  AddAddress(2);
  AddPartner(2, 1, 2);
  EXPECT_EQ(base.LoadStation(), 10002);
  EXPECT_EQ(HostText(base.Station.PAR_NEV), "P1");
  EXPECT_EQ(base.Site.PAR_ID[0], 0);
}

// ------------------------------------------------------------ vehicle, owner and code rows

TEST_F(TanBase, SetVehicleLoadsOwnerFuelAndCodeRows) {
  AddOwnedVehicle();
  ASSERT_EQ(base.SetVehicle(Id(201)), 0);
  EXPECT_EQ(base.CurrentPlate, "ABC123");
  EXPECT_EQ(HostText(base.OwnerLink.GJUF_ID), Id(201));
  EXPECT_EQ(HostText(base.Owner.UF_NEV), "Teszt Elek");
  EXPECT_EQ(HostText(base.OwnerAddress.CIM_KOZTER), "Bartók Béla út");
  EXPECT_EQ(HostText(base.Fuel.HA_NEV), "Benzin");
  EXPECT_EQ(base.FuelSheetType, Id(1));
  EXPECT_EQ(HostText(base.Mixture.MKK_KOD), "07");
  EXPECT_EQ(HostText(base.VehicleKind.GJF_NEV), "Személygépkocsi");
  EXPECT_EQ(base.EnvClass.KVO_KOD, 5);
  EXPECT_EQ(HostText(base.Usage.SZH_NEV), "Magáncélú");
  // One call loads many rows but announces the change once.
  EXPECT_EQ(base.changes, 1);
  EXPECT_TRUE(Boxes().empty());
}

// The id is written into the record as the search key before the read. When the read fails, the
// record mixes the new id with the old vehicle's data, and plate, owner and change count stay as
// they were. The id alone therefore does not prove that a vehicle was loaded.
TEST_F(TanBase, AMissingVehicleKeepsThePreviousOneApartFromItsId) {
  AddOwnedVehicle();
  ASSERT_EQ(base.SetVehicle(Id(201)), 0);
  EXPECT_EQ(base.SetVehicle(Id(999)), 10002);
  EXPECT_EQ(base.changes, 1);
  EXPECT_EQ(HostText(base.Vehicle.GJ_ID), Id(999));
  EXPECT_EQ(HostText(base.Vehicle.GJ_RENDSZAM), "ABC123");
  EXPECT_EQ(base.CurrentPlate, "ABC123");
  EXPECT_EQ(HostText(base.Owner.UF_ID), Id(201));
}

// SetVehicle goes through owner, fuel and mixture before the kind, the class and the usage. An
// empty mixture id stops it in the middle: what came earlier is already replaced, what comes later
// is not, and Changed is not called.
TEST_F(TanBase, AnEmptyMixtureEndsAfterOwnerAndFuel) {
  Gepjarmu v = MakeVehicle(202, "EMP001", "WOL000002");
  SetHostText(v.MKK_ID, "");
  AddVehicle(v);
  AddOwner(202, "Keverék Nélkül");
  AddLink(202, 202, 202);
  EXPECT_EQ(base.SetVehicle(Id(202)), 10002);
  EXPECT_EQ(HostText(base.Owner.UF_NEV), "Keverék Nélkül");
  EXPECT_EQ(base.FuelSheetType, Id(1));
  EXPECT_EQ(base.VehicleKind.GJF_ID[0], 0);  // the later code rows were not reached
  EXPECT_EQ(base.changes, 0);
}

TEST_F(TanBase, AFuelWithoutASheetTypeIsReported) {
  Gepjarmu v = MakeVehicle(203, "FUE001", "WOL000003");
  // Fuel 9 has neither a row of its own nor a sheet type, so the failure shows as a message box as
  // well as the status.
  SetHostText(v.HA_ID, Id(9));  // neither a fuel row nor a sheet type
  AddVehicle(v);
  AddOwner(203, "Üzemanyag Nélkül");
  AddLink(203, 203, 203);
  EXPECT_EQ(base.SetVehicle(Id(203)), 10002);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Üzemanyag kiválasztás");
  EXPECT_EQ(Boxes()[0].text, "Üzemanyag típusa nem meghatározható!");
  EXPECT_EQ(Boxes()[0].flags & MB_ICONERROR, static_cast<unsigned>(MB_ICONERROR));
  EXPECT_EQ(HostText(base.Fuel.HA_ID), Id(9));  // the member holds just the id
  EXPECT_EQ(base.Fuel.HA_NEV[0], 0);
}

// With false as second argument SetFuel only answers whether the fuel has a sheet type. Fuel 2 has
// one, so the status is 0, yet the records still describe fuel 1 of the vehicle.
TEST_F(TanBase, SetFuelWithoutKeepOnlyChecksTheSheetType) {
  AddOwnedVehicle();
  ASSERT_EQ(base.SetVehicle(Id(201)), 0);
  EXPECT_EQ(base.SetFuel(Id(2), false), 0);
  EXPECT_EQ(base.FuelSheetType, Id(1));
  EXPECT_EQ(HostText(base.Fuel.HA_NEV), "Benzin");
}

// SetOwner gives 0 even when the owner does not exist, and the record then pairs the new id with
// the previous owner's name. A status of 0 is no proof of a match here.
TEST_F(TanBase, AMissingOwnerCountsAsFound) {
  AddOwnedVehicle();
  ASSERT_EQ(base.SetVehicle(Id(201)), 0);
  EXPECT_EQ(base.SetOwner(Id(999)), 0);
  EXPECT_EQ(HostText(base.Owner.UF_ID), Id(999));
  EXPECT_EQ(HostText(base.Owner.UF_NEV), "Teszt Elek");
}

TEST_F(TanBase, AVehicleWithoutACurrentOwnerStopsAtTheLink) {
  AddVehicle(MakeVehicle(204, "OLD001", "WOL000004"));
  AddOwner(204, "Volt Tulaj");
  // The last argument is the moment the ownership ended. A link with such a moment does not count
  // as current, so the vehicle is loaded but its owner is not.
  AddLink(204, 204, 204, 1700000000);  // ended
  EXPECT_EQ(base.SetVehicle(Id(204)), 10002);
  EXPECT_EQ(HostText(base.Vehicle.GJ_RENDSZAM), "OLD001");
  EXPECT_EQ(base.Owner.UF_ID[0], 0);
}

// The output is emptied on each call: the old entry disappears when types are found, and an
// unknown fuel leaves an empty list next to the status 10002.
TEST_F(TanBase, SheetTypesOfAFuel) {
  std::vector<AnsiString> types{"stale"};
  EXPECT_EQ(base.GetSheetTypesForFuel(&types, MakeVehicle(1, "", "")), 0);
  EXPECT_EQ(types, std::vector<AnsiString>{Id(1)});
  Gepjarmu unknown = MakeVehicle(1, "", "");
  SetHostText(unknown.HA_ID, Id(9));
  EXPECT_EQ(base.GetSheetTypesForFuel(&types, unknown), 10002);
  EXPECT_TRUE(types.empty());
}

TEST_F(TanBase, AFuelWithSeveralSheetTypesListsThemInRowOrder) {
  // Inserted in the order 3, 2 after the demo row with 1. The expected list 1, 3, 2 shows that the
  // rows keep their order and are not sorted by id.
  for (int sheet : {3, 2}) {
    ecknaplo::Hajt_Iglap row{};
    SetHostText(row.HA_ID, Id(1));
    SetHostText(row.IGT_ID, Id(sheet));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Hajt_Iglap, row);
  }
  std::vector<AnsiString> types;
  EXPECT_EQ(base.GetSheetTypesForFuel(&types, MakeVehicle(1, "", "")), 0);
  EXPECT_EQ(types, (std::vector<AnsiString>{Id(1), Id(3), Id(2)}));
}

// ------------------------------------------------------------ vehicle search through the component

TEST_F(TanBase, SelectingAVehicleLoadsItAndItsClassification) {
  AddOwnedVehicle();
  // The step is queued first because SelectVehicle creates the dialog, shows it and frees it
  // within one call. Afterwards the global pointer is null and the component owns nothing.
  driver.Modal("TfrmGepjarmuKereses", [](TCustomForm& form) {
    auto& f = static_cast<TfrmGepjarmuKereses&>(form);
    EXPECT_EQ(f.Caption(), "Keresés rendszám szerint");
    TUser::Type(f.eFilter, "ABC");
    TUser::Click(f.bOk);
  });
  EXPECT_EQ(base.SelectVehicle(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM, false), mrOk);
  EXPECT_EQ(HostText(base.Vehicle.GJ_ID), Id(201));
  // The classification name comes from the validity rules, which are evaluated after the vehicle
  // itself is loaded.
  EXPECT_EQ(base.ClassificationName, "Szabályozott keverékképzés, háromutas katalizátorral");
  EXPECT_EQ(frmGepjarmuKereses, nullptr);
  EXPECT_EQ(base.ComponentCount(), 0);  // the dialog is freed
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(TanBase, CancellingTheSearchTouchesNothing) {
  AddOwnedVehicle();
  driver.Modal([](TCustomForm& form) {
    TUser::Type(static_cast<TfrmGepjarmuKereses&>(form).eFilter, "ABC");
    TUser::Click(static_cast<TfrmGepjarmuKereses&>(form).bCancel);
  });
  // Cancelled in the dialog, so SetVehicle was never reached: the vehicle id is still empty and no
  // change was announced.
  EXPECT_EQ(base.SelectVehicle(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM, false), mrCancel);
  EXPECT_EQ(base.Vehicle.GJ_ID[0], 0);
  EXPECT_EQ(base.changes, 0);
}

// The rules are checked after SetVehicle has done its work. The call therefore answers mrCancel
// while the refused vehicle is already selected, so mrCancel does not mean that the earlier
// selection is still in place.
TEST_F(TanBase, AVehicleWhoseMixtureNoRuleListsIsRefusedButStaysSelected) {
  Gepjarmu v = MakeVehicle(205, "MIX001", "WOL000005");
  SetHostText(v.MKK_ID, Id(5));  // class @6 and fuel @1 match rules, mixture @5 is in none of them
  AddVehicle(v);
  AddOwner(205, "Más Keverék");
  AddLink(205, 205, 205);
  driver.Modal([](TCustomForm& form) {
    TUser::Type(static_cast<TfrmGepjarmuKereses&>(form).eFilter, "MIX");
    TUser::Click(static_cast<TfrmGepjarmuKereses&>(form).bOk);
  });
  EXPECT_EQ(base.SelectVehicle(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM, false), mrCancel);
  EXPECT_EQ(HostText(base.Vehicle.GJ_ID), Id(205));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Hiba!");
  EXPECT_EQ(Boxes()[0].text, "A gépjármű adatai nincsenek megfelelően kitöltve!");
}

// A read after the choice that fails (the vehicle's rows, the validity rules, a rule's
// mixtures) is told and ends the choice, never "the vehicle's data are incomplete".
TEST_F(TanBase, AFailedReadAfterTheChoiceIsToldNotTakenForIncompleteData) {
  AddOwnedVehicle();
  // Each entry names the database call that fails, and each belongs to a later stage of the
  // choice: loading the vehicle, reading the rules, reading the mixtures of a rule.
  const struct {
    const char* name;
    const char* entry;
  } cases[] = {{"the vehicle", "FindRec"}, {"the validity rules", "GetAllRec"}, {"a rule's mixtures", "FindList"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.ClearRecords();
    driver.Modal([&c](TCustomForm& form) {
      TUser::Type(static_cast<TfrmGepjarmuKereses&>(form).eFilter, "ABC");
      TUser::Click(static_cast<TfrmGepjarmuKereses&>(form).bOk);
      // Set only after OK was clicked, so the dialog's own reads have succeeded and the fault hits
      // the first matching read that follows.
      qordb::SetFault(c.entry, 10000, 1);
    });
    EXPECT_EQ(base.SelectVehicle(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM, false), mrCancel);
    qordb::ClearFaults();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Hiba!");
    EXPECT_EQ(Boxes()[0].text, "Lockolási hiba!");
  }
}

TEST_F(TanBase, TheCurrentPlateIsTheFixedFilterWhenAsked) {
  AddOwnedVehicle();
  AddOwnedVehicle(206, "ABD456", "WOL000006");
  // The plate offered as filter is that of the selected vehicle, so one has to be loaded before
  // the search is opened with true.
  ASSERT_EQ(base.SetVehicle(Id(206)), 0);
  driver.Modal([](TCustomForm& form) {
    auto& f = static_cast<TfrmGepjarmuKereses&>(form);
    EXPECT_EQ(f.eFilter->Text(), "ABD456");
    EXPECT_FALSE(f.eFilter->Enabled());
    EXPECT_EQ(f.gGepjarmu->Cells(0, 1), "ABD456");
    TUser::DblClick(f.gGepjarmu);
  });
  EXPECT_EQ(base.SelectVehicle(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM, true), mrOk);
  EXPECT_EQ(HostText(base.Vehicle.GJ_ID), Id(206));
}

// ------------------------------------------------------------ logs

TEST_F(TanBase, SetLogByNumberAndItsSheets) {
  EXPECT_EQ(base.SetLog("NINCS"), 0);  // not found counts as found
  ASSERT_EQ(base.SetLog("B1401231000126"), 0);
  EXPECT_EQ(HostText(base.Log.NAP_ID), Id(101));
  std::vector<Keszlet_Leiro> sheets;
  ASSERT_EQ(base.ListLogSheets(sheets), 0);
  ASSERT_EQ(sheets.size(), 5u);
  EXPECT_EQ(HostText(sheets[0].KEL_EGYAZON), "B2600001");
  // A used sheet (quantity 0) and one moved to another store drop out.
  sheets[1].KEL_MENNYI = 0;
  Replace(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID, sheets[1]);
  SetHostText(sheets[2].RAK_ID, Id(5));
  Replace(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID, sheets[2]);
  ASSERT_EQ(base.ListLogSheets(sheets), 0);
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(HostText(sheets[1].KEL_EGYAZON), "B2600004");
}

// GetSheetItem fills the record even when it refuses it: the sticker batch gives 10002, but its
// article can still be read. A certificate without stock links, in contrast, is a success with an
// empty list.
TEST_F(TanBase, StockItemsSheetsAndTheirCertificates) {
  Keszlet_Leiro item{};
  EXPECT_EQ(base.GetSheetItem(item, Id(111)), 10002);  // a sticker batch
  EXPECT_EQ(HostText(item.CIK_ID), Id(3));
  ASSERT_EQ(base.GetSheetItem(item, Id(106)), 0);
  EXPECT_EQ(HostText(item.KEL_EGYAZON), "D2600001");
  Keszlet_Leiro stale = item;
  // The serial in the copy is wrong on purpose. The certificate is found all the same, so the
  // lookup does not depend on the serial held in the record passed in.
  SetHostText(stale.KEL_EGYAZON, "régi");
  ASSERT_EQ(base.LoadCertificateOfSheet(stale), 0);
  EXPECT_EQ(HostText(base.Certificate.TAN_ID), Id(1006));
  std::vector<Tanus_Keszlei> links;
  ASSERT_EQ(base.GetCertificateStockLinks(links, Id(1006)), 0);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(base.GetCertificateStockLinks(links, Id(9999)), 0);
  EXPECT_TRUE(links.empty());
}

// A sheet's certificate row is blank until something is written on it: each of these alone
// makes it stand written, so the log no longer lists its sheet and a save that reaches it
// loads nothing and is told the sheet used.
TEST_F(TanBase, ACertificateWrittenOnIsNeitherListedNorLoaded) {
  const struct {
    const char* what;
    void (*write)(Tanusitvany&);
  } cases[] = {
      {"issue date", [](Tanusitvany& t) { t.TAN_KIALLITAS = 20260105; }},
      {"moment of writing", [](Tanusitvany& t) { t.TAN_LETREHOZAS = 1767600000; }},
      {"rating", [](Tanusitvany& t) { SetHostText(t.MIN_ID, Id(1)); }},
      {"chassis number", [](Tanusitvany& t) { SetHostText(t.TAN_ALVAZSZAM, "WVWZZZ1KZ9W000123"); }},
  };
  ASSERT_EQ(base.SetLog("D1401231000126"), 0);
  std::vector<Keszlet_Leiro> sheets;
  ASSERT_EQ(base.ListLogSheets(sheets), 0);
  ASSERT_EQ(sheets.size(), 5u);
  const Keszlet_Leiro first = sheets[0];  // D2600001, certificate 1006
  // The sixth row is taken by position, and the next line makes sure that it is certificate 1006.
  const Tanusitvany blank = Rows<Tanusitvany>(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany)[5];
  ASSERT_EQ(HostText(blank.TAN_ID), Id(1006));
  EXPECT_TRUE(tanbase::IsBlankCertificate(blank));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the blank row in each round, so exactly one field is filled and each is shown to
    // be enough by itself.
    Tanusitvany written = blank;
    c.write(written);
    EXPECT_FALSE(tanbase::IsBlankCertificate(written));
    Replace(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID, written);
    ASSERT_EQ(base.ListLogSheets(sheets), 0);
    ASSERT_EQ(sheets.size(), 4u);
    EXPECT_EQ(HostText(sheets[0].KEL_EGYAZON), "D2600002");
    // Emptied first, so that the blank id below proves the refused load wrote nothing.
    base.Certificate = Tanusitvany{};
    EXPECT_EQ(base.LoadCertificateOfSheet(first), tanbase::kSheetGone);
    EXPECT_EQ(HostText(base.Certificate.TAN_ID), "");  // the record is left as it was
    // The blank row is put back so that the next case starts clean, and the same sheet must then
    // load again: the refusal depends on the stored row alone.
    Replace(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID, blank);
    ASSERT_EQ(base.LoadCertificateOfSheet(first), 0);
    EXPECT_EQ(HostText(base.Certificate.TAN_ID), Id(1006));
  }
}

TEST_F(TanBase, ReplacementReasonsLeaveTheFirstOut) {
  std::vector<Pla_potlas_ok> reasons;
  ASSERT_EQ(base.GetAllReplacementReasons(reasons), 0);
  EXPECT_EQ(reasons.size(), 4u);
  ASSERT_EQ(base.GetReplacementReasons(reasons), 0);
  ASSERT_EQ(reasons.size(), 3u);
  EXPECT_EQ(HostText(reasons[0].PPO_ID), Id(2));
}

// A deleted site is no error: the status is 0 and the record holds just the partner type used as
// search key. Callers have to test whether PAR_ID is empty.
TEST_F(TanBase, TheSiteSkipsDeletedRows) {
  Partner site{};
  ASSERT_EQ(base.GetSitePartner(site), 0);
  EXPECT_EQ(HostText(site.PAR_ID), Id(102));
  site.PAR_TOROLT = 1;
  Replace(zovuzed::kDbNumber, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID, site);
  ASSERT_EQ(base.GetSitePartner(site), 0);
  EXPECT_EQ(site.PAR_ID[0], 0);
  EXPECT_EQ(HostText(site.PAT_ID), Id(1));
}

// Reading a missing counter creates its row with 1, while incrementing never creates one, which is
// why type 7 gives 10002. GetLogCounter therefore has to run before IncrementLogCounter for a new
// type.
TEST_F(TanBase, ACounterIsCreatedWithOneAndIncremented) {
  qordb::SetClock(k20260615);
  int value = -1;
  ASSERT_EQ(base.GetLogCounter(Id(3), value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Counter(3), 1);
  ASSERT_EQ(base.IncrementLogCounter(Id(3)), 0);
  EXPECT_EQ(Counter(3), 2);
  ASSERT_EQ(base.GetLogCounter(Id(3), value), 0);  // no log of the type: no restart
  EXPECT_EQ(value, 2);
  EXPECT_EQ(base.IncrementLogCounter(Id(7)), 10002);
}

// The latest demo log of type 1 ends in 26. In 2026 the stored 2 is returned; in 2027 no log has
// reached the ending 27, so the counter goes back to 1, and the row is rewritten, not just the
// value returned.
TEST_F(TanBase, TheCounterRestartsInANewYear) {
  // Petrol logs are numbered in 2026 (…26); the counter row holds 2.
  int value = -1;
  qordb::SetClock(k20260615);
  ASSERT_EQ(base.GetLogCounter(Id(1), value), 0);
  EXPECT_EQ(value, 2);
  qordb::SetClock(k20270615);
  ASSERT_EQ(base.GetLogCounter(Id(1), value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Counter(1), 1);
}

// The endings are 06, 99, 07 and, for the short number, 0. The largest is 99 although it was not
// written last, so the order of the rows does not matter. Without a log the status is 10002 and
// the output is set to 0.
TEST_F(TanBase, TheLastLogYearIsTheLargestTwoDigitEnding) {
  AddLog(301, 4, "X000000000006");
  AddLog(302, 4, "X000000000099");
  AddLog(303, 4, "X000000000007");
  AddLog(304, 4, "7");  // shorter than two characters: 0
  int year = -1;
  ASSERT_EQ(base.GetLastLogYear(Id(4), &year), 0);
  EXPECT_EQ(year, 99);
  EXPECT_EQ(base.GetLastLogYear(Id(5), &year), 10002);
  EXPECT_EQ(year, 0);
}

// The counter's new-year test walks from the type's last log back; it agrees with the largest
// ending of all the type's logs wherever the year's logs lie and whichever type comes last.
TEST_F(TanBase, ALogYearIsReachedExactlyWhenTheLargestEndingIsThatYearOrLater) {
  // Logs of three types are interleaved, and the largest ending lies first for types 4 and 6 and
  // last for type 9. A walk that stopped after the latest log, or strayed into another type, would
  // give a wrong answer.
  AddLog(301, 4, "X000000000026");  // type 4's largest, written first
  AddLog(302, 6, "X000000000030");
  AddLog(303, 4, "X000000000025");
  AddLog(304, 6, "X000000000028");
  AddLog(305, 4, "X000000000024");
  AddLog(306, 9, "X000000000019");  // type 9 comes last in the key
  AddLog(307, 9, "X000000000031");  // the table's last record
  struct Case {
    int type, year, status;
    bool reached;
  };
  // Type 4 has the endings 26, 25 and 24, so years up to 26 are reached and 27 is not. Type 5 has
  // no log at all and gives 10002.
  const Case cases[] = {
      {4, 24, 0, true},  {4, 26, 0, true},  {4, 27, 0, false}, {6, 30, 0, true}, {6, 31, 0, false},
      {9, 19, 0, true},  {9, 31, 0, true},  {9, 32, 0, false}, {5, 1, 10002, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so an output that was never written makes the
    // check fail.
    bool reached = !c.reached;
    EXPECT_EQ(base.LogYearReached(Id(c.type), c.year, &reached), c.status) << c.type << " " << c.year;
    EXPECT_EQ(reached, c.reached) << c.type << " " << c.year;
    int largest = 0;
    if (c.status == 0) {
      ASSERT_EQ(base.GetLastLogYear(Id(c.type), &largest), 0);
      EXPECT_EQ(largest >= c.year, c.reached) << c.type << " " << c.year;
    }
  }
  // A step the server refuses ends the walk with its status.
  qordb::SetFault("FindRecPrev", 10019, 1);
  bool reached = true;
  EXPECT_EQ(base.LogYearReached(Id(4), 27, &reached), 10019);
  EXPECT_FALSE(reached);
}

// A number is the letter, the county in two digits, the station in at least four, the site, the
// counter in at least four and the year in two. County 5, station 123, site 1, counter 7 and 2007
// give P 05 0123 1 0007 07. Longer values widen the number instead of being cut, as 12345 does.
TEST_F(TanBase, LogNumbersFromCountyStationSiteCounterAndYear) {
  qordb::SetClock(k20070615);
  MoveStation(5, "123");
  AnsiString number;
  ASSERT_EQ(base.MakeLogNumber('P', 7, &number), 0);
  EXPECT_EQ(number, "P0501231000707");

  MoveStation(12, "4567");
  SetSiteIdentifier("12");
  number.clear();
  ASSERT_EQ(base.MakeLogNumber('P', 12345, &number), 0);
  EXPECT_EQ(number, "P124567121234507");  // nothing is cut

  MoveStation(5, "AB12");  // letters first: 0
  number.clear();
  ASSERT_EQ(base.MakeLogNumber('P', 2147483647, &number), 0);
  EXPECT_EQ(number, "P05" "0000" "12" "2147483647" "07");

  // The letter is written before the county is looked up, so after the failure the output holds
  // "P" alone and must not be used as a number.
  MoveStation(99, "123");  // no such county
  number.clear();
  EXPECT_EQ(base.MakeLogNumber('P', 7, &number), 10002);
  EXPECT_EQ(number, "P");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Pótló napló");
  EXPECT_EQ(Boxes()[0].text, "Felülvizsgálóhelyhez megyekód nincs megadva!");
}

TEST_F(TanBase, TheReplacementLogIsCreatedOnceThenFound) {
  qordb::SetClock(k20260615);
  Naplo log{};
  ASSERT_EQ(base.OpenReplacementLog(log), 0);
  // Made of P, county 14, station 0123, site 1, counter 0001 and year 26. The counter's value is
  // used first and then raised, so the row holds 2 afterwards.
  EXPECT_EQ(HostText(log.NAP_SZAM), "P1401231000126");
  EXPECT_EQ(HostText(log.NAT_ID), Id(3));
  EXPECT_EQ(HostText(log.NAA_ID), Id(1));
  EXPECT_EQ(Counter(3), 2);
  ASSERT_EQ(LogsOfType(3).size(), 1u);
  // Depth 0 means that the transaction opened for the creation has been closed again.
  EXPECT_EQ(shared->Db->GetDepth(), 0);

  Naplo again{};
  ASSERT_EQ(base.OpenReplacementLog(again), 0);
  // The second call finds the open log and returns it byte for byte, using up no further number.
  EXPECT_EQ(std::memcmp(&again, &log, sizeof log), 0);
  EXPECT_EQ(Counter(3), 2);
  EXPECT_EQ(LogsOfType(3).size(), 1u);
}

TEST_F(TanBase, AFailedInsertRollsTheCounterBack) {
  qordb::SetClock(k20260615);
  int value = 0;
  ASSERT_EQ(base.GetLogCounter(Id(3), value), 0);  // the counter row exists: 1
  // The counter row and the id counter are created beforehand, so that the first NewRec to meet
  // the fault is the insertion of the log itself.
  shared->GetNextId(ecknaplo::kDbNumber, "Naplo");  // so does the id counter
  qordb::SetFault("NewRec", 10005, 1);
  Naplo log{};
  EXPECT_EQ(base.OpenReplacementLog(log), 10005);
  // The counter must not keep the increment of a log that was never stored; otherwise a number
  // would be skipped.
  EXPECT_EQ(Counter(3), 1);
  EXPECT_TRUE(LogsOfType(3).empty());
  EXPECT_EQ(shared->Db->GetDepth(), 0);
}

TEST_F(TanBase, AServerErrorInsideTheCreationRollsItBackAndPasses) {
  qordb::SetClock(k20260615);
  int value = 0;
  ASSERT_EQ(base.GetLogCounter(Id(3), value), 0);
  // 10005 in the test above comes back as a status, but 9999 is thrown. The rollback has to happen
  // on this path too, before the exception reaches the caller.
  qordb::SetFault("NewRec", 9999, 1);  // an error status: the wrapper throws
  Naplo log{};
  EXPECT_THROW(base.OpenReplacementLog(log), QorExceptBase);
  EXPECT_EQ(shared->Db->GetDepth(), 0);
  // The shared handler is in its error state after the throw, so the stored rows are read through
  // a second connection.
  DbHandler fresh(qordb::Connect());
  Naplo_inc counter{};
  SetHostText(counter.NAT_ID, Id(3));
  ASSERT_EQ(fresh.FindRec(ecknaplo::kDbNumber, counter, ecknaplo::REC_Naplo_inc, ecknaplo::KEY_Naplo_inc_NAT_ID), 0);
  EXPECT_EQ(counter.NAI_ERTEK, 1);
  SetHostText(log.NAT_ID, Id(3));
  SetHostText(log.NAA_ID, Id(1));
  EXPECT_EQ(fresh.FindRec(ecknaplo::kDbNumber, log, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAT_NAA), 10002);
}

TEST_F(TanBase, ALogNumberThatDoesNotFitIsRefused) {
  qordb::SetClock(k20260615);
  Naplo_inc counter{};
  SetHostText(counter.NAI_ID, Id(301));
  SetHostText(counter.NAT_ID, Id(3));
  // A counter of 10000 needs five digits: P140123110000 followed by 26 has 15 characters, one more
  // than the usual 14. The log is refused with -1, and neither the counter nor the log table
  // changes.
  counter.NAI_ERTEK = 10000;
  Insert(ecknaplo::kDbNumber, ecknaplo::REC_Naplo_inc, counter);
  Naplo log{};
  EXPECT_EQ(base.OpenReplacementLog(log), -1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Pótló napló");
  EXPECT_NE(Boxes()[0].text.find("P140123110000"), std::string::npos) << Boxes()[0].text;
  EXPECT_EQ(Counter(3), 10000);
  EXPECT_TRUE(LogsOfType(3).empty());
  EXPECT_EQ(shared->Db->GetDepth(), 0);
}

TEST_F(TanBase, TheReplacementLogJoinsAnOpenTransaction) {
  qordb::SetClock(k20260615);
  // The caller's transaction is already open, so the creation must not close it: the depth is
  // still 1 after the call.
  shared->BeginTransaction("Csak kiadás mentése");
  Naplo log{};
  ASSERT_EQ(base.OpenReplacementLog(log), 0);
  EXPECT_EQ(shared->Db->GetDepth(), 1);
  ASSERT_EQ(shared->EndTransaction(false), 0);  // the caller rolls back: the log goes too
  EXPECT_TRUE(LogsOfType(3).empty());
  // The counter row was created inside the same transaction, so it disappears together with the
  // log.
  EXPECT_EQ(Counter(3), -1);
}

// ------------------------------------------------------------ staff and sheet locks

TEST_F(TanBase, StaffChecksSelectAndRecheckForgets) {
  EXPECT_EQ(base.CheckClerk(Id(103)), 0);
  EXPECT_EQ(base.CheckCertifier(Id(101)), 0);
  base.RecheckStaff();
  EXPECT_EQ(HostText(base.Clerk.DOL_NEV), "Szabó Péter");
  EXPECT_EQ(HostText(base.Certifier.DOL_NEV), "Kovács János");

  EXPECT_EQ(base.CheckClerk(Id(101)), 1);  // a certifier
  EXPECT_EQ(HostText(base.Clerk.DOL_NEV), "Kovács János");
  base.RecheckStaff();
  EXPECT_EQ(base.Clerk.DOL_ID[0], 0);
  EXPECT_EQ(HostText(base.Certifier.DOL_NEV), "Kovács János");

  Dolgozo gone{};
  SetHostText(gone.DOL_ID, Id(105));
  SetHostText(gone.DGT_ID, Id(1));
  SetHostText(gone.DOL_NEV, "Kilépett Károly");
  gone.DOL_TOROLT = 1;
  Insert(zovuzed::kDbNumber, zovuzed::REC_Dolgozo, gone);
  // A deleted certifier and an id that does not exist are refused with the same 1. Only the record
  // shows the difference: the first is loaded in full, the second changes nothing but the id.
  EXPECT_EQ(base.CheckCertifier(Id(105)), 1);
  EXPECT_EQ(base.CheckCertifier(Id(999)), 1);
  EXPECT_EQ(HostText(base.Certifier.DOL_ID), Id(999));
  EXPECT_EQ(HostText(base.Certifier.DOL_NEV), "Kilépett Károly");  // a failed lookup writes only the id
}

TEST_F(TanBase, SetClerkAndCertifierCallChanged) {
  EXPECT_EQ(base.SetClerk(Id(104)), 0);
  EXPECT_EQ(base.SetCertifier(Id(102)), 0);
  EXPECT_EQ(base.SetCertifier(Id(999)), 10002);
  // Three calls but two changes: the certifier that was not found is not announced.
  EXPECT_EQ(base.changes, 2);
  EXPECT_EQ(HostText(base.Clerk.DOL_AZONOSITO), "U0202");
}

TEST_F(TanBase, ALockedSheetNamesSomeoneAsItsHolder) {
  // A second connection plays the other workstation, because a lock held by one handler is refused
  // to another.
  DbHandler other(qordb::Connect());
  ASSERT_EQ(other.LockRecord(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, Id(1001)), 0);
  AnsiString owner = "x";
  EXPECT_EQ(base.LockSheetCertificate("B2600001", &owner), 10005);
  // The holder's name is not known, so the output is a fixed word meaning "someone".
  EXPECT_EQ(owner, "valaki");
  ASSERT_EQ(other.UnlockRecord(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, Id(1001)), 0);
  owner = "x";
  EXPECT_EQ(base.LockSheetCertificate("B2600001", &owner), 0);
  // Shows from the other side that the lock is really held, and the last check that it is
  // released.
  EXPECT_EQ(other.LockRecord(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, Id(1001)), 10005);
  EXPECT_EQ(base.UnlockSheetCertificate("B2600001"), 0);
  EXPECT_EQ(other.LockRecord(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, Id(1001)), 0);
}

// The row a sheet's lock took is let go by that row, without reading the sheet again: also
// while every read fails.
TEST_F(TanBase, ALockedSheetIsLetGoWhileReadsFail) {
  DbHandler other(qordb::Connect());
  AnsiString owner;
  ASSERT_EQ(base.LockSheetCertificate("B2600001", &owner), 0);
  // Set after the lock was taken. An unlock that looked the sheet up again would get 10002 here
  // and leave the row locked.
  qordb::SetFault("FindRec", 10002, 1000);
  EXPECT_EQ(base.UnlockSheetCertificate("B2600001"), 0);
  qordb::ClearFaults();
  EXPECT_EQ(other.LockRecord(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, Id(1001)), 0);
}

// Only a capital B leads to the first sheet article; numbers beginning with anything else are
// looked up under the other. So b2600009, stored with article 2, is found, while A2600001 and an
// empty number are not.
TEST_F(TanBase, TheSheetArticleFollowsACapitalB) {
  // A sheet of the other article whose number begins with a small b.
  Keszlet_Leiro item{};
  SetHostText(item.KEL_ID, Id(120));
  SetHostText(item.CIK_ID, Id(2));
  SetHostText(item.RAK_ID, Id(4));
  SetHostText(item.KEL_EGYAZON, "b2600009");
  item.KEL_MENNYI = 1;
  Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, item);
  Tanus_Keszlei link{};
  SetHostText(link.KEL_ID, Id(120));
  SetHostText(link.TAN_ID, Id(1010));
  Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI, link);

  AnsiString owner = "x";
  EXPECT_EQ(base.LockSheetCertificate("b2600009", &owner), 0);
  EXPECT_EQ(base.LockSheetCertificate("D2600001", &owner), 0);
  EXPECT_EQ(base.LockSheetCertificate("A2600001", &owner), 10002);
  EXPECT_EQ(base.LockSheetCertificate("", &owner), 10002);
  // The holder is written only when a lock is refused by somebody else, so neither success nor a
  // missing sheet changes it.
  EXPECT_EQ(owner, "x");
  EXPECT_EQ(base.UnlockSheetCertificate("b2600009"), 0);
  EXPECT_EQ(base.UnlockSheetCertificate("D2600001"), 0);
}

// ------------------------------------------------------------ certificate row

class Certificates : public TanBase {
 protected:
  // Selects everything a certificate is filled from: station, vehicle with owner, clerk and
  // certifier. The clock is set first so that the dates written are fixed.
  void SetUp() override {
    TanBase::SetUp();
    qordb::SetClock(k20260615);
    AddOwnedVehicle();
    ASSERT_EQ(base.LoadStation(), 0);
    ASSERT_EQ(base.SetVehicle(Id(201)), 0);
    ASSERT_EQ(base.SetClerk(Id(103)), 0);
    ASSERT_EQ(base.SetCertifier(Id(101)), 0);
  }
  // The mileage is passed as typed, with its unit, and is stored as the number 123456. The
  // replacement reason is empty and the last flag is false, which becomes 0 in TAN_ELSOFORG.
  int Fill() {
    return base.FillCertificate(Id(1), Id(101), Id(2), "123456 km", "789", Id(1), 20280615, "", false);
  }
  Tanusitvany Stored(const AnsiString& id) {
    Tanusitvany t{};
    SetHostText(t.TAN_ID, id);
    EXPECT_EQ(shared->Db->FindRec(ecknaplo::kDbNumber, t, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID),
              0);
    return t;
  }
  // A row with nothing but an id and a moment of writing, enough for the clock check to find a
  // later stamp.
  void AddStamped(int id, int32_t stamp) {
    Tanusitvany t{};
    SetHostText(t.TAN_ID, Id(id));
    t.TAN_LETREHOZAS = stamp;
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, t);
  }
};

TEST_F(Certificates, InsertAndFillWriteTheirFieldsAndZerosElsewhere) {
  ASSERT_EQ(base.InsertCertificate(), 0);
  const AnsiString id = base.LastCertificateId;
  EXPECT_EQ(id.size(), 23u);
  EXPECT_EQ(HostText(base.Certificate.TAN_ID), id);
  ASSERT_EQ(Fill(), 0);

  const int32_t now = k20260615;  // the server's moment
  // The expected record is built from zeros and compared byte by byte, so a field that is written
  // without being listed here, or leftover bytes behind a shorter text, would fail the test.
  Tanusitvany e{};
  SetHostText(e.TAN_ID, id);
  SetHostText(e.PLASZ_ID, Id(1));
  SetHostText(e.NAP_ID, Id(101));
  SetHostText(e.BES_ID, Id(5));
  SetHostText(e.MIN_ID, Id(2));
  SetHostText(e.KVO_ID, Id(6));
  SetHostText(e.HA_ID, Id(1));
  SetHostText(e.MKK_ID, Id(7));
  SetHostText(e.GJF_ID, Id(1));
  SetHostText(e.SZH_ID, Id(1));
  SetHostText(e.TAN_RENDSZAM, "ABC123");
  SetHostText(e.TAN_GYARTMANY, "Opel");
  SetHostText(e.TAN_TIPUSKOD, "F08");
  SetHostText(e.TAN_GYARTMANYKOD, "OPL");
  // The type and the variant are joined without a blank: Astra and Classic.
  SetHostText(e.TAN_TIPUSKIVITEL, "AstraClassic");
  SetHostText(e.TAN_ALVAZSZAM, "WOL000001");
  SetHostText(e.TAN_MOTORSZAM, "M123456");
  SetHostText(e.TAN_MOTORKOD, "X16XEL");
  e.TAN_GYARTASI_EV = 2005;
  e.TAN_FORGALOMBA = 20050314;
  SetHostText(e.TAN_UF_NEV, "Teszt Elek");
  SetHostText(e.TAN_UF_IRSZAM, "1111");
  SetHostText(e.TAN_UF_TELEPUL, "Budapest");
  SetHostText(e.TAN_UF_KUZTERHSZ, "Bartók Béla út 21.");
  e.TAN_KILOMETER = 123456;
  // Dates of the certificate are whole numbers of the form year, month, day, so 15 June 2026 is
  // 20260615, whereas the moment of writing below is in Unix seconds.
  e.TAN_KIALLITAS = 20260615;
  e.TAN_ERVENYES = 20280615;
  e.TAN_LETREHOZAS = now;
  SetHostText(e.TAN_UGYINTEZO, "U0201");
  SetHostText(e.TAN_UGYINTEZONEV, "Szabó Péter");
  SetHostText(e.TAN_TANADO, "T0101");
  SetHostText(e.TAN_TANADONEV, "Kovács János");
  e.TAN_NYOMTATHATO = 1;
  e.TAN_MUNKALAPSZAM = 789;
  SetHostText(e.TAN_FH_NEV, "Minta Kft. budaörsi telephelye");
  SetHostText(e.TAN_FH_IRSZ, "2040");
  SetHostText(e.TAN_FH_TELEPUL, "Budaörs");
  SetHostText(e.TAN_FH_KOZTERHSZ, "Ipari park utca 3.");
  SetHostText(e.TAN_FU_NEV, "Minta Környezetvédelmi Felülvizsgáló Kft.");
  SetHostText(e.TAN_FU_IRSZ, "2040");
  SetHostText(e.TAN_FU_TELEPUL, "Budaörs");
  SetHostText(e.TAN_FU_KOZTERHSZ, "Szabadság út 12.");
  SetHostText(e.IGT_ID, Id(1));
  e.TAN_ELSOFORG = 0;

  const Tanusitvany stored = Stored(id);
  EXPECT_EQ(std::memcmp(&stored, &e, sizeof e), 0);
  EXPECT_EQ(std::memcmp(&base.Certificate, &e, sizeof e), 0);
}

TEST_F(Certificates, LongTextsAreCutToTheirFieldsAndBadNumbersReadZero) {
  Gepjarmu v = MakeVehicle(207, "LNG001", "WOL000007");
  SetHostText(v.GJ_MODELL, std::string(40, 'M'));  // cut by the vehicle field already
  AddVehicle(v);
  AddOwner(207, std::string(100, 'N').c_str());
  AddLink(207, 207, 207);
  ASSERT_EQ(base.SetVehicle(Id(207)), 0);
  ASSERT_EQ(base.InsertCertificate(), 0);
  // "sok" is not a number and the work sheet number is empty, and both are stored as 0 without an
  // error. The final true is stored as 1 in TAN_ELSOFORG.
  ASSERT_EQ(base.FillCertificate("", "", "", "sok", "", "", 0, "", true), 0);
  const Tanusitvany t = Stored(base.LastCertificateId);
  EXPECT_EQ(HostText(t.TAN_UF_NEV), std::string(80, 'N'));
  // The field takes 30 characters: the five of the type leave room for 25 of the variant.
  EXPECT_EQ(HostText(t.TAN_TIPUSKIVITEL), "Astra" + std::string(25, 'M'));  // type, then the variant
  EXPECT_EQ(t.TAN_KILOMETER, 0);
  EXPECT_EQ(t.TAN_MUNKALAPSZAM, 0);
  EXPECT_EQ(t.TAN_ERVENYES, 0);
  EXPECT_EQ(t.TAN_ELSOFORG, 1);
  EXPECT_EQ(t.PLASZ_ID[0], 0);
  EXPECT_EQ(t.PPO_ID[0], 0);
}

// A certificate stamped later than the present moment means that the clock is behind, so filling
// is refused. One second is enough, while the next test shows that an equal stamp passes.
TEST_F(Certificates, TheClockCheckRefusesAStampOneSecondAhead) {
  const int32_t now = TdmShared::DateTimeToUnix(shared->GetServerTime());  // as the check reads the clock
  AddStamped(3001, now + 1);
  ASSERT_EQ(base.InsertCertificate(), 0);
  const AnsiString id = base.LastCertificateId;
  EXPECT_EQ(Fill(), 10002);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Rendszeridő hiba");
  EXPECT_EQ(Boxes()[0].text,
            "A számítógép rendszerideje hibás!\nA tanúsítvány nem készíthető el.\nKérem állítsa be a számítógép "
            "óráját!");
  // The insertion is not undone by the refusal: the row stays in the table, not printable, and its
  // id is still the last one.
  EXPECT_EQ(Stored(id).TAN_NYOMTATHATO, 0);  // the row stays as inserted
  EXPECT_EQ(base.LastCertificateId, id);
}

TEST_F(Certificates, TheClockCheckPassesAnEqualStamp) {
  AddStamped(3001, TdmShared::DateTimeToUnix(shared->GetServerTime()));
  ASSERT_EQ(base.InsertCertificate(), 0);
  EXPECT_EQ(Fill(), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Stored(base.LastCertificateId).TAN_LETREHOZAS, k20260615);  // the moment, an hour before the stamp
}

// FillCertificate reads the site again and finds it deleted. The site fields were already written
// by InsertCertificate, and these must survive rather than be overwritten with blanks.
TEST_F(Certificates, ADeletedSiteKeepsTheSiteFieldsOfTheInsertion) {
  ASSERT_EQ(base.InsertCertificate(), 0);
  Partner site = base.Site;
  site.PAR_TOROLT = 1;
  Replace(zovuzed::kDbNumber, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID, site);
  ASSERT_EQ(Fill(), 0);
  EXPECT_EQ(HostText(Stored(base.LastCertificateId).TAN_FH_NEV), "Minta Kft. budaörsi telephelye");
}

// ------------------------------------------------------------ vehicle data checks

struct VehicleCase {
  const char* what;
  void (*change)(Gepjarmu&, Ugyfel&);
  bool complete;
  const char* message;
};

constexpr const char* kVehicleMessage = "A gépjármű adatai hiányosan vannak kitöltve!";
constexpr const char* kOwnerMessage = "A gépjárműhöz rendelt ügyfél adatai hiányosan vannak kitöltve!";

// The owner is checked before the vehicle, so its message wins when both are incomplete. A mass of
// "0" counts as missing but "00" does not, as the text is compared and not its value, and "0" is
// accepted for capacity and power. The date must be a real day: 20070228 passes, 20070231 and
// 200702 do not.
TEST_F(TanBase, VehicleCompletenessInItsOrder) {
  const VehicleCase cases[] = {
      {"complete", [](Gepjarmu&, Ugyfel&) {}, true, ""},
      {"no plate", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.GJ_RENDSZAM, ""); }, false, kVehicleMessage},
      {"no model", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.GJ_MODELL, ""); }, false, kVehicleMessage},
      {"no class", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.KVO_ID, ""); }, false, kVehicleMessage},
      {"mass 0", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.GJ_LEGNTOMEG, "0"); }, false, kVehicleMessage},
      {"no mass", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.GJ_LEGNTOMEG, ""); }, false, kVehicleMessage},
      {"mass 00", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.GJ_LEGNTOMEG, "00"); }, true, ""},
      {"no engine code", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.GJ_MOTORKOD, ""); }, false, kVehicleMessage},
      {"no classification", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.BES_ID, ""); }, false, kVehicleMessage},
      {"capacity and power 0",
       [](Gepjarmu& v, Ugyfel&) {
         SetHostText(v.GJ_HENGERURT, "0");
         SetHostText(v.GJ_MOTORTELJ, "0");
       },
       true, ""},
      {"no capacity", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.GJ_HENGERURT, ""); }, false, kVehicleMessage},
      {"no power", [](Gepjarmu& v, Ugyfel&) { SetHostText(v.GJ_MOTORTELJ, ""); }, false, kVehicleMessage},
      {"owner kind empty", [](Gepjarmu&, Ugyfel& u) { SetHostText(u.UBFT_ID, ""); }, false, kOwnerMessage},
      {"owner kind empty beats vehicle",
       [](Gepjarmu& v, Ugyfel& u) {
         SetHostText(u.UBFT_ID, "");
         SetHostText(v.GJ_RENDSZAM, "");
       },
       false, kOwnerMessage},
      {"31 February", [](Gepjarmu& v, Ugyfel&) { v.GJ_FORGALOMBA = 20070231; }, false, kVehicleMessage},
      {"28 February", [](Gepjarmu& v, Ugyfel&) { v.GJ_FORGALOMBA = 20070228; }, true, ""},
      {"year and month only", [](Gepjarmu& v, Ugyfel&) { v.GJ_FORGALOMBA = 200702; }, false, kVehicleMessage},
  };
  int id = 400;
  for (const VehicleCase& c : cases) {
    ++id;
    Gepjarmu v = MakeVehicle(id, "CHK", "CHK");
    Ugyfel u{};
    SetHostText(u.UF_ID, Id(id));
    SetHostText(u.UF_NEV, "Ellenőrzött");
    SetHostText(u.UBFT_ID, Id(1));
    c.change(v, u);
    AddVehicle(v);
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Ugyfel, u);
    AddLink(id, id, id);
    // Both outputs start with values that differ from the expected ones, so a call that writes
    // nothing is noticed.
    bool complete = !c.complete;
    AnsiString message = "unchanged";
    // The status is 0 for incomplete data as well: it tells that the rows were read, and the flag
    // tells whether they suffice.
    EXPECT_EQ(base.CheckVehicleData(Id(id), &complete, &message), 0) << c.what;
    EXPECT_EQ(complete, c.complete) << c.what;
    EXPECT_EQ(message, c.complete ? "unchanged" : c.message) << c.what;
    EXPECT_EQ(base.CheckSelectedVehicle(Id(id)), c.complete) << c.what;
  }
}

// With only an ended ownership the check gives 10002, the same as for a vehicle that does not
// exist. The flag is set to false, but the message stays unchanged, so there is no text for the
// caller to show.
TEST_F(TanBase, AVehicleWithoutCurrentOwnerIsNotFound) {
  AddVehicle(MakeVehicle(501, "NOO001", "WOL000501"));
  AddOwner(501, "Régi Tulaj");
  AddLink(501, 501, 501, 1700000000);
  bool complete = true;
  AnsiString message = "unchanged";
  EXPECT_EQ(base.CheckVehicleData(Id(501), &complete, &message), 10002);
  EXPECT_FALSE(complete);
  EXPECT_EQ(message, "unchanged");
  // CheckSelectedVehicle turns the missing vehicle into an information window that offers OK
  // alone, so its step has to be queued before the call.
  driver.Modal("TfrmInfoWin", [](TCustomForm& form) {
    auto& info = static_cast<TfrmInfoWin&>(form);
    EXPECT_EQ(info.Caption(), "Gépjármű kiválasztása");
    EXPECT_EQ(info.InfoCaption->Caption(), "Hiba");
    EXPECT_EQ(info.Text->Text(), "A keresett gépjármű nem található!\r\n");
    EXPECT_FALSE(info.bbYes->Visible());
    EXPECT_FALSE(info.bbCancel->Visible());
    EXPECT_EQ(info.Width, 600);
    EXPECT_EQ(info.Height, 300);
    TUser::Click(info.bbOk);
  });
  EXPECT_FALSE(base.CheckSelectedVehicle(Id(501)));
  // No step is left in the queue, which proves that the window was really shown.
  EXPECT_EQ(driver.PendingModals(), 0u);
  EXPECT_EQ(base.CheckVehicleData(Id(999), &complete, &message), 10002);
}

// Fuel, mixture and classification are judged together. For fuel 1, mixture 7 goes with
// classification 5, 16 with 2, and 20 with 1, 12 or 15. Each value of 1, 7, 2 occurs in an allowed
// row, yet that combination is refused.
TEST_F(TanBase, TheFixedCodeCombinations) {
  struct Case {
    int fuel, mixture, classification;
    bool allowed;
  } const cases[] = {
      {1, 7, 5, true},   {1, 16, 2, true},  {1, 20, 1, true}, {1, 20, 12, true}, {1, 20, 15, true},
      {1, 7, 2, false},  {1, 20, 5, false}, {2, 20, 12, false}, {2, 7, 5, false},
  };
  int id = 600;
  for (const Case& c : cases) {
    Gepjarmu v = MakeVehicle(++id, "COD", "COD");
    SetHostText(v.HA_ID, Id(c.fuel));
    SetHostText(v.MKK_ID, Id(c.mixture));
    SetHostText(v.BES_ID, Id(c.classification));
    AddVehicle(v);
    EXPECT_EQ(base.CheckVehicleCodes(Id(id)), c.allowed) << c.fuel << " " << c.mixture << " " << c.classification;
  }
  // A vehicle that cannot be read counts as not allowed instead of raising an error.
  EXPECT_FALSE(base.CheckVehicleCodes(Id(999)));
}

// ------------------------------------------------------------ instrument serial of a data map

TEST_F(TanBase, InstrumentSerialIsTheFirstAcceptedInSerialOrder) {
  // Instruments are tried in the order of their serials. In the first case 1111111 sorts first but
  // is only a placeholder, A200 is inactive, and B300 is taken before C400 is reached. The
  // placeholder is used when no other instrument is accepted, and without it the serial stays
  // empty.
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> instruments;  // serial, MUS_AKTIV
    const char* serial;  // stored; "" when even the placeholder was refused
  } cases[] = {
      {"first refused, second taken", {{"1111111", "1"}, {"A200", "0"}, {"B300", "1"}, {"C400", "1"}}, "B300"},
      {"only the placeholder", {{"1111111", "1"}}, "1111111"},
      {"none accepted", {{"A200", "0"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    modelfixture::RegisterMap map;
    modelfixture::AddInstrumentFields(map);
    for (const auto& [serial, active] : c.instruments) {
      // The instrument is made usable first and then gets its active flag, so the flag is the only
      // thing that can make it refused.
      map.Register()[serial] = modelfixture::UsableInstrument(serial);
      map.Register()[serial]["MUS_AKTIV"] = active;
    }
    base.SetInstrumentSerial(&map);
    EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["MUSZER_GYARISZAM"], c.serial);
    EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["MUSZER_GYARTO"], c.serial);
  }
}

}  // namespace
