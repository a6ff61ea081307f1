/*
 * Tests tables that load their rows into a local store and are linked as master and detail. A
 * selection on the root loads the matching rows of every level; moving a master then only changes
 * which group of stored rows its detail shows. The second direction of a move says where the
 * details are placed: on their first row or before it. A second connection changes the server
 * behind the tree's back, which separates stored rows from server rows. Later tests cover writing,
 * re-reading, dropping, searching, sorting and aggregates, and how each keeps position, store and
 * server in step.
 */
#include "dbclient/RdmStoreTab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "dbclient/DbDescMap.h"
#include "dbclient/FunctionLoader.h"
#include "dbclient/tests/DbClientTestDb.h"
#include "platform/qordb/QorDbHost.h"
#include "schema/DBCLTREE.h"
#include "schema/SYSDB.h"
#include "testsupport/TempDir.h"

namespace {

using dbtest::Catch;
using DBCLTREE::Al;
using DBCLTREE::Mester;
using DBCLTREE::Reszlet;
constexpr int kTreeDb = DBCLTREE::kDbNumber;

using dbtest::Put;

// Zeroing the record first gives the members not set here a defined value.
Mester M(const char* id, const char* name, int n) {
  Mester m{};
  Put(m.M_ID, id);
  Put(m.M_NAME, name);
  m.M_N = n;
  return m;
}
Reszlet R(const char* id, const char* master, int n) {
  Reszlet r{};
  Put(r.R_ID, id);
  Put(r.R_M_ID, master);
  r.R_N = n;
  return r;
}
Al A(const char* id, const char* master, int n = 0) {
  Al a{};
  Put(a.A_ID, id);
  Put(a.A_R_ID, master);
  a.A_N = n;
  return a;
}

// A three-level tree on the test database: M (Mester, the root) -> R (Reszlet by R_M_ID)
// -> A (Al by A_R_ID). M1 has R11 (A111, A112) and R12 (A121); M2 has R21 (none); M3 none.
class StoreTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each step needs the one before: the server, its databases, the connections, the registry's
    // tablespace, and only then the rows and tables.
    ASSERT_EQ(qordb::OpenServer(folder.Linux()), 0);
    ASSERT_EQ(qordb::CreateDatabase(SYSDB::kSchemaText), 0);
    ASSERT_EQ(qordb::CreateDatabase(DBCLTREE::kSchemaText), 0);
    h = qordb::Connect();
    other = qordb::Connect();
    ASSERT_GT(other, 0);
    registry.SetHandle(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
    ASSERT_TRUE(registry.OpenTablespace(DBCLTREE::kDbName, kTreeDb, 0, 0));
    desc = registry.GetDescriptor(DBCLTREE::kDbName);
    for (const Mester& m : {M("M1", "b", 2), M("M2", "a", 1), M("M3", "c", 2)}) Insert(m, DBCLTREE::REC_Mester);
    for (const Reszlet& r : {R("R11", "M1", -3), R("R12", "M1", -5), R("R21", "M2", 5)})
      Insert(r, DBCLTREE::REC_Reszlet);
    for (const Al& a : {A("A111", "R11"), A("A112", "R11"), A("A121", "R12")}) Insert(a, DBCLTREE::REC_Al);
    root = std::make_unique<RdmStoreTab>(nullptr, desc, "Mester", "m", 1);
    // The last argument 0 gives the detail to its master. The test never deletes r or a; they go
    // with root.
    r = new RdmStoreTab(root.get(), desc, "Reszlet", "R", 0);
    // The first name is the master's field and the second the detail's: a Reszlet row belongs to
    // the Mester whose M_ID equals its R_M_ID.
    r->AddLink("M_ID", "R_M_ID", "R_M_ID");
    a = new RdmStoreTab(r, desc, "Al", "A", 0);
    a->AddLink("R_ID", "A_R_ID", "A_R_ID");
  }
  void TearDown() override {
    // The tree goes first, while the server its tables are connected to is still running.
    root.reset();
    qordb::CloseServer();
  }

  // Through a second connection, so that the tables' keys on the server stay as they are.
  template <class T>
  void Insert(T rec, int recType) {
    void* p = &rec;
    ASSERT_EQ(Fnc.pfNewRec(other, kTreeDb, recType, sizeof rec, &p), 0);
  }
  template <class T>
  void Modify(T rec, int recType, int key) {
    // The key chosen here decides which record is changed, so rec must carry the old value in that
    // key's field.
    ASSERT_EQ(Fnc.pfDefineKey(other, kTreeDb, recType, key), 0);
    void* p = &rec;
    ASSERT_EQ(Fnc.pfModRec(other, kTreeDb, recType, sizeof rec, &p), 0);
  }
  template <class T>
  void Remove(T rec, int recType, int key) {
    // Only the key's field has to match: R11 is removed below with 0 as its number, though -3 is
    // stored.
    ASSERT_EQ(Fnc.pfDefineKey(other, kTreeDb, recType, key), 0);
    void* p = &rec;
    ASSERT_EQ(Fnc.pfDelRec(other, kTreeDb, recType, sizeof rec, &p), 0);
  }
  int Count(int recType) {
    int n = -1;
    EXPECT_EQ(Fnc.pfGetCount(other, kTreeDb, recType, &n), 0);
    return n;
  }
  // The ids (first field) of a table's list, without moving anything.
  static std::string List(RdmStoreTab& t) {
    const RecHandler& store = t.GetStore();
    const _MapItemType* group = store.Group(t.GetCurrentGroup());
    const RecHandler::RowList* rows = t.GetMasterDepMode() == 0 ? &store.Rows() : group ? &group->rows : nullptr;
    std::string ids;
    if (rows)
      for (const _RecItemType* row : *rows) ids += (ids.empty() ? "" : ",") + std::string(reinterpret_cast<char*>(row->image));
    return ids;
  }
  static std::string Cur(RdmStoreTab& t, const char* field) { return static_cast<std::string>(t[field]); }
  bool SelectAll(char direction = rdmFirst) { return root->Select("", direction); }
  // R11, R12, R10 loaded with R12 current; R11 then leaves the server and R is re-read.
  void ReReadAfterRemovingR11() {
    Insert(R("R10", "M1", 4), DBCLTREE::REC_Reszlet);
    ASSERT_TRUE(SelectAll());
    ASSERT_TRUE(r->Step(rdmNext, rdmFirst));
    Remove(R("R11", "M1", 0), DBCLTREE::REC_Reszlet, DBCLTREE::KEY_Reszlet_R_ID);
    ASSERT_TRUE(r->ReRead(1));
  }
  // Walks the tree as the reports do: Step (5, 5), then Fetch on every level.
  std::string Walk() {
    std::string text;
    // Before the first row, so the first Fetch lands on it. Each Fetch of a master also puts its
    // details before their first row, so the inner loops need no Step of their own.
    root->Step(rdmBeforeFirst, rdmBeforeFirst);
    while (root->Fetch()) {
      text += Cur(*root, "M_ID") + "[";
      while (r->Fetch()) {
        text += Cur(*r, "R_ID") + "(";
        while (a->Fetch()) text += Cur(*a, "A_ID") + " ";
        text += ")";
      }
      text += "]";
    }
    return text;
  }

  TempDir folder;
  int h = 0;
  int other = 0;
  DbDescMap registry;
  DbDescription* desc = nullptr;
  // Owns the whole tree; r and a below point into it and are invalid once it is reset.
  std::unique_ptr<RdmStoreTab> root;
  RdmStoreTab* r = nullptr;
  RdmStoreTab* a = nullptr;
};

TEST_F(StoreTabTest, SelectLoadsTheTreeAndTheMasterMovesItsDetails) {
  ASSERT_TRUE(SelectAll());
  EXPECT_EQ(List(*root), "M1,M2,M3");
  EXPECT_EQ(Cur(*root, "M_ID"), "M1");
  EXPECT_EQ(List(*r), "R11,R12");
  EXPECT_EQ(Cur(*r, "R_ID"), "R11");
  EXPECT_EQ(List(*a), "A111,A112");
  EXPECT_EQ(Cur(*a, "A_ID"), "A111");
  // Every detail row of every master row is loaded at once.
  EXPECT_EQ(r->GetStore().Rows().size(), 3u);
  EXPECT_EQ(a->GetStore().Rows().size(), 3u);

  ASSERT_TRUE(root->Step(rdmNext, rdmBeforeFirst));
  EXPECT_EQ(List(*r), "R21");
  // Before the first row the position is -1 and the field buffer is empty, although the list has a
  // row.
  EXPECT_EQ(r->GetCursorPos(), -1);
  EXPECT_EQ(Cur(*r, "R_ID"), "");
  ASSERT_TRUE(r->Step(rdmFirst, rdmFirst));
  EXPECT_EQ(a->Size(), 0);
  EXPECT_FALSE(a->Step(rdmFirst, rdmFirst));
  // Going before the first row succeeds even on an empty list, where going to the first row fails.
  EXPECT_TRUE(a->Step(rdmBeforeFirst, rdmBeforeFirst));

  ASSERT_TRUE(root->MoveTo(0, rdmFirst));
  EXPECT_EQ(a->Size(), 2);
  // Without rows under M3, R has no current row, and so A has no list either.
  ASSERT_TRUE(root->MoveTo(2, rdmFirst));
  EXPECT_EQ(r->Size(), 0);
  EXPECT_FALSE(r->Fetch());
  EXPECT_EQ(a->Size(), 0);
  EXPECT_FALSE(a->Fetch());
  EXPECT_EQ(Walk(), "M1[R11(A111 A112 )R12(A121 )]M2[R21()]M3[]");
  // Step past either end is false and leaves the row.
  ASSERT_TRUE(root->Step(rdmLast, rdmFirst));
  EXPECT_FALSE(root->Step(rdmNext, rdmFirst));
  EXPECT_EQ(Cur(*root, "M_ID"), "M3");
  ASSERT_TRUE(root->Step(rdmFirst, rdmFirst));
  EXPECT_FALSE(root->Step(rdmPrev, rdmFirst));
  EXPECT_EQ(Cur(*root, "M_ID"), "M1");
}

TEST_F(StoreTabTest, ChildDirectionsOtherThanFirstAndBeforeFirstAreRefused) {
  ASSERT_TRUE(SelectAll());
  for (char child : {rdmFirst, rdmBeforeFirst}) {
    // The second argument is the id of a root row, here M2, and the details show that row's group.
    EXPECT_TRUE(root->SetChilds(child, root->GetStore().Rows()[1]->id)) << int(child);
    EXPECT_EQ(List(*r), "R21");
    EXPECT_EQ(r->GetCursorPos(), child == rdmFirst ? 0 : -1);
  }
  for (char child : {1, 2, 3, 4, 6}) {
    // A table without details refuses as well, so the check does not depend on there being any to
    // move.
    for (RdmStoreTab* t : {root.get(), a}) {  // a has no details
      const dbtest::Thrown e = Catch([&] { t->SetChilds(child, -1); });
      EXPECT_EQ(e.code, 2005) << int(child);
      EXPECT_EQ(e.args, StrVector(t->GetAlias()));
      EXPECT_EQ(e.function, "RdmStoreTab::SetChilds");
    }
  }
  // A selection whose direction moves the table passes it on as the child direction.
  EXPECT_EQ(Catch([&] { root->Select("", rdmLast); }).code, 2005);
  // The refused call leaves the root's list whole.
  EXPECT_EQ(List(*root), "M1,M2,M3");
  // A direction Step does not know.
  const dbtest::Thrown step = Catch([&] { root->Step(4, rdmFirst); });
  EXPECT_EQ(step.code, 2005);
  EXPECT_EQ(step.function, "RdmStoreTab::_Step");
  root->MoveTo(2, rdmFirst);
  EXPECT_FALSE(r->Step(4, rdmFirst));  // empty list: false, no error
}

TEST_F(StoreTabTest, FindsOnTheRootReloadTheTreeAndDependentDetailsRefuse) {
  (*root)["M_ID"] = "M2";
  // Find takes the wanted value from the field buffer and replaces the root's list with the one
  // row found, so M2 is at position 0.
  ASSERT_TRUE(root->Find("M_ID", rdmBeforeFirst));
  EXPECT_EQ(List(*root), "M2");
  EXPECT_EQ(root->GetCursorPos(), 0);
  EXPECT_EQ(List(*r), "R21");
  EXPECT_EQ(r->GetCursorPos(), -1);
  (*root)["M_ID"] = "M9";
  EXPECT_FALSE(root->Find("M_ID", rdmFirst));
  EXPECT_EQ(List(*r), "R21");  // a failed find leaves the stores
  root->CreateCursor("names", "M_NAME");
  // By name the order is a (M2), b (M1), c (M3), so the last is M3.
  ASSERT_TRUE(root->GoCursor("names", rdmLast, rdmFirst));
  EXPECT_EQ(List(*root), "M3");
  EXPECT_EQ(r->Size(), 0);
  ASSERT_TRUE(root->Go(rdmFirst, rdmFirst));
  EXPECT_EQ(List(*root), "M1");
  EXPECT_EQ(Cur(*r, "R_ID"), "R11");

  // A call on the dependent detail and the function its error must name, which for some is an
  // inner one.
  struct Case {
    const char* function;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"RdmStoreTab::_Find", [&] { r->Find("R_ID", rdmFirst); }},
      {"RdmStoreTab::_FindNext", [&] { r->FindNext(rdmFirst); }},
      {"RdmStoreTab::_FindPrev", [&] { r->FindPrev(rdmFirst); }},
      {"RdmStoreTab::Go", [&] { r->Go(rdmFirst, rdmFirst); }},
      {"RdmStoreTab::_Select", [&] { r->Select("R_M_ID", rdmFirst); }},
      {"RdmStoreTab::_SelectGe", [&] { r->Add_SelectGe("R_M_ID"); }},
      {"RdmStoreTab::GoCursor", [&] { r->GoCursor("c", rdmFirst, rdmFirst); }},
  };
  for (const Case& c : cases) {
    const dbtest::Thrown e = Catch(c.call);
    EXPECT_EQ(e.code, 2012) << c.function;
    EXPECT_EQ(e.args, StrVector("R"));
    EXPECT_EQ(e.function, c.function);
  }
}

TEST_F(StoreTabTest, AnIndependentDetailAnswersFromItsStore) {
  // Independent: created with a master but owned by the test; either may go first.
  std::unique_ptr<RdmStoreTab> late;
  auto tree = std::make_unique<RdmStoreTab>(nullptr, desc, "Mester", "T", 1);
  auto own = std::make_unique<RdmStoreTab>(tree.get(), desc, "Reszlet", "I", 1);
  late = std::make_unique<RdmStoreTab>(tree.get(), desc, "Al", "L", 1);
  own->AddLink("M_ID", "R_M_ID", "R_M_ID");
  ASSERT_TRUE(tree->Select("", rdmFirst));
  EXPECT_EQ(List(*own), "R11,R12");
  const int calls = Count(DBCLTREE::REC_Reszlet);
  EXPECT_TRUE(own->Find("R_ID", rdmFirst));
  EXPECT_TRUE(own->Go(rdmLast, rdmFirst));
  EXPECT_EQ(Cur(*own, "R_ID"), "R12");
  EXPECT_TRUE(own->Select("R_M_ID", rdmFirst));
  EXPECT_EQ(List(*own), "R11,R12");
  EXPECT_EQ(Count(DBCLTREE::REC_Reszlet), calls);
  // The search for an alias does not enter an independent detail.
  EXPECT_EQ(tree->FindDetail("t", ""), tree.get());
  // The independent detail is found neither under its master nor by its own alias from there.
  EXPECT_EQ(tree->FindDetail("I", ""), nullptr);
  EXPECT_EQ(root->FindDetail("a", ""), a);
  EXPECT_EQ(root->FindDetail("M", ""), root.get());
  // One detail goes before its master, which must forget it or the next Select would reach a freed
  // table. The other outlives the master and must find its master pointer null.
  own.reset();
  EXPECT_TRUE(tree->Select("", rdmFirst));
  tree.reset();
  EXPECT_EQ(late->GetMaster(), nullptr);
}

TEST_F(StoreTabTest, AddDetailRefusesATakenName) {
  // The names are compared without regard to case. The constructor throws, so twin never exists
  // and the tree keeps its two details.
  const dbtest::Thrown e = Catch([&] { RdmStoreTab twin(root.get(), desc, "Reszlet", "r", 0); });
  EXPECT_EQ(e.code, 2017);
  EXPECT_EQ(e.args, StrVector("R"));
  EXPECT_EQ(e.function, "RdmStoreTab::AddDetail");
}

TEST_F(StoreTabTest, GoBookmarkStoresTheBookmarkedRecord) {
  (*root)["M_ID"] = "M1";
  ASSERT_TRUE(root->Find("M_ID", rdmFirst));
  ASSERT_TRUE(root->CreateBookmark("here"));
  // Marks the current row, M1. The Find below replaces the list with M2, so going back has to load
  // the marked record again.
  ASSERT_TRUE(root->SetBookmark("here"));
  (*root)["M_ID"] = "M2";
  ASSERT_TRUE(root->Find("M_ID", rdmFirst));
  ASSERT_TRUE(root->GoBookmark("here", rdmFirst));
  EXPECT_EQ(List(*root), "M1");
  EXPECT_EQ(Cur(*root, "M_ID"), "M1");
  EXPECT_EQ(List(*r), "R11,R12");
}

TEST_F(StoreTabTest, AppendNeedsTheMasterRowAndJoinsItsGroup) {
  // The root is left before its first row, so a new detail row would have no master. The append is
  // refused before anything reaches the server, and the count stays 3.
  ASSERT_TRUE(SelectAll(rdmBeforeFirst));
  r->ClearRecBuffer();
  (*r)["R_ID"] = "R31";
  const dbtest::Thrown e = Catch([&] { r->Append(); });
  EXPECT_EQ(e.code, 2013);
  EXPECT_EQ(e.args, StrVector("R"));
  EXPECT_EQ(Count(DBCLTREE::REC_Reszlet), 3);

  ASSERT_TRUE(root->MoveTo(2, rdmFirst));  // M3: no rows yet
  r->AddTableOption(rtoDetailLink);        // the link field comes from the master
  r->ClearRecBuffer();
  (*r)["R_ID"] = "R31";
  r->Append();
  EXPECT_EQ(List(*r), "R31");
  EXPECT_EQ(r->GetCursorPos(), r->Size() - 1);
  // The test never set this field; with the option on, Append copied it from the current master
  // row.
  EXPECT_EQ(Cur(*r, "R_M_ID"), "M3");
  EXPECT_EQ(Count(DBCLTREE::REC_Reszlet), 4);
  EXPECT_EQ(a->GetCursorPos(), -1);
  // A root appends under its own group.
  root->ClearRecBuffer();
  (*root)["M_ID"] = "M4";
  root->Append();
  EXPECT_EQ(List(*root), "M1,M2,M3,M4");
  EXPECT_EQ(root->GetCursorPos(), 3);
}

TEST_F(StoreTabTest, DeleteRefusesAMasterWithDependentRows) {
  ASSERT_TRUE(SelectAll());
  // M1 still has R11 and R12. With 1 the refusal is thrown, with 0 it is returned as false; either
  // way nothing is deleted.
  const dbtest::Thrown e = Catch([&] { root->Delete(1); });
  EXPECT_EQ(e.code, 2012);
  EXPECT_EQ(e.function, "RdmStoreTab::Delete");
  EXPECT_FALSE(root->Delete(0));
  EXPECT_EQ(Count(DBCLTREE::REC_Mester), 3);
  // M3 has none: deleting the last row of three leaves position 1 current.
  ASSERT_TRUE(root->MoveTo(2, rdmFirst));
  EXPECT_TRUE(root->Delete(1));
  EXPECT_EQ(Count(DBCLTREE::REC_Mester), 2);
  EXPECT_EQ(List(*root), "M1,M2");
  // Position 2 no longer exists in a list of two, so the position moves back to 1, which is M2.
  EXPECT_EQ(root->GetCursorPos(), 1);
  EXPECT_EQ(Cur(*root, "M_ID"), "M2");
  // No current row.
  root->Step(rdmBeforeFirst, rdmBeforeFirst);
  EXPECT_EQ(Catch([&] { root->Delete(1); }).code, 10002);
  EXPECT_FALSE(root->Delete(0));
  // The only row of a detail group.
  ASSERT_TRUE(root->Step(rdmLast, rdmFirst));
  ASSERT_TRUE(r->Delete(1));
  EXPECT_EQ(r->Size(), 0);
  EXPECT_EQ(r->GetCursorPos(), -1);
  EXPECT_EQ(Count(DBCLTREE::REC_Reszlet), 2);
}

TEST_F(StoreTabTest, DeleteOfAMasterWhoseDetailKeyIsUniqueIsPerformed) {
  DBCLTREE::Egyedi one{};
  Put(one.E_M_ID, "M3");
  Insert(one, DBCLTREE::REC_Egyedi);
  auto tree = std::make_unique<RdmStoreTab>(nullptr, desc, "Mester", "T", 1);
  auto* unique = new RdmStoreTab(tree.get(), desc, "Egyedi", "E", 0);
  unique->AddLink("M_ID", "E_M_ID", "E_M_ID");
  ASSERT_TRUE(tree->Select("", rdmFirst));
  ASSERT_TRUE(tree->MoveTo(2, rdmFirst));
  EXPECT_EQ(List(*unique), "M3");
  // With option 3 a detail whose link key is its primary key writes nothing.
  unique->AddTableOption(rtoDetailLink);
  // The same argument rule as for Delete: 0 returns false and 1 throws.
  EXPECT_FALSE(unique->Update(0));
  EXPECT_EQ(Catch([&] { unique->Update(1); }).code, 2012);
  EXPECT_FALSE(unique->Delete(0));
  EXPECT_EQ(Count(DBCLTREE::REC_Egyedi), 1);
  // M3 has a dependent row here too, but the link key is unique in the detail, so the master's
  // delete is not refused.
  EXPECT_TRUE(tree->Delete(1));
  EXPECT_EQ(Count(DBCLTREE::REC_Mester), 2);
  // Rows may not leave the store without their descendants.
  const dbtest::Thrown e = Catch([&] { tree->FClearByThisBuffer(tree->GetStore().Group(-1)->rows, true, false); });
  EXPECT_EQ(e.code, 2012);
  EXPECT_EQ(e.function, "RdmStoreTab::FClearByThisBuffer");
}

TEST_F(StoreTabTest, UpdateWritesTheCurrentRowAndItsImage) {
  ASSERT_TRUE(SelectAll());
  (*r)["R_N"] = 9;
  ASSERT_TRUE(r->Update(1));
  // Stepping away and back refills the buffer from the stored image, so 9 here shows that Update
  // changed the image too, not just the server.
  r->Step(rdmNext, rdmFirst);
  r->Step(rdmFirst, rdmFirst);
  EXPECT_EQ(static_cast<long>((*r)["R_N"]), 9);
  (*root)["M_ID"] = "M1";
  ASSERT_TRUE(root->Find("M_ID", rdmFirst));  // reloads R from the server
  EXPECT_EQ(static_cast<long>((*r)["R_N"]), 9);
  r->Step(rdmBeforeFirst, rdmBeforeFirst);
  // Without a current row Update throws even with 0, unlike Delete.
  const dbtest::Thrown e = Catch([&] { r->Update(0); });
  EXPECT_EQ(e.code, 2012);
  EXPECT_EQ(e.function, "RdmStoreTab::Update");
}

TEST_F(StoreTabTest, ReReadOfTheRootRefreshesItsRowAndTheLevelsBelow) {
  (*root)["M_ID"] = "M1";
  ASSERT_TRUE(root->Find("M_ID", rdmFirst));
  Modify(M("M1", "b", 7), DBCLTREE::REC_Mester, DBCLTREE::KEY_Mester_M_ID);
  Modify(R("R11", "M1", 8), DBCLTREE::REC_Reszlet, DBCLTREE::KEY_Reszlet_R_ID);
  Insert(R("R13", "M1", 0), DBCLTREE::REC_Reszlet);
  Insert(A("A113", "R11"), DBCLTREE::REC_Al);
  // The other connection has already stored 7; the tree shows 2 until it is read again.
  EXPECT_EQ(static_cast<long>((*root)["M_N"]), 2);
  ASSERT_TRUE(root->ReRead(1));
  EXPECT_EQ(static_cast<long>((*root)["M_N"]), 7);
  EXPECT_EQ(List(*r), "R11,R12,R13");
  // Only M1 appears because the Find above left a single root row; the re-read refreshes that row
  // and does not widen the list.
  EXPECT_EQ(Walk(), "M1[R11(A111 A112 A113 )R12(A121 )R13()]");
  ASSERT_TRUE(r->Step(rdmFirst, rdmFirst));
  EXPECT_EQ(static_cast<long>((*r)["R_N"]), 8);
}

TEST_F(StoreTabTest, ReReadOfADetailReloadsItsGroup) {
  ASSERT_TRUE(SelectAll());
  ASSERT_TRUE(r->Step(rdmNext, rdmFirst));  // R12
  Insert(R("R10", "M1", 4), DBCLTREE::REC_Reszlet);
  Insert(A("A122", "R12"), DBCLTREE::REC_Al);
  Modify(R("R12", "M1", 6), DBCLTREE::REC_Reszlet, DBCLTREE::KEY_Reszlet_R_ID);
  ASSERT_TRUE(r->ReRead(1));
  // R10 was stored last and comes last: the group is not sorted by R_ID.
  EXPECT_EQ(List(*r), "R11,R12,R10");
  EXPECT_EQ(r->GetCursorPos(), 1);
  EXPECT_EQ(Cur(*r, "R_ID"), "R12");
  EXPECT_EQ(static_cast<long>((*r)["R_N"]), 6);
  EXPECT_EQ(List(*a), "A121,A122");
  // The other master's rows stay as they were loaded.
  ASSERT_TRUE(root->Step(rdmNext, rdmFirst));
  EXPECT_EQ(List(*r), "R21");
}

TEST_F(StoreTabTest, ReReadOfADetailKeepsThePositionNumber) {
  ReReadAfterRemovingR11();
  EXPECT_EQ(List(*r), "R12,R10");
  // The number is kept, not the row: position 1 was R12 and is now R10.
  EXPECT_EQ(r->GetCursorPos(), 1);
  EXPECT_EQ(Cur(*r, "R_ID"), "R10");
}

TEST_F(StoreTabTest, ReReadOfADetailWithTheRecordGuardKeepsTheRow) {
  // With this option the re-read looks for the old current row, so R12 stays current at its new
  // position 0.
  r->AddTableOption(rtoKeepCurrent);
  ReReadAfterRemovingR11();
  EXPECT_EQ(List(*r), "R12,R10");
  EXPECT_EQ(r->GetCursorPos(), 0);
  EXPECT_EQ(Cur(*r, "R_ID"), "R12");
}

TEST_F(StoreTabTest, DropRemovesRowsAndTheirDescendantsFromTheStoresOnly) {
  ASSERT_TRUE(SelectAll());
  // One past the last row is out of range and drops nothing.
  EXPECT_FALSE(root->Drop(root->Size()));
  ASSERT_TRUE(root->Drop(0));
  EXPECT_EQ(List(*root), "M2,M3");
  EXPECT_EQ(r->GetStore().Rows().size(), 1u);  // R21
  // All three Al rows hung under M1 through R11 and R12, so dropping M1 empties this store.
  EXPECT_TRUE(a->GetStore().Rows().empty());
  EXPECT_EQ(Count(DBCLTREE::REC_Mester), 3);
  EXPECT_EQ(Count(DBCLTREE::REC_Reszlet), 3);
  EXPECT_LT(root->GetCursorPos(), root->Size());

  ASSERT_TRUE(SelectAll());
  // The last argument is the position where the search starts. From 0 both M1 and M3 match and
  // only M2 stays.
  root->LocateAndDropAll("M_N", "2", 0);
  EXPECT_EQ(List(*root), "M2");
  ASSERT_TRUE(SelectAll());
  // From 1 the search passes over M1, so only M3 is dropped.
  root->LocateAndDropAll("M_N", "2", 1);
  EXPECT_EQ(List(*root), "M1,M2");
  // Returns the position of the dropped row, or -1 when none matches.
  EXPECT_EQ(root->LocateAndDrop("M_ID", "M2", 0), 1);
  EXPECT_EQ(root->LocateAndDrop("M_ID", "M2", 0), -1);
}

TEST_F(StoreTabTest, ClearBufferOfADetailEmptiesItsGroupAndTheLevelsBelow) {
  ASSERT_TRUE(SelectAll());
  ASSERT_TRUE(r->ClearBuffer());
  EXPECT_EQ(r->Size(), 0);
  EXPECT_EQ(r->GetStore().Rows().size(), 1u);  // R21 of M2 stays
  EXPECT_TRUE(a->GetStore().Rows().empty());
  EXPECT_FALSE(r->WriteCache());  // the group is gone
  // On the root this empties every level, including R21, which the detail's own call had left.
  ASSERT_TRUE(root->ClearBuffer());
  EXPECT_TRUE(root->GetStore().Rows().empty());
  EXPECT_TRUE(r->GetStore().Rows().empty());
}

TEST_F(StoreTabTest, LocateAndLocatePos) {
  ASSERT_TRUE(SelectAll());
  EXPECT_EQ(root->LocatePos("M_NAME", "C", 0), 2);  // text fields ignore letter case
  EXPECT_EQ(Cur(*root, "M_ID"), "M1");              // LocatePos moves nothing
  // A search that starts past the last row finds nothing, though M1 is in the list.
  EXPECT_FALSE(root->Locate("M_ID", "M1", root->Size()));
  // All pairs must match: M_N 2 fits M1 and M3, and the name "c" leaves M3 at position 2.
  EXPECT_EQ(root->LocatePos(RdmTable::FieldValues{{"M_N", "2"}, {"M_NAME", "c"}}, 0), 2);
  ASSERT_TRUE(root->Locate("M_ID", "M2", 0));
  EXPECT_EQ(root->GetCursorPos(), 1);
  EXPECT_EQ(List(*r), "R21");
  EXPECT_EQ(r->GetCursorPos(), 0);
}

TEST_F(StoreTabTest, OrderByIsStableAndDescendingReversesIt) {
  Insert(M("M4", "d", 0), DBCLTREE::REC_Mester);
  ASSERT_TRUE(SelectAll());  // N: 2, 1, 2, 0
  // Ascending gives 0, 1, 2, 2; M1 and M3 are equal and keep their loaded order.
  root->OrderBy("m_n", 0, 0);
  EXPECT_EQ(List(*root), "M4,M2,M1,M3");
  EXPECT_EQ(root->Order(), "M_N");
  // Exactly the ascending list backwards, so the equal rows change places as well: M3 before M1.
  root->OrderBy("M_N", 1, 0);
  EXPECT_EQ(List(*root), "M3,M1,M2,M4");
  // With the record guard the current row stays current.
  root->AddTableOption(rtoKeepCurrent);
  ASSERT_TRUE(root->Locate("M_ID", "M2", 0));
  root->OrderBy("M_NAME", 0, 0);
  EXPECT_EQ(List(*root), "M2,M1,M3,M4");
  EXPECT_EQ(root->GetCursorPos(), 0);
  EXPECT_EQ(Cur(*root, "M_ID"), "M2");
}

TEST_F(StoreTabTest, AggregatesOverTheList) {
  ASSERT_TRUE(SelectAll());  // R: -3, -5
  // The codes are 0 count, 1 sum, 2 average, 3 maximum and 4 minimum. Both values are negative, so
  // a maximum that started from 0 would wrongly give 0 instead of -3.
  EXPECT_EQ(r->DoAggregate("R_N", 0), "2");
  EXPECT_EQ(r->DoAggregate("R_N", 1), "-8");
  EXPECT_EQ(r->DoAggregate("R_N", 2), "-4");
  EXPECT_EQ(r->DoAggregate("R_N", 3), "-3");
  EXPECT_EQ(r->DoAggregate("R_N", 4), "-5");
  EXPECT_EQ(Cur(*r, "R_ID"), "R11");  // the buffer is put back
  const dbtest::Thrown e = Catch([&] { r->DoAggregate("R_N", 7); });
  EXPECT_EQ(e.code, 2007);
  EXPECT_EQ(e.function, "RdmStoreTab::_DoAggregate");
  root->MoveTo(2, rdmFirst);
  // M3 has no details: the average of no rows is 0, not a division by zero.
  EXPECT_EQ(r->DoAggregate("R_N", 2), "0");
  EXPECT_EQ(r->DoAggregate("R_N", 0), "0");
}

TEST_F(StoreTabTest, ADetailInModeZeroShowsAllItsRows) {
  r->SetMasterDepMode(0);
  ASSERT_TRUE(SelectAll());
  EXPECT_EQ(List(*r), "R11,R12,R21");
  ASSERT_TRUE(r->MoveTo(2, rdmFirst));
  ASSERT_TRUE(root->Step(rdmNext, rdmFirst));
  // The master's move would normally choose another group and reset the position; in mode 0 the
  // detail stays on R21.
  EXPECT_EQ(r->GetCursorPos(), 2);
  EXPECT_EQ(Cur(*r, "R_ID"), "R21");
  // Re-reading the master reloads its rows once, not beside the old ones.
  ASSERT_TRUE(root->ReRead(1));
  EXPECT_EQ(List(*r), "R11,R12,R21");
}

TEST_F(StoreTabTest, SetAliasRenamesTheDetailsLinks) {
  // The detail's link stores the master's field by name, so it must follow the new alias or the
  // next Select could not match the rows.
  ASSERT_TRUE(root->SetAlias("KULCS", "M_ID"));
  EXPECT_EQ(r->GetLinks()[0].first, "KULCS");
  ASSERT_TRUE(SelectAll());
  EXPECT_EQ(List(*r), "R11,R12");
}

TEST_F(StoreTabTest, AddSelectAppendsAndLeavesTheTableBeforeItsFirstRow) {
  (*root)["M_ID"] = "M3";
  ASSERT_TRUE(root->Select("M_ID", rdmFirst));
  (*root)["M_ID"] = "M1";
  // The new row is added behind M3 instead of replacing it, so the list is in order of selection,
  // not of key.
  ASSERT_TRUE(root->Add_Select("M_ID"));
  EXPECT_EQ(List(*root), "M3,M1");
  EXPECT_EQ(root->GetCursorPos(), -1);
  // M3 has no details, so both rows are M1's R11 and R12.
  EXPECT_EQ(r->GetStore().Rows().size(), 2u);
  EXPECT_TRUE(root->WriteCache());
}

}  // namespace
