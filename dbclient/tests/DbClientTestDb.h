// The client's test database on the embedded server: a fresh data folder, one connection,
// DBCLTEST open and its description loaded.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "dbclient/DbDesc.h"
#include "dbclient/DbDescError.h"
#include "dbclient/FunctionLoader.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/DBCLTEST.h"
#include "schema/SYSDB.h"
#include "dbclient/tests/Thrown.h"
#include "testsupport/TempDir.h"

namespace dbtest {

using Tetel = DBCLTEST::Tetel;
using Sima = DBCLTEST::Sima;
constexpr int kDb = DBCLTEST::kDbNumber;
constexpr int kTetel = DBCLTEST::REC_Tetel;
constexpr int kSima = DBCLTEST::REC_Sima;

// A text into a fixed field, cut to its size.
template <size_t N>
void Put(char (&to)[N], const char* text) {
  std::snprintf(to, N, "%s", text);
}

// A Tetel with its id and name.
inline Tetel Row(const char* id, const char* name = "", int l = 0) {
  Tetel t{};
  std::strncpy(t.T_ID, id, sizeof t.T_ID - 1);
  std::strncpy(t.T_NAME, name, sizeof t.T_NAME - 1);
  t.T_L = l;
  return t;
}

inline std::string Id(const Tetel& t) { return std::string(t.T_ID, strnlen(t.T_ID, sizeof t.T_ID)); }

class DbClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qordb::OpenServer(folder.Linux()), 0);
    ASSERT_EQ(qordb::CreateDatabase(SYSDB::kSchemaText), 0);
    ASSERT_EQ(qordb::CreateDatabase(DBCLTEST::kSchemaText), 0);
    h = qordb::Connect();
    ASSERT_GT(h, 0);
    ASSERT_EQ(Fnc.pfOpenDbExA(h, kDb, DBCLTEST::kDbName, 0), 0);
    void* block = nullptr;
    int len = 0;
    ASSERT_EQ(Fnc.pfGetDbDescription(h, kDb, &block, &len), 0);
    desc.SetDictionary(&dict);
    desc.SetHandle(h);
    desc.Load(block, len, "dbcltest", kDb);
    Fnc.pfFreePtr(block);
  }
  void TearDown() override {
    qordb::ClearFaults();
    qordb::UseSystemClock();
    qordb::CloseServer();
  }

  // Inserts directly through the server (in its own transaction).
  template <class T>
  void Insert(T rec, int recType = kTetel) {
    void* p = &rec;
    ASSERT_EQ(Fnc.pfNewRec(h, kDb, recType, sizeof rec, &p), 0);
  }
  // The first count of the rows a (egy, l 3), b (ketto, l 1), c (harom, l 2), d (ketto, l 1),
  // inserted in that order.
  void StandardRows(int count = 4) {
    const Tetel rows[4] = {Row("a", "egy", 3), Row("b", "ketto", 1), Row("c", "harom", 2), Row("d", "ketto", 1)};
    for (int i = 0; i < count && i < 4; ++i) Insert(rows[i]);
  }
  int Count(int recType = kTetel) {
    int n = -1;
    EXPECT_EQ(Fnc.pfGetCount(h, kDb, recType, &n), 0);
    return n;
  }
  // The table's record buffer as a Tetel.
  Tetel Buffer() {
    Tetel t{};
    unsigned char* copy = nullptr;
    EXPECT_TRUE(desc.CopyRecBuffer(&copy, "Tetel"));
    std::memcpy(&t, copy, sizeof t);
    delete[] copy;
    return t;
  }
  void SetBuffer(const Tetel& t) { ASSERT_TRUE(desc.SetRecBuffer(&t, "tetel")); }
  // The ids of the table's selection list.
  std::string ListIds() {
    const DbDescription::tRbf& list = desc.GetList(kTetel - 10000);
    std::string ids;
    for (int at = 0; at + list.recLen <= list.len; at += list.recLen) {
      Tetel t;
      std::memcpy(&t, list.data + at, sizeof t);
      ids += (ids.empty() ? "" : ",") + Id(t);
    }
    return ids;
  }

  TempDir folder;
  int h = 0;
  DbStruct dict;
  DbDescription desc;
};

}  // namespace dbtest
