// The seeded station databases on the embedded server, in a fresh folder, with a shared data
// module bound to one connection. The clock of the tests is Hungarian local time; the
// process's C runtime zone is New York's, which the module's local times must not follow.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/SharedDataModule.h"
#include "dbclient/FunctionLoader.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/SeedLoader.h"
#include "testsupport/RuntimeZone.h"
#include "testsupport/TempDir.h"

namespace coretest {

class SeededDb : public ::testing::Test {
 protected:
  // seeded false: the databases without any rows.
  void Open(bool seeded) {
    ASSERT_EQ(qordb::OpenServer(dir.Linux("db")), 0);
    std::string why;
    const std::string seeds = seeded ? std::string(EC_SEED_DIR) : dir.Linux("noseed");
    if (!seeded) dir.Write("noseed/.keep", "");
    ASSERT_EQ(schema::CreateAndSeed(seeds, &why), 0) << why;
    handle = qordb::Connect();
    ASSERT_GT(handle, 0);
    shared = std::make_unique<TdmShared>(nullptr);
    shared->OpenDatabases(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
  }
  void SetUp() override { Open(true); }
  void TearDown() override {
    shared.reset();
    qordb::ClearFaults();
    qordb::UseSystemClock();
    qordb::CloseServer();
  }

  // Inserts a record directly through the server.
  template <class T>
  void Insert(int db, int recType, T rec) {
    void* p = &rec;
    ASSERT_EQ(Fnc.pfNewRec(handle, db, recType, sizeof rec, &p), 0);
  }

  ectest::RuntimeZone runtimeZone{ectest::kNewYorkRuntimeZone};
  TempDir dir;
  int handle = 0;
  std::unique_ptr<TdmShared> shared;
};

// SeededDb with the global dmShared on its shared data module.
class SeededShared : public SeededDb {
 protected:
  void SetUp() override {
    SeededDb::SetUp();
    dmShared = shared.get();
  }
  void TearDown() override {
    dmShared = nullptr;
    SeededDb::TearDown();
  }
};

}  // namespace coretest
