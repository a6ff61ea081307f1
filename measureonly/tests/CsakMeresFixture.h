// The measurement-only window on the seeded databases: the data module, its frame on a host
// form, the employee picker, and a job on vehicle @201 (petrol, class @6) with the demo
// station's clerk @103 and certifier @101.
#pragma once

#include <initializer_list>
#include <string>

#include "dbclient/dbHandler.h"
#include "measureonly/dm_CsakMeres.h"
#include "measureonly/fra_CsakMeres.h"
#include "platform/vcl/User.h"
#include "process/frm_DolgozoKereses.h"
#include "process/tests/ProcessTestDb.h"

namespace measuretest {

using processtest::Id;
using processtest::HostText;
using processtest::SetHostText;

class CsakMeresTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    AddOwnedVehicle();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    dmCsakMeres = new TdmCsakMeres(nullptr);
    fraCsakMeres = new TfraCsakMeres(form);
    fraCsakMeres->SetParent(form);
    frmDolgozoKereses = new TfrmDolgozoKereses(nullptr);
    dm = dmCsakMeres;
    f = fraCsakMeres;
    ASSERT_EQ(dm->Init(true, nullptr, 0, 0, nullptr), 0);
  }
  void TearDown() override {
    delete frmDolgozoKereses;
    frmDolgozoKereses = nullptr;
    delete form;
    fraCsakMeres = nullptr;
    delete dm;
    dmCsakMeres = nullptr;
    ProcessDb::TearDown();
  }

 public:
  // A job on vehicle @201 with the staff chosen and the format picked (none: "").
  int StartJob(HostMeasurementValues* values = nullptr, const char* format = "Benzines", int worksheet = 4711,
               int odometer = 123456) {
    const int st = dm->Init(false, Id(201).c_str(), worksheet, odometer, values);
    if (st != 0) return st;
    dm->Process->SetClerk(Id(103));
    dm->Process->SetCertifier(Id(101));
    dm->ShowCertificateData();
    if (*format) TUser::Pick(f->cbFormatum, format);
    return 0;
  }
  // Writes "1" into the factory and measured cells of the rows (and the gas cell of a
  // five-column grid).
  void FillRows(std::initializer_list<int> rows, bool measured = true) {
    TStringGrid* g = f->sgTechnikaiAdatok;
    for (int r : rows) {
      g->SetCells(1, r, "1");
      if (measured) g->SetCells(3, r, "1");
      if (g->ColCount() == 5) g->SetCells(4, r, "1");
    }
  }
  void PickRating(const char* name) { TUser::Pick(f->cbFelulvizsgalatMinositese, name); }
  // The petrol format's grid rows moved to another format, as an installation may give them.
  void MovePetrolRows(int format) {
    for (ecknaplo::Meres_tipus row : Rows<ecknaplo::Meres_tipus>(ecknaplo::REC_Meres_tipus))
      if (HostText(row.IGT_ID) == Id(1)) {
        SetHostText(row.IGT_ID, Id(format));
        Replace(ecknaplo::kDbNumber, ecknaplo::REC_Meres_tipus, ecknaplo::KEY_Meres_tipus_MTIP_ID, row);
      }
  }
  // The information windows shown so far and the text of the last one.
  int InfoWindows() const {
    int n = 0;
    for (const TDriverRecord& r : driver.Records())
      if (r.kind == TDriverRecord::Modal && r.text == "TfrmInfoWin") ++n;
    return n;
  }
  static AnsiString LastInfo() { return Trim(frmInfoWin->Text->Text()); }
  // Rows of one record type of the log database.
  template <class T>
  size_t Count(int recType) {
    std::vector<T> rows;
    DbHandler probe(shared->Db->GetHandle());  // also after the shared one failed
    const int st = probe.GetAllRec(ecknaplo::kDbNumber, rows, recType);
    EXPECT_TRUE(st == 0 || st == 10002) << st;
    return rows.size();
  }
  template <class T>
  std::vector<T> Rows(int recType) {
    std::vector<T> rows;
    DbHandler probe(shared->Db->GetHandle());
    probe.GetAllRec(ecknaplo::kDbNumber, rows, recType);
    return rows;
  }

  TForm* form = nullptr;
  TdmCsakMeres* dm = nullptr;
  TfraCsakMeres* f = nullptr;
};

}  // namespace measuretest
