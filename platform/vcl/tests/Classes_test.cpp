/*
 * Checks the component ownership tree, the string list and the memory stream. Owners are built
 * with new and log their own destruction, so the test reads the order of teardown from one shared
 * log. Name lookup is compared with a plain scan over the owner's children, before and after
 * renames. The string list tests go from ordering and duplicates to splitting and joining text,
 * and the stream test follows the position through write, read and shrink.
 */
#include "platform/vcl/Classes.h"

#include <gtest/gtest.h>

namespace {

// Writes its name to the caller's log when it is destroyed. The log is held by reference, so it
// must be declared before the owner and outlive the whole tree.
struct Tracked : TComponent {
  Tracked(TComponent* owner, std::vector<AnsiString>& log, AnsiString name) : TComponent(owner), log_(log) {
    SetName(std::move(name));
  }
  ~Tracked() override { log_.push_back(Name()); }
  std::vector<AnsiString>& log_;
};

TEST(ComponentTest, OwnerDestroysChildrenLastFirstAndFindsByName) {
  std::vector<AnsiString> log;
  auto* owner = new Tracked(nullptr, log, "owner");
  new Tracked(owner, log, "first");
  auto* second = new Tracked(owner, log, "Második");
  new Tracked(second, log, "grandchild");
  ASSERT_EQ(owner->ComponentCount(), 2);
  // The name was set as "Második", so the match has to ignore case for accented letters too.
  EXPECT_EQ(owner->FindComponent("MÁSODIK"), second);
  EXPECT_EQ(owner->FindComponent("none"), nullptr);
  // Two children have the indexes 0 and 1, so 2 is the first index out of range. The grandchild
  // belongs to second and doesn't count here.
  EXPECT_THROW(owner->Components(2), EListError);
  delete owner;
  // Each destructor body runs before its base destroys the owned components.
  EXPECT_EQ(log, (std::vector<AnsiString>{"owner", "Második", "grandchild", "first"}));
}

// FindComponent finds the first component AnsiSameText finds, also after a rename.
TEST(ComponentTest, FindComponentMatchesTheFirstAnsiSameTextName) {
  TComponent owner(nullptr);
  const char* names[] = {"btnOk", "BTNOK", "Második", "ddzs", "dzsdzs", "co-op", "", "TAN_ID", "Árvíztűrő"};
  for (const char* n : names) (new TComponent(&owner))->SetName(n);
  // The expected answer comes from a linear scan in index order, which makes the lowest index win
  // when several names compare equal, such as "btnOk" and "BTNOK".
  const auto firstSame = [&](const AnsiString& q) -> TComponent* {
    // One component has an empty name, yet a search for "" must find nothing, so the scan leaves
    // it out.
    if (q.empty()) return nullptr;
    for (int i = 0; i < owner.ComponentCount(); ++i)
      if (AnsiSameText(owner.Components(i)->Name(), q)) return owner.Components(i);
    return nullptr;
  };
  const char* queries[] = {"btnok", "BTNOK", "MÁSODIK", "masodik", "DZSDZS", "ddzs", "CO-OP", "coop", "",
                           "tan_id", "árvíztűrő", "arvizturo", "none"};
  for (int round = 0; round < 2; ++round) {
    for (const char* q : queries) EXPECT_EQ(owner.FindComponent(q), firstSame(q)) << round << " " << q;
    // The second round repeats the queries against the new names, which fails if a lookup still
    // answers from a name that was replaced.
    owner.Components(0)->SetName("Mentés");
    owner.Components(3)->SetName("co-op");
  }
  EXPECT_EQ(owner.FindComponent("MENTÉS"), owner.Components(0));
  // Index 3 held "ddzs" until the rename. The search now reaches "dzsdzs" at index 4, which
  // compares equal because Hungarian writes the doubled dzs as ddzs.
  EXPECT_EQ(owner.FindComponent("ddzs"), owner.Components(4));
  EXPECT_EQ(owner.FindComponent("CO-OP"), owner.Components(3));
}

TEST(ComponentTest, DeletingAChildLeavesItsOwner) {
  std::vector<AnsiString> log;
  Tracked owner(nullptr, log, "owner");
  auto* child = new Tracked(&owner, log, "child");
  // The child must sign itself out of the owner, or the owner's destructor would delete it a
  // second time at the end of the test.
  delete child;
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(StringsTest, SortedListKeepsObjectsAndOrdersHungarian) {
  TStringList list;
  TObject a, b, c, d;
  list.AddObject("zsák", &a);
  list.AddObject("cukor", &b);
  list.AddObject("csiga", &c);
  list.AddObject("Alma", &d);
  list.SetSorted(true);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], "Alma");
  EXPECT_EQ(list[1], "cukor");  // c before cs in Hungarian order
  EXPECT_EQ(list[2], "csiga");
  EXPECT_EQ(list[3], "zsák");
  EXPECT_EQ(list.Objects(0), &d);
  EXPECT_EQ(list.Objects(2), &c);
  // "cs" sorts as a letter of its own after c, so "csak" lands behind "cukor" and before "csiga",
  // at index 2.
  EXPECT_EQ(list.Add("csak"), 2);
  // The duplicate returns the index of the equal entry, "cukor" at 1, and the count stays at 5.
  EXPECT_EQ(list.Add("CUKOR"), 1) << "a sorted list ignores duplicates by default";
  EXPECT_EQ(list.Count(), 5);
  // The order decides the place of a string in a sorted list, so a caller may neither choose an
  // index nor overwrite an entry.
  EXPECT_THROW(list.Insert(0, "x"), EListError);
  EXPECT_THROW(list.Put(0, "x"), EListError);
}

TEST(StringsTest, TextSplitsAndJoinsLines) {
  TStringList list;
  // The input mixes line ends and its last line has none. Text() writes CR LF after each line, the
  // last included.
  list.SetText("egy\r\nkettő\nhárom");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Text(), "egy\r\nkettő\r\nhárom\r\n");
  EXPECT_EQ(list.IndexOf("KETTŐ"), 1);
  EXPECT_THROW(list.Strings(3), EListError);
}

TEST(MemoryStreamTest, ReadsWhatWasWrittenAndClampsThePosition) {
  TMemoryStream s;
  s.Write("abcdef", 6);
  s.SetPosition(2);
  char buf[8] = {};
  // Position 2 of 6 leaves four bytes, so a request for 8 returns 4. The zeroed buffer ends the
  // string.
  EXPECT_EQ(s.Read(buf, 8), 4);
  EXPECT_STREQ(buf, "cdef");
  // The read left the position at 6. Shrinking to 3 bytes pulls it back to the new end, where
  // nothing is left to read.
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(s.Read(buf, 1), 0);
}

}  // namespace
