// The measurement-only window on the seeded databases: the data module, its frame on a host
// form, the employee picker, and a job on vehicle @201 (petrol, class @6) with the demo
// station's clerk @103 and certifier @101.
#pragma once

#include <initializer_list>
#include <string>

#include "measureonly/dm_CsakMeres.h"
#include "measureonly/fra_CsakMeres.h"
#include "platform/vcl/User.h"
#include "process/frm_DolgozoKereses.h"
#include "process/tests/JobWindowFixture.h"

namespace measuretest {

using processtest::Id;
using processtest::HostText;
using processtest::SetHostText;

class CsakMeresTest : public processtest::JobWindowTest<TdmCsakMeres, TfraCsakMeres, dmCsakMeres, fraCsakMeres> {
 protected:
  void SetUp() override {
    JobWindowTest::SetUp();
    frmDolgozoKereses = new TfrmDolgozoKereses(nullptr);
    ASSERT_EQ(dm->Init(true, nullptr, 0, 0, nullptr), 0);
  }
  void TearDown() override {
    delete frmDolgozoKereses;
    frmDolgozoKereses = nullptr;
    JobWindowTest::TearDown();  // the frame leaves its data module to be deleted here
  }

 public:
  // A job on vehicle @201 with the staff chosen and the format picked (none: "").
  int StartJob(HostMeasurementValues* values = nullptr, const char* format = "Benzines", int worksheet = 4711,
               int odometer = 123456) {
    const int st = dm->Init(false, Id(201).c_str(), worksheet, odometer, values);
    if (st != 0) return st;
    ChooseStaff(*dm->Process);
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
  // The petrol format's grid rows moved to another format, as an installation may give them.
  void MovePetrolRows(int format) {
    for (ecknaplo::Meres_tipus row : Rows<ecknaplo::Meres_tipus>(ecknaplo::REC_Meres_tipus))
      if (HostText(row.IGT_ID) == Id(1)) {
        SetHostText(row.IGT_ID, Id(format));
        Replace(ecknaplo::kDbNumber, ecknaplo::REC_Meres_tipus, ecknaplo::KEY_Meres_tipus_MTIP_ID, row);
      }
  }
  // Rows of one record type of the log database.
  template <class T>
  size_t Count(int recType) {
    return ProcessDb::Rows<T>(ecknaplo::kDbNumber, recType).size();
  }
  template <class T>
  std::vector<T> Rows(int recType) {
    std::vector<T> rows;
    DbHandler probe(shared->Db->GetHandle());
    probe.GetAllRec(ecknaplo::kDbNumber, rows, recType);
    return rows;
  }
};

}  // namespace measuretest
