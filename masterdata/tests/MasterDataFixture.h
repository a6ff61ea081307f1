// The master-data windows on the seeded databases: the demo station, a host form to hold the
// frames, and direct reads and writes of the rows the windows keep.
#pragma once

#include <string>
#include <vector>

#include "dbclient/dbHandler.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/User.h"
#include "process/tests/ProcessTestDb.h"
#include "schema/ecknaplo.h"
#include "schema/zovuzed.h"

namespace mdtest {

using processtest::HostText;
using processtest::Id;
using processtest::SetHostText;

class MasterDataTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
  }
  void TearDown() override {
    delete form;
    form = nullptr;
    ProcessDb::TearDown();
  }

 public:
  // Every row of a record type, read on a wrapper of its own (also after the shared one failed).
  template <class T>
  std::vector<T> Rows(int db, int recType) {
    std::vector<T> rows;
    DbHandler probe(shared->Db->GetHandle());
    const int st = probe.GetAllRec(db, rows, recType);
    EXPECT_TRUE(st == 0 || st == 10002) << st;
    return rows;
  }
  // The row with the key value of rec; false when there is none.
  template <class T>
  bool Find(int db, T& rec, int recType, int key) {
    DbHandler probe(shared->Db->GetHandle());
    return probe.FindRec(db, rec, recType, key) == 0;
  }
  template <class T>
  void Delete(int db, T rec, int recType, int key) {
    DbHandler probe(shared->Db->GetHandle());
    ASSERT_EQ(probe.DelRec(db, &rec, recType, key), 0);
  }
  // The message boxes shown so far: "caption: text" each.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const TDriverRecord& r : driver.Boxes()) out.push_back(r.caption + ": " + r.text);
    return out;
  }

  TForm* form = nullptr;
};

}  // namespace mdtest
