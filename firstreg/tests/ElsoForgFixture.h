// The first-registration window on the seeded databases: the data module, its frame on a
// host form, the stock module, and a job on vehicle @201 (petrol, class @6) with the demo
// station's clerk @103 and certifier @101; the petrol log picked reserves sheet B2600001.
#pragma once

#include <string>
#include <vector>

#include "dbclient/dbHandler.h"
#include "firstreg/dm_ElsoForg.h"
#include "firstreg/fra_ElsoForg.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/qordb/QorDbHost.h"
#include "platform/vcl/User.h"
#include "stock/tests/StockJobFixture.h"

namespace elsoforgtest {

using processtest::HostText;
using processtest::Id;
using processtest::SetHostText;
using stocktest::kPetrolLog;

class ElsoForgTest : public stocktest::StockJobWindowTest<TdmElsoForg, TfraElsoForg, dmElsoForg, fraElsoForg> {
 protected:
  void SetUp() override {
    JobWindowTest::SetUp();
    ASSERT_EQ(dm->Init(true, nullptr, nullptr, 0, 0), 0);
  }

  // A job on vehicle @201 with the staff chosen and the log picked ("": none).
  int StartJob(HostMeasurementValues* values = nullptr, const char* log = kPetrolLog) {
    const int st = dm->Init(false, Id(201).c_str(), values, 123456, 4711);
    if (st != 0) return st;
    ChooseStaff(*dm->tanBase);
    if (*log) TUser::Pick(f->cbNaplo, log);
    return 0;
  }
  // Whether another connection can lock the certificate row (then it lets go again).
  bool Lockable(int id) {
    const int other = qordb::Connect();
    const bool free = QdbLockRecord(other, ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, DbHandler::RecNoOfId(Id(id))) == 0;
    qordb::Disconnect(other);
    return free;
  }
};

}  // namespace elsoforgtest
