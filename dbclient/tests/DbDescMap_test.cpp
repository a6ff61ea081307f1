/*
 * Checks the registry of open databases: a tablespace is opened on the registry's connection, its
 * number and versions are taken from its row in SYSDB, and the description is then found by name
 * in any case. SYSDB gets registered along the way, and a helper edits its rows before the open
 * under test. Other tests copy descriptions between registries, move to a second connection,
 * inject server faults and run transactions. Failures show either as exceptions, mostly caught by
 * Catch, or as message boxes recorded by the driver.
 */
#include "dbclient/DbDescMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dbclient/RdmTable.h"
#include "dbclient/tests/DbClientTestDb.h"
#include "platform/vcl/Driver.h"

namespace {

using namespace dbtest;

class DbDescMapTest : public DbClientTest {
 protected:
  void SetUp() override {
    DbClientTest::SetUp();
    registry.SetHandle(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
  }
  // Runs change on SYSDB's "TABLESPACE" row of name (found by name), then updates it.
  template <class Change>
  void ChangeTablespaceRow(const char* name, Change change) {
    ASSERT_TRUE(registry.OpenTablespace("SYSDB", 19, 0, 0));
    DbDescription sysdb = registry["sysdb"];
    RdmTable table(sysdb, "tablespace");
    table["name"] = name;
    // Find loads the row, so change needs to set just the fields it alters before it updates. A
    // failed ASSERT here returns from this helper alone; the calling test runs on.
    ASSERT_TRUE(table.Find("name"));
    change(table);
  }

  DbDescMap registry;
  TDefaultDriver driver;
  // Takes driver, so it must be declared after it: members are built in this order and destroyed
  // in reverse, which ends the scope while the driver still exists.
  TUserDriverScope scope{driver};
};

// Copies come from the shared registry when it has every database over the same connection,
// else from opening them all in the registry itself; either way they are the same.
TEST_F(DbDescMapTest, CopiesComeFromTheSharedRegistryOnlyWhenItHasThemAllOverTheConnection) {
  // Registers SYSDB as well as DBCLTEST, so the first case below finds both names in the shared
  // registry.
  ASSERT_TRUE(registry.OpenTablespace("dbcltest", kDb, 0, 0));
  const auto facts = [](const DbDescription& d) {
    return std::string(d.GetDbName()) + " " + std::to_string(d.GetDbNo()) + " " + std::to_string(d.GetHandle()) +
           " " + std::to_string(d.GetVerMajor()) + "." + std::to_string(d.GetVerBuild());
  };
  const struct {
    void* handle;
    const char* second;  // besides DBCLTEST
    bool copied;
  } cases[] = {
      {registry.GetHandle(), "SYSDB", true},
      {registry.GetHandle(), "NINCS", false},  // the shared registry lacks one
      {reinterpret_cast<void*>(static_cast<intptr_t>(h + 100)), "SYSDB", false},  // another connection
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    DbDescMap own;
    own.SetHandle(c.handle);
    DbDescription test, second;
    try {
      own.OpenCopies(registry, {{"DbClTest", kDb, &test}, {c.second, 19, &second}});
    } catch (const QorExceptBase&) {
      // An exception is acceptable in the cases that must open the databases themselves, but not
      // where both descriptions were at hand to copy.
      EXPECT_FALSE(c.copied);
      continue;
    }
    // A database found in the own registry shows that it was opened there; copying from the shared
    // one leaves the own registry without it.
    EXPECT_EQ(own.HasDescriptor("DBCLTEST"), !c.copied);
    if (c.copied) {
      EXPECT_EQ(facts(test), facts(registry["DBCLTEST"]));
    }
  }
  // Opened in a registry of its own over the same connection, the copy is the same.
  DbDescMap own;
  own.SetHandle(registry.GetHandle());
  // An empty shared registry forces the second path over a working connection, so both paths can
  // be compared by their facts.
  DbDescMap empty;
  DbDescription test, sysdb;
  own.OpenCopies(empty, {{"DbClTest", kDb, &test}, {"SYSDB", 19, &sysdb}});
  EXPECT_TRUE(own.HasDescriptor("DBCLTEST"));
  EXPECT_EQ(facts(test), facts(registry["DBCLTEST"]));
  EXPECT_EQ(facts(sysdb), facts(registry["SYSDB"]));
}

TEST_F(DbDescMapTest, OpensSysdbFirstAndFindsDescriptionsInAnyCase) {
  EXPECT_FALSE(registry.HasDescriptor("sysdb"));
  ASSERT_TRUE(registry.OpenTablespace("dbcltest", kDb, 0, 0));
  EXPECT_TRUE(registry.HasDescriptor("SYSDB"));
  EXPECT_EQ(registry["sysdb"].GetDbNo(), 19);
  const DbDescription copy = registry["DbClTest"];
  EXPECT_EQ(copy.GetDbNo(), kDb);
  EXPECT_STREQ(copy.GetDbName(), "DBCLTEST");
  EXPECT_EQ(copy.GetHandle(), h);
  EXPECT_EQ(registry.GetDescriptor("dbcltest")->GetRecType("tetel"), kTetel);
  const DbDescMap& constant = registry;
  EXPECT_EQ(constant["DBCLTEST"], registry.GetDescriptor("dbcltest"));

  Thrown t = Catch([&] { registry.GetDescriptor("nincs"); });
  EXPECT_EQ(t.code, 2000);
  // The name was asked for in lower case, but the exception carries it in upper case.
  EXPECT_EQ(t.args, StrVector("NINCS"));
  EXPECT_EQ(t.function, "DbDescMap::GetDescriptor");
  // Indexing an unknown name throws in the const and the non-const form alike; it does not hand
  // out an empty description as a std::map would.
  EXPECT_EQ(Catch([&] { registry["nincs"]; }).code, 2000);
  EXPECT_EQ(Catch([&] { constant["nincs"]; }).code, 2000);
  EXPECT_TRUE(driver.Boxes().empty());
}

// SYSDB asked for first is opened and registered once, just as registering it again gives it.
TEST_F(DbDescMapTest, SysdbAskedForFirstIsRegisteredAsAgainAfterwards) {
  // Versions set in the row beforehand give the first registration something to read: 3.9 must
  // appear even though SYSDB's own row lies in the database being registered.
  ChangeTablespaceRow("SYSDB", [](RdmTable& table) {
    table["vermajor"] = 3;
    table["verbuild"] = 9;
    table.Update(1);
  });
  const auto facts = [](DbDescMap& map) {
    DbDescription sysdb = map["sysdb"];
    RdmTable table(sysdb, "tablespace");
    return std::string(sysdb.GetDbName()) + " " + std::to_string(sysdb.GetDbNo()) + " " +
           std::to_string(sysdb.GetHandle()) + " " + std::to_string(sysdb.GetVerMajor()) + "." +
           std::to_string(sysdb.GetVerBuild()) + " " + static_cast<std::string>(table["name"]);
  };
  DbDescMap fresh;
  fresh.SetHandle(registry.GetHandle());
  ASSERT_TRUE(fresh.OpenTablespace("SYSDB", 19, 0, 0));
  const std::string first = facts(fresh);
  EXPECT_EQ(first, "SYSDB 19 " + std::to_string(h) + " 3.9 SYSDB");
  ASSERT_TRUE(fresh.OpenTablespace("SYSDB", 19, 0, 0));
  EXPECT_EQ(facts(fresh), first);
}

TEST_F(DbDescMapTest, TheSysdbRowGivesTheNumberAndTheVersions) {
  ChangeTablespaceRow("dbcltest", [](RdmTable& table) {
    table["vermajor"] = 1;
    table["verminor"] = 2;
    table["versub"] = 3;
    table["verbuild"] = 4;
    table.Update(1);
  });
  ASSERT_TRUE(registry.OpenTablespace("DBCLTEST", 55, 0, 0));  // the row's number stands
  const DbDescription* desc = registry.GetDescriptor("dbcltest");
  EXPECT_EQ(desc->GetDbNo(), kDb);
  EXPECT_EQ(desc->GetVerMajor(), 1);
  EXPECT_EQ(desc->GetVerMinor(), 2);
  EXPECT_EQ(desc->GetVerSub(), 3);
  EXPECT_EQ(desc->GetVerBuild(), 4);

  // Without a row the caller's number stands, and the versions stay -1.
  ChangeTablespaceRow("dbcltest", [](RdmTable& table) { table.Delete(1); });
  ASSERT_TRUE(registry.OpenTablespace("dbcltest", kDb, 0, 0));
  EXPECT_EQ(registry["dbcltest"].GetVerMajor(), -1);
  EXPECT_EQ(registry["dbcltest"].GetVerBuild(), -1);
  // With the row gone nothing corrects 55, so the open fails. The last argument chooses how: 0
  // raises 10017, 1 returns false.
  const Thrown t = Catch([&] { registry.OpenTablespace("dbcltest", 55, 0, 0); });
  EXPECT_EQ(t.code, 10017);
  EXPECT_EQ(t.args, StrVector("dbcltest"));
  EXPECT_EQ(t.function, "DbDescMap::_OpenTablespace");
  EXPECT_FALSE(registry.OpenTablespace("dbcltest", 55, 0, 1));
}

// The versions are read over the connection SYSDB was last registered on: once the registry
// has moved to another connection and registered SYSDB there, the first may go.
TEST_F(DbDescMapTest, VersionsAreReadOverTheConnectionSysdbWasLastRegisteredOn) {
  ChangeTablespaceRow("dbcltest", [](RdmTable& table) {
    table["vermajor"] = 7;
    table.Update(1);
  });
  ASSERT_TRUE(registry.OpenTablespace("dbcltest", kDb, 0, 0));
  EXPECT_EQ(registry["dbcltest"].GetVerMajor(), 7);
  registry.SetHandle(reinterpret_cast<void*>(static_cast<intptr_t>(qordb::Connect())));
  ASSERT_TRUE(registry.OpenTablespace("SYSDB", 19, 0, 0));
  // Closing the first connection makes a version lookup through it impossible; a failed lookup
  // would show a box and leave -1 instead of 7.
  ASSERT_EQ(qordb::Disconnect(h), 0);
  ASSERT_TRUE(registry.OpenTablespace("dbcltest", kDb, 0, 0));
  EXPECT_EQ(registry["dbcltest"].GetVerMajor(), 7);
  EXPECT_TRUE(driver.Boxes().empty());
}

TEST_F(DbDescMapTest, AnOpenDatabaseIsNotOpenedAgainAnd10020CountsAsOpen) {
  // An attempt to open would meet this fault, so true means that the open call was not needed.
  qordb::SetFault("OpenDbExA", 10009, 1);
  EXPECT_TRUE(registry._OpenTablespace("DBCLTEST", kDb, 0, 0));  // open on the connection already

  qordb::ClearFaults();
  // The first failed description makes the database look closed, the open answers 10020, and the
  // second request for the description succeeds because the fault is armed once.
  qordb::SetFault("GetDbDescription", 10004, 1);
  qordb::SetFault("OpenDbExA", 10020, 1);
  EXPECT_TRUE(registry._OpenTablespace("DBCLTEST", kDb, 0, 0));
  EXPECT_TRUE(registry.HasDescriptor("dbcltest"));

  // Opened, but no description: false, whatever quiet says.
  qordb::SetFault("GetDbDescription", 10004, 2);
  qordb::SetFault("OpenDbExA", 0, 1);
  EXPECT_FALSE(registry._OpenTablespace("DBCLTEST", kDb, 0, 0));
}

TEST_F(DbDescMapTest, RegisteringAgainKeepsOneEntryAndEarlierCopiesWork) {
  ASSERT_TRUE(registry.OpenTablespace("dbcltest", kDb, 0, 0));
  // A copy taken before the second registration must still find records afterwards.
  DbDescription before = registry["dbcltest"];
  ASSERT_TRUE(registry.OpenTablespace("DBCLTEST", kDb, 0, 0));
  Insert(Row("a", "egy"));
  RdmTable table(before, "tetel");
  table["t_id"] = "a";
  ASSERT_TRUE(table.Find("t_id"));
  EXPECT_EQ(static_cast<std::string>(table["t_name"]), "egy");
}

TEST_F(DbDescMapTest, OpenAllTablespacesOpensEveryListedDatabase) {
  ASSERT_TRUE(registry.OpenTablespace("SYSDB", 19, 0, 0));
  DbDescription sysdb = registry["sysdb"];
  RdmTable table(sysdb, "tablespace");
  // Clears what the buffer still holds, so the new row carries just the name and number set here.
  table.ClearRecBuffer();
  table["name"] = "NINCS";
  table["dbid"] = 77;
  table.Append();
  // NINCS cannot be opened, yet the call answers true and DBCLTEST is registered.
  EXPECT_TRUE(registry.OpenAllTablespaces());
  EXPECT_TRUE(registry.HasDescriptor("dbcltest"));
  EXPECT_FALSE(registry.HasDescriptor("nincs"));

  // With no rows listed there is nothing to open, and the answer becomes false; a fresh registry
  // keeps the earlier opens out of it.
  table.TruncateTable();
  DbDescMap fresh;
  fresh.SetHandle(registry.GetHandle());
  EXPECT_FALSE(fresh.OpenAllTablespaces());
}

TEST_F(DbDescMapTest, AFailedVersionLookupIsShownAndTheDatabaseRegistered) {
  // Adds the description directly, skipping the open that would have registered SYSDB. The version
  // lookup then fails with 2000, which is shown in a box rather than thrown, and the versions stay
  // -1.
  ASSERT_TRUE(registry.AddDescriptor(kDb, "dbcltest"));  // SYSDB is not registered
  EXPECT_TRUE(registry.HasDescriptor("DBCLTEST"));
  EXPECT_EQ(registry["dbcltest"].GetVerMajor(), -1);
  const auto boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Hiba történt!");
  EXPECT_EQ(boxes[0].flags, static_cast<unsigned>(MB_OK | MB_TOPMOST));
  const std::string text = boxes[0].text;
  EXPECT_NE(text.find("Táblatér nem elérhető!"), std::string::npos);
  EXPECT_NE(text.find("\n-------------------------------------------------\nKiegészítő információk:\nHibakód:\t2000\n"),
            std::string::npos);
  // The text is matched up to the line label, since the number after it moves with the source.
  EXPECT_NE(text.find("Modul:\tDbDescMap\nEljárás:\tDbDescMap::operator []\nSor:\t"), std::string::npos);
  EXPECT_FALSE(registry.AddDescriptor(55, "nincs"));
}

TEST_F(DbDescMapTest, BeginTransStrictAndNonStrictAgainstAHostTransaction) {
  // Begins a transaction past the registry, so BeginTrans meets one it did not start: non-strict
  // answers false, strict raises 10023.
  ASSERT_EQ(Fnc.pfBeginTransaction(h, "host", 0, nullptr), 0);
  EXPECT_FALSE(registry.BeginTrans("Ec client update", 0));
  const Thrown t = Catch([&] { registry.BeginTrans("Ec client update", 1); });
  EXPECT_EQ(t.code, 10023);
  EXPECT_TRUE(t.args.empty());
  EXPECT_EQ(t.function, "DbDescMap::BeginTrans");
  ASSERT_EQ(Fnc.pfEndTransaction(h, 0), 0);

  EXPECT_TRUE(registry.BeginTrans("Ec client update", 1));
  Insert(Row("a"));
  // 0 rolls back, so the inserted row is gone; 1 below commits and the count becomes 1. Ending
  // once more with none begun gives 10060.
  registry.EndTrans(0);
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(registry.BeginTrans("Ec client update", 0));
  Insert(Row("a"));
  registry.EndTrans(1);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Catch([&] { registry.EndTrans(1); }).code, 10060);
}

}  // namespace
