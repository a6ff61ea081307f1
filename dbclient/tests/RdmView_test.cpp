/*
 * Builds a view of master and detail tables over a temporary database server and checks what each
 * table shows as the masters move. The fixture writes its records straight through the client
 * function table, so the view meets data it had no part in storing. A registry opens the
 * databases, and the view takes its own copies of their descriptions when tables are added. A find
 * or select starts at the first table, with the key value placed in that table's field beforehand,
 * and the matching records follow down the tree. Refused calls are compared by code, arguments and
 * function name.
 */
#include "dbclient/RdmView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "dbclient/FunctionLoader.h"
#include "dbclient/tests/DbClientTestDb.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/ECKRAKT.h"
#include "schema/SYSDB.h"
#include "schema/ecknaplo.h"
#include "testsupport/TempDir.h"

namespace {

using dbtest::Catch;
namespace nap = ecknaplo;

using dbtest::Put;

// The log and stock databases with one small cash-desk day: logs N1 and N2 (state A1),
// certificates T1, T2 (N1) and T3 (N2); T1 has a replacement P1 and the invoice S1 with the
// items E1 and E2; E1 took the stock item K1.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server has to run before the databases are created, and both must be there before the
    // connection and the tablespaces are opened.
    ASSERT_EQ(qordb::OpenServer(folder.Linux()), 0);
    ASSERT_EQ(qordb::CreateDatabase(SYSDB::kSchemaText), 0);
    ASSERT_EQ(qordb::CreateDatabase(nap::kSchemaText), 0);
    ASSERT_EQ(qordb::CreateDatabase(ECKRAKT::kSchemaText), 0);
    h = qordb::Connect();
    registry = std::make_unique<DbDescMap>();
    // The connection number itself is carried in the pointer: it is widened to pointer size first,
    // and nothing may dereference it.
    registry->SetHandle(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
    ASSERT_TRUE(registry->OpenTablespace("ECKNAPLO", nap::kDbNumber, 0, 0));
    ASSERT_TRUE(registry->OpenTablespace("ECKRAKT", ECKRAKT::kDbNumber, 0, 0));

    for (const char* id : {"N1", "N2"}) {
      // The braces zero the whole record, so fields not filled below are stored as zeros instead
      // of leftover memory.
      nap::Naplo n{};
      Put(n.NAP_ID, id);
      Put(n.NAA_ID, "A1");
      Insert(nap::kDbNumber, nap::REC_Naplo, n);
    }
    for (const auto& [id, log] : {std::pair{"T1", "N1"}, {"T2", "N1"}, {"T3", "N2"}}) {
      nap::Tanusitvany t{};
      Put(t.TAN_ID, id);
      Put(t.NAP_ID, log);
      Insert(nap::kDbNumber, nap::REC_Tanusitvany, t);
    }
    nap::Potlas_Tanus p{};
    Put(p.POT_ID, "P1");
    Put(p.TAN_ID, "T1");
    Insert(nap::kDbNumber, nap::REC_Potlas_Tanus, p);
    nap::SZAMLAF_TAN link{};
    Put(link.SZF_ID, "S1");
    Put(link.TAN_ID, "T1");
    Insert(nap::kDbNumber, nap::REC_SZAMLAF_TAN, link);
    nap::SZAMLA_FEJ head{};
    Put(head.SZF_ID, "S1");
    Insert(nap::kDbNumber, nap::REC_SZAMLA_FEJ, head);
    for (const char* id : {"E1", "E2"}) {
      nap::SZAMLA_TETEL item{};
      Put(item.SZE_ID, id);
      Put(item.SZF_ID, "S1");
      Insert(nap::kDbNumber, nap::REC_SZAMLA_TETEL, item);
    }
    // Links invoice item E1 to stock item K1. No such link is stored for E2, which gives the tests
    // an item whose details are empty.
    nap::KESZLEI_SZAMLATET taken{};
    Put(taken.KEL_ID, "K1");
    Put(taken.SZE_ID, "E1");
    Insert(nap::kDbNumber, nap::REC_KESZLEI_SZAMLATET, taken);
    ECKRAKT::KESZLET_LEIRO item{};
    Put(item.KEL_ID, "K1");
    item.KEL_MENNYI = 5;
    Insert(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, item);
  }
  void TearDown() override {
    // The view goes first, then the registry, and the server closes last because both work over
    // its connection. Resetting a registry that a test has already released does nothing.
    view.reset();
    registry.reset();
    qordb::CloseServer();
  }

  // The record is taken by value, so the call gets the address of a local copy. A failed ASSERT_EQ
  // leaves only this function; the caller carries on.
  template <class T>
  void Insert(int db, int recType, T rec) {
    void* p = &rec;
    ASSERT_EQ(Fnc.pfNewRec(h, db, recType, sizeof rec, &p), 0);
  }

  // The cash-desk summary's view; some details leave the key name to the detail field.
  void BuildCashDeskView() {
    view = std::make_unique<RdmView>(registry.get(), "BizOssz", RdmDefaultTableOptions());
    // A detail names its master by alias, so the master must have been added before it. The chain
    // runs NAP, TAN, TANSZ, SZAMLA, SZAMLAT, KESZLSZAMLAT, KESZLET, with TANP as a side branch
    // under TAN; the last step crosses into the other database.
    view->AddTable("NAP", "ecknaplo", "NAPLO", "", "", "", "")
        .AddTable("TAN", "ecknaplo", "TANUSITVANY", "NAP_ID", "NAP", "NAP_ID", "NAP_ID")
        .AddTable("TANP", "ecknaplo", "POTLAS_TANUS", "TAN_ID", "TAN", "TAN_ID", "")
        .AddTable("TANSZ", "ecknaplo", "SZAMLAF_TAN", "TAN_ID", "TAN", "TAN_ID", "TAN_ID")
        .AddTable("SZAMLA", "ecknaplo", "SZAMLA_FEJ", "SZF_ID", "TANSZ", "SZF_ID", "")
        .AddTable("SZAMLAT", "ecknaplo", "SZAMLA_TETEL", "SZF_ID", "SZAMLA", "SZF_ID", "SZF_ID")
        .AddTable("KESZLSZAMLAT", "ecknaplo", "KESZLEI_SZAMLATET", "SZE_ID", "SZAMLAT", "SZE_ID", "SZE_ID")
        .AddTable("KESZLET", "eckrakt", "KESZLET_LEIRO", "KEL_ID", "KESZLSZAMLAT", "KEL_ID", "KEL_ID");
  }
  std::string Field(const char* alias, const char* field) { return static_cast<std::string>((*view)[alias][field]); }

  TempDir folder;
  int h = 0;
  std::unique_ptr<DbDescMap> registry;
  std::unique_ptr<RdmView> view;
};

TEST_F(ViewTest, TheCashDeskViewSelectsLogsAndWalksTheTree) {
  BuildCashDeskView();
  (*view)["NAP"]["NAA_ID"] = "A1";
  // State A1 matches N1 and N2, and the view stands on N1. From there the first records lead
  // through T1 to P1 and S1, from S1 to E1, and from E1 to K1 with its quantity 5.
  ASSERT_TRUE(view->Select("NAA_ID", rdmFirst));
  EXPECT_EQ((*view)["NAP"].Size(), 2);
  EXPECT_EQ(Field("NAP", "NAP_ID"), "N1");
  EXPECT_EQ((*view)["TAN"].Size(), 2);
  EXPECT_EQ(Field("TAN", "TAN_ID"), "T1");
  EXPECT_EQ(Field("TANP", "POT_ID"), "P1");
  EXPECT_EQ(Field("SZAMLA", "SZF_ID"), "S1");
  EXPECT_EQ((*view)["SZAMLAT"].Size(), 2);
  EXPECT_EQ(Field("KESZLET", "KEL_ID"), "K1");
  EXPECT_EQ(static_cast<double>((*view)["KESZLET"]["KEL_MENNYI"]), 5.0);

  // The second item took no stock.
  ASSERT_TRUE((*view)["SZAMLAT"].Step(rdmNext, rdmFirst));
  // With E2 current there is no stock link, and the empty link table leaves the table below it
  // empty as well.
  EXPECT_EQ((*view)["KESZLSZAMLAT"].Size(), 0);
  EXPECT_EQ((*view)["KESZLET"].Size(), 0);

  // The summary's TAN shows every loaded certificate whatever the log.
  view->SetMasterDepMode("tan", 0);
  // The select had loaded the certificates of both logs: T1 and T2 under N1 and T3 under N2. The 2
  // seen earlier was the part belonging to N1.
  EXPECT_EQ((*view)["TAN"].Size(), 3);

  (*view)["NAP"]["NAP_ID"] = "N2";
  // The new find replaces what was loaded, so NAP holds N2 alone and TAN holds T3 alone, although
  // TAN no longer follows its master's position.
  ASSERT_TRUE(view->Find("NAP_ID", rdmFirst));
  EXPECT_EQ((*view)["NAP"].Size(), 1);
  EXPECT_EQ((*view)["TAN"].Size(), 1);
  EXPECT_EQ((*view)["TAN"].GetCursorPos(), -1);  // the master's moves leave it
  // TAN has to be placed on its record by hand here. T3 has no invoice, so TANSZ below it is
  // empty.
  ASSERT_TRUE((*view)["TAN"].Step(rdmFirst, rdmFirst));
  EXPECT_EQ(Field("TAN", "TAN_ID"), "T3");
  EXPECT_EQ((*view)["TANSZ"].Size(), 0);
}

// The view must not touch the record buffers of the registry's description, because other tables
// may be using them. Tables of one database share one copy inside the view, and a second database
// gets a separate one.
TEST_F(ViewTest, TablesOfOneDatabaseShareTheViewsOwnDescriptionCopy) {
  DbDescription* registered = registry->GetDescriptor("ECKNAPLO");
  BuildCashDeskView();
  DbDescription* copy = view->GetDescription("ECKNAPLO");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, registered);
  for (const char* alias : {"NAP", "TAN", "TANP", "SZAMLAT"}) EXPECT_EQ((*view)[alias].GetDesc(), copy) << alias;
  EXPECT_EQ((*view)["KESZLET"].GetDesc(), view->GetDescription("eckrakt"));
  EXPECT_NE((*view)["KESZLET"].GetDesc(), copy);

  // The registry's record buffers stay as they were.
  RdmTable outside(*registered, "NAPLO");
  outside["NAP_ID"] = "KINT";
  (*view)["NAP"]["NAA_ID"] = "A1";
  ASSERT_TRUE(view->Select("NAA_ID", rdmFirst));
  EXPECT_EQ(Field("NAP", "NAP_ID"), "N1");
  EXPECT_EQ(static_cast<std::string>(outside["NAP_ID"]), "KINT");
  // The registry may go first.
  registry.reset();
  (*view)["NAP"]["NAP_ID"] = "N2";
  // The find still works with the registry gone, since the view relies on its own copies. N2 leads
  // to T3.
  ASSERT_TRUE(view->Find("NAP_ID", rdmFirst));
  EXPECT_EQ(Field("TAN", "TAN_ID"), "T3");
}

TEST_F(ViewTest, AddTableErrors) {
  // Has a name but no tables, for the calls that must fail before any alias is looked up.
  RdmView empty(registry.get(), "ures", {});
  struct Case {
    const char* what;
    std::function<void()> call;
    int code;
    StrVector args;
    const char* function;
  };
  BuildCashDeskView();
  // Errors name the view in upper case, while an alias comes back as typed, such as "tan". Without
  // tables, Find and Select raise 2008 and the alias lookups 2011; with tables, an unknown alias
  // gives 2002. An unknown table is reported by the table's constructor, not by AddTable.
  const Case cases[] = {
      {"detail without a master alias", [&] { view->AddTable("X", "ECKNAPLO", "NAPLO", "NAP_ID", "", "NAP_ID", ""); },
       2002, StrVector("BIZOSSZ"), "RdmView::AddTable"},
      {"unknown master alias", [&] { view->AddTable("X", "ECKNAPLO", "NAPLO", "NAP_ID", "NINCS", "NAP_ID", ""); },
       2002, StrVector() << "BIZOSSZ" << "NINCS", "RdmView::AddTable"},
      {"alias in the view", [&] { view->AddTable("tan", "ECKNAPLO", "NAPLO", "NAP_ID", "NAP", "NAP_ID", ""); },
       2002, StrVector() << "BIZOSSZ" << "tan", "RdmView::AddTable"},
      {"unregistered database", [&] { view->AddTable("X", "zovuzed", "NAPLO", "NAP_ID", "NAP", "NAP_ID", ""); },
       2000, StrVector("ZOVUZED"), "RdmView::AddTable"},
      {"unknown table", [&] { view->AddTable("X", "ECKNAPLO", "NINCS", "NAP_ID", "NAP", "NAP_ID", ""); }, 2002,
       StrVector() << "ECKNAPLO" << "NINCS", "RdmTable::RdmTable"},
      {"lookup without tables", [&] { empty["NAP"]; }, 2011, StrVector("URES"), "RdmView::operator []"},
      {"find without tables", [&] { empty.Find("NAP_ID", 0); }, 2008, StrVector("URES"), "RdmView::Find"},
      {"select without tables", [&] { empty.Select("NAP_ID", 0); }, 2008, StrVector("URES"), "RdmView::Select"},
      {"mode without tables", [&] { empty.SetMasterDepMode("NAP", 0); }, 2011, StrVector("URES"),
       "RdmView::SetMasterDepMode"},
      {"mode of an unknown alias", [&] { view->SetMasterDepMode("X", 0); }, 2002, StrVector() << "BIZOSSZ" << "X",
       "RdmView::SetMasterDepMode"},
      {"field of an unknown alias", [&] { (*view)["X"]; }, 2002, StrVector() << "BIZOSSZ" << "X",
       "RdmView::operator []"},
      {"FindTable without tables", [&] { empty.FindTable("NAP", 0, QorErrPos()); }, 2011, StrVector("URES"),
       "RdmView::FindTable"},
  };
  // The calls run in order on the same two views, so a refused AddTable must leave no "X" behind:
  // later cases expect that alias to be unknown.
  for (const Case& c : cases) {
    const dbtest::Thrown e = Catch(c.call);
    EXPECT_EQ(e.code, c.code) << c.what;
    EXPECT_EQ(e.args, c.args) << c.what;
    EXPECT_EQ(e.function, c.function) << c.what;
  }
  // With 0 as second argument an unknown alias gives a null pointer instead of an error, provided
  // the view has tables.
  EXPECT_EQ(view->FindTable("X", 0, QorErrPos()), nullptr);
}

TEST_F(ViewTest, NamesAndCreation) {
  RdmView later;
  EXPECT_TRUE(later.Create(registry.get(), "tanview", {}));
  // A second Create returns false, and the view keeps its first name, in upper case.
  EXPECT_FALSE(later.Create(nullptr, "other", {}));
  EXPECT_EQ(later.GetName(), "TANVIEW");
  // The first table's master alias is ignored; an empty alias is the table name.
  later.AddTable("", "ECKNAPLO", "Tanusitvany", "", "SEMMI", "", "");
  EXPECT_EQ(later["tanusitvany"].GetAlias(), std::string("TANUSITVANY"));
  // The view is usable with a single table: T2 is found by its id and leads to log N1.
  later["TANUSITVANY"]["TAN_ID"] = "T2";
  ASSERT_TRUE(later.Find("TAN_ID", rdmFirst));
  EXPECT_EQ(static_cast<std::string>(later["Tanusitvany"]["NAP_ID"]), "N1");
}

}  // namespace
