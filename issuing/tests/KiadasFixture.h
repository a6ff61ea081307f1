// The certificate issuing window on the seeded databases: the data module, its frame on a
// host form, the stock module, and a job on vehicle @201 (petrol, class @6) with the demo
// station's clerk @103 and certifier @101 in the demo's open petrol log.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "dbclient/dbHandler.h"
#include "issuing/dm_TanusitvanyKiadas.h"
#include "issuing/fra_TanusitvanyKiadas.h"
#include "platform/vcl/User.h"
#include "process/tests/ProcessTestDb.h"
#include "stock/RaktarDataModule.h"

namespace kiadastest {

using processtest::HostText;
using processtest::Id;
using processtest::SetHostText;

constexpr const char* kPetrolLog = "B1401231000126";

// One grid row's cells by row number.
struct Cells {
  int row;
  const char* factory;
  const char* limit;
  const char* measured;
};

// Values within their limits for every checked row of the petrol grid.
inline const std::vector<Cells> kValidPetrol = {
    {1, "80", "", "85"},        {4, "800-900", "", "850"},     {5, "0,10-0,30", "", "0,20"}, {6, "100", "", "50"},
    {7, "2000-3000", "", "2500"}, {8, "0,30", "", "0,20"},     {9, "0,97-1,03", "", "1,00"}, {10, "0,97-1,03", "", "1,00"}};

class KiadasTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    AddOwnedVehicle();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    dmRaktar = new TdmRaktar(nullptr);
    dmTanusitvanyKiadas = new TdmTanusitvanyKiadas(nullptr);
    fraTanusitvanyKiadas = new TfraTanusitvanyKiadas(form);
    fraTanusitvanyKiadas->SetParent(form);
    dm = dmTanusitvanyKiadas;
    f = fraTanusitvanyKiadas;
    ASSERT_EQ(dm->Init(true, nullptr, 0, 0, nullptr), 0);
  }
  void TearDown() override {
    delete form;  // the frame takes the data module with it
    delete dmRaktar;
    dmRaktar = nullptr;
    ProcessDb::TearDown();
  }

 public:
  // A job on vehicle @201 with the staff chosen and the petrol log picked (log "": none).
  int StartJob(HostMeasurementValues* values = nullptr, const char* log = kPetrolLog) {
    const int st = dm->Init(false, Id(201).c_str(), 4711, 123456, values);
    if (st != 0) return st;
    dm->Certificate->SetClerk(Id(103));
    dm->Certificate->SetCertifier(Id(101));
    dm->ShowCertificateData();
    if (*log) TUser::Pick(f->cbNaplo, log);
    return 0;
  }
  void SetRow(const Cells& c) {
    f->sgTechnikaiAdatok->SetCells(1, c.row, c.factory);
    f->sgTechnikaiAdatok->SetCells(2, c.row, c.limit);
    f->sgTechnikaiAdatok->SetCells(3, c.row, c.measured);
  }
  void FillValid() {
    for (const Cells& c : kValidPetrol) SetRow(c);
  }
  void PassChecks() {
    TListItems& items = f->lvSzemrevetelezes->Items();
    for (int i = 0; i < items.Count(); ++i) items[i]->SetSubItemImages(0, 1);
  }
  void PickRating(const char* name) { TUser::Pick(f->cbFelulvizsgalatMinositese, name); }
  // Every row of one record type, read through a connection of its own.
  template <class T>
  std::vector<T> Rows(int db, int recType) {
    std::vector<T> rows;
    DbHandler probe(shared->Db->GetHandle());
    const int st = probe.GetAllRec(db, rows, recType);
    EXPECT_TRUE(st == 0 || st == 10002) << st;
    return rows;
  }

  TForm* form = nullptr;
  TdmTanusitvanyKiadas* dm = nullptr;
  TfraTanusitvanyKiadas* f = nullptr;
};

}  // namespace kiadastest
