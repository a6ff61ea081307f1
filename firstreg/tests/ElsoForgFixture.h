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
#include "process/tests/ProcessTestDb.h"
#include "stock/RaktarDataModule.h"

namespace elsoforgtest {

using processtest::HostText;
using processtest::Id;
using processtest::SetHostText;

constexpr const char* kPetrolLog = "B1401231000126";

class ElsoForgTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    AddOwnedVehicle();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    dmRaktar = new TdmRaktar(nullptr);
    dmElsoForg = new TdmElsoForg(nullptr);
    fraElsoForg = new TfraElsoForg(form);
    fraElsoForg->SetParent(form);
    dm = dmElsoForg;
    f = fraElsoForg;
    ASSERT_EQ(dm->Init(true, nullptr, nullptr, 0, 0), 0);
  }
  void TearDown() override {
    delete form;  // the frame takes the data module with it
    delete dmRaktar;
    dmRaktar = nullptr;
    ProcessDb::TearDown();
  }

  // A job on vehicle @201 with the staff chosen and the log picked ("": none).
  int StartJob(HostMeasurementValues* values = nullptr, const char* log = kPetrolLog) {
    const int st = dm->Init(false, Id(201).c_str(), values, 123456, 4711);
    if (st != 0) return st;
    dm->tanBase->SetClerk(Id(103));
    dm->tanBase->SetCertifier(Id(101));
    dm->ShowCertificateData();
    if (*log) TUser::Pick(f->cbNaplo, log);
    return 0;
  }
  // Every row of one record type, read through a connection of its own.
  template <class T>
  std::vector<T> Rows(int db, int recType) {
    std::vector<T> rows;
    DbHandler probe(shared->Db->GetHandle());
    const int st = probe.GetAllRec(db, rows, recType);
    EXPECT_TRUE(st == 0 || st == 10002) << st;
    return rows;
  }
  // Whether another connection can lock the certificate row (then it lets go again).
  bool Lockable(int id) {
    const int other = qordb::Connect();
    const bool free = QdbLockRecord(other, ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, DbHandler::RecNoOfId(Id(id))) == 0;
    qordb::Disconnect(other);
    return free;
  }

  TForm* form = nullptr;
  TdmElsoForg* dm = nullptr;
  TfraElsoForg* f = nullptr;
};

}  // namespace elsoforgtest
