// The certificate issuing window on the seeded databases: the data module, its frame on a
// host form, the stock module, and a job on vehicle @201 (petrol, class @6) with the demo
// station's clerk @103 and certifier @101 in the demo's open petrol log.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "issuing/dm_TanusitvanyKiadas.h"
#include "issuing/fra_TanusitvanyKiadas.h"
#include "platform/vcl/User.h"
#include "stock/tests/StockJobFixture.h"

namespace kiadastest {

using processtest::Cells;
using processtest::HostText;
using processtest::Id;
using processtest::SetHostText;
using stocktest::kPetrolLog;

// Values within their limits for every checked row of the petrol grid.
inline const std::vector<Cells> kValidPetrol = {
    {1, "80", "", "85"},        {4, "800-900", "", "850"},     {5, "0,10-0,30", "", "0,20"}, {6, "100", "", "50"},
    {7, "2000-3000", "", "2500"}, {8, "0,30", "", "0,20"},     {9, "0,97-1,03", "", "1,00"}, {10, "0,97-1,03", "", "1,00"}};

class KiadasTest : public stocktest::StockJobWindowTest<TdmTanusitvanyKiadas, TfraTanusitvanyKiadas,
                                                       dmTanusitvanyKiadas, fraTanusitvanyKiadas> {
 protected:
  void SetUp() override {
    JobWindowTest::SetUp();
    ASSERT_EQ(dm->Init(true, nullptr, 0, 0, nullptr), 0);
  }

 public:
  // A job on vehicle @201 with the staff chosen and the petrol log picked (log "": none).
  int StartJob(HostMeasurementValues* values = nullptr, const char* log = kPetrolLog) {
    const int st = dm->Init(false, Id(201).c_str(), 4711, 123456, values);
    if (st != 0) return st;
    ChooseStaff(*dm->Certificate);
    if (*log) TUser::Pick(f->cbNaplo, log);
    return 0;
  }
  void FillValid() {
    for (const Cells& c : kValidPetrol) SetRow(c);
  }
  void PassChecks() {
    TListItems& items = f->lvSzemrevetelezes->Items();
    for (int i = 0; i < items.Count(); ++i) items[i]->SetSubItemImages(0, 1);
  }
};

}  // namespace kiadastest
