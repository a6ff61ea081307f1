// The seeded databases with dmShared, the information window and a scripted user installed,
// and builders of the vehicle rows the process tests need.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/frm_InfoWin.h"
#include "dbclient/dbHandler.h"
#include "core/tests/CoreTestDb.h"
#include "platform/vcl/Driver.h"
#include "process/ProcessShared.h"
#include "process/uTanusitvanyBase.h"
#include "testsupport/NoWaitInTransaction.h"
#include "testsupport/TestText.h"

namespace processtest {

using ectest::Id;

using tanbase::HostText;
using tanbase::SetHostText;

// The texts of one column of a grid's data rows.
inline std::vector<AnsiString> GridColumn(const TStringGrid* grid, int col) {
  std::vector<AnsiString> out;
  for (int row = grid->FixedRows(); row < grid->RowCount(); ++row) out.push_back(grid->Cells(col, row));
  return out;
}

class ProcessDb : public coretest::SeededDb {
 protected:
  void SetUp() override {
    SeededDb::SetUp();
    Attach();
  }
  void Attach() {
    dmShared = shared.get();
    frmInfoWin = new TfrmInfoWin(nullptr);
  }
  void TearDown() override {
    delete frmInfoWin;
    frmInfoWin = nullptr;
    dmShared = nullptr;
    SeededDb::TearDown();
  }

  // A complete petrol vehicle (class @6, fuel @1, mixture @7, classification @5, usage @1,
  // kind @1) that the seeded validity rule @1 knows.
  static Gepjarmu MakeVehicle(int id, const char* plate, const char* chassis) {
    Gepjarmu v{};
    SetHostText(v.GJ_ID, Id(id));
    SetHostText(v.MKK_ID, Id(7));
    SetHostText(v.GJF_ID, Id(1));
    SetHostText(v.HA_ID, Id(1));
    SetHostText(v.SZH_ID, Id(1));
    SetHostText(v.KVO_ID, Id(6));
    SetHostText(v.BES_ID, Id(5));
    SetHostText(v.GJ_RENDSZAM, plate);
    SetHostText(v.GJ_GYARTMANY, "Opel");
    SetHostText(v.GJ_TIPUSKOD, "F08");
    SetHostText(v.GJ_GYARTMANYKOD, "OPL");
    SetHostText(v.GJ_TIPUS, "Astra");
    SetHostText(v.GJ_ALVAZSZAM, chassis);
    SetHostText(v.GJ_MOTORSZAM, "M123456");
    SetHostText(v.GJ_MOTORKOD, "X16XEL");
    SetHostText(v.GJ_MODELL, "Classic");
    v.GJ_GYARTASIEV = 2005;
    v.GJ_FORGALOMBA = 20050314;
    SetHostText(v.GJ_HENGERURT, "1598");
    SetHostText(v.GJ_MOTORTELJ, "74");
    SetHostText(v.GJ_LEGNTOMEG, "1650");
    return v;
  }
  void AddVehicle(const Gepjarmu& v) { Insert(ecknaplo::kDbNumber, ecknaplo::REC_Gepjarmu, v); }
  // An owner (address @103 of the demo data) with a customer kind.
  void AddOwner(int id, const char* name) {
    Ugyfel u{};
    SetHostText(u.UF_ID, Id(id));
    SetHostText(u.CIM_ID, Id(103));
    SetHostText(u.UF_NEV, name);
    SetHostText(u.UBFT_ID, Id(1));
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Ugyfel, u);
  }
  // A link of vehicle to owner; end 0 is the current owner.
  void AddLink(int id, int vehicle, int owner, int32_t end = 0) {
    Gepj_ugyfel l{};
    SetHostText(l.GJUF_ID, Id(id));
    SetHostText(l.GJ_ID, Id(vehicle));
    SetHostText(l.UF_ID, Id(owner));
    l.GJUF_VEGE = end;
    Insert(ecknaplo::kDbNumber, ecknaplo::REC_Gepj_ugyfel, l);
  }
  // Vehicle @201 "ABC123" owned by @201 "Teszt Elek" through link @201.
  void AddOwnedVehicle(int id = 201, const char* plate = "ABC123", const char* chassis = "WOL000001") {
    AddVehicle(MakeVehicle(id, plate, chassis));
    AddOwner(id, "Teszt Elek");
    AddLink(id, id, id);
  }
  // Every row of one record type, read through a connection of its own.
  template <class T>
  std::vector<T> Rows(int db, int recType) {
    std::vector<T> rows;
    DbHandler probe(shared->Db->GetHandle());  // also after the shared one failed
    const int st = probe.GetAllRec(db, rows, recType);
    EXPECT_TRUE(st == 0 || st == 10002) << st;
    return rows;
  }
  // Rewrites the row that has the record's value of key.
  template <class T>
  void Replace(int db, int recType, int key, T rec) {
    ASSERT_EQ(shared->Db->ModRec(db, &rec, recType, key), 0);
  }

  // The information windows shown so far and the text of the last one.
  int InfoWindows() const {
    int n = 0;
    for (const TDriverRecord& r : driver.Records())
      if (r.kind == TDriverRecord::Modal && r.text == "TfrmInfoWin") ++n;
    return n;
  }
  static AnsiString LastInfo() { return Trim(frmInfoWin->Text->Text()); }

  TScriptedDriver driver;
  TUserDriverScope driverScope{driver};
  ectest::NoWaitInTransaction noWaitInTransaction{[this] { return handle; }};
};

}  // namespace processtest
