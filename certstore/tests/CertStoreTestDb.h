// The seeded station databases on the embedded server, in a fresh folder, with one connection;
// and ways to watch or withhold the client library's entry points through the loader's fields.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "dbclient/DbDescError.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/FunctionLoader.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/SeedLoader.h"
#include "dbclient/tests/Thrown.h"
#include "testsupport/TempDir.h"

namespace certtest {

using dbtest::Catch;
using dbtest::Thrown;

// One loader field replaced for the lifetime of the object.
template <class F>
class FieldSwap {
 public:
  FieldSwap(F& field, F replacement) : field(field), saved(field) { field = replacement; }
  ~FieldSwap() { field = saved; }
  FieldSwap(const FieldSwap&) = delete;
  FieldSwap& operator=(const FieldSwap&) = delete;

 private:
  F& field;
  F saved;
};

// Every entry point withheld: any client call throws DbDescError 10038.
class NoClient {
 public:
  NoClient() {
#define CERTTEST_CLEAR(kind, name, bytes) \
  saved_##name = Fnc.pf##name;            \
  Fnc.pf##name = nullptr;
    QOR_FNC_ENTRIES(CERTTEST_CLEAR)
#undef CERTTEST_CLEAR
  }
  ~NoClient() {
#define CERTTEST_RESTORE(kind, name, bytes) Fnc.pf##name = saved_##name;
    QOR_FNC_ENTRIES(CERTTEST_RESTORE)
#undef CERTTEST_RESTORE
  }
  NoClient(const NoClient&) = delete;
  NoClient& operator=(const NoClient&) = delete;

 private:
#define CERTTEST_FIELD(kind, name, bytes) decltype(Fnc.pf##name) saved_##name = nullptr;
  QOR_FNC_ENTRIES(CERTTEST_FIELD)
#undef CERTTEST_FIELD
};

class ServerTest : public ::testing::Test {
 protected:
  // The built-in databases with their seed rows, and one connection.
  void SetUp() override {
    ASSERT_EQ(qordb::OpenServer(dir.Linux("db")), 0);
    std::string why;
    ASSERT_EQ(schema::CreateAndSeed(EC_SEED_DIR, &why), 0) << why;
    Connect();
  }
  void TearDown() override {
    qordb::ClearFaults();
    qordb::UseSystemClock();
    qordb::CloseServer();
  }
  void Connect() {
    handle = qordb::Connect();
    ASSERT_GT(handle, 0);
  }
  // The description of an open database on the test's connection (its own registry).
  DbDescription& Db(const std::string& name) {
    if (!registryOpen) {
      registry.SetHandle(reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
      registry.OpenAllTablespaces();
      registryOpen = true;
    }
    return *registry.GetDescriptor(name);
  }

  TempDir dir;
  int handle = 0;
  DbDescMap registry;
  bool registryOpen = false;
};

}  // namespace certtest
