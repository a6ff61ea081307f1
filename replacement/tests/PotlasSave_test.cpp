/*
 * Saves whole replacements against the test database and checks what was written, or that nothing
 * was. SetUp fills one valid sticker input, the lists and the two hooks that SaveReplacement
 * takes, then counts the rows of the tables involved. A test changes part of this, saves, and
 * compares the new counts and the rows that carry the certificate's id. The hooks note their calls
 * and return the answer a test has chosen, which is how a failure late in the save is forced. The
 * sheet tests reuse the fixture, but there an existing certificate is completed and no new one is
 * added.
 */
#include "replacement/PotlasSave.h"

#include <gtest/gtest.h>

#include "dbclient/dbHandler.h"
#include "foundation/QorExcept.h"
#include "process/ProcessUi.h"
#include "process/tests/ProcessTestDb.h"
#include "schema/ECKRAKT.h"
#include "stock/RaktarDataModule.h"

using namespace ecknaplo;
using processtest::HostText;
using processtest::Id;
using processtest::SetHostText;

namespace {

// The sticker replacement of vehicle @201 by clerk @103: two grid rows, the second blank.
class PotlasSaveTest : public processtest::ProcessDb {
 protected:
  void SetUp() override {
    ProcessDb::SetUp();
    AddOwnedVehicle();
    // This sets a global, so TearDown deletes it and resets it to null; otherwise the pointer
    // would dangle after the test.
    dmRaktar = new TdmRaktar(nullptr);
    c = new TTanusitvanyBase(nullptr);
    ASSERT_EQ(c->SetVehicle(Id(201)), 0);
    ASSERT_EQ(c->SetClerk(Id(103)), 0);
    c->LoadStation();
    ASSERT_EQ(tanbase::LoadRows(colours, REC_Plakett_szin, "test"), 0);
    ASSERT_EQ(tanbase::LoadRows(reasons, REC_Pla_potlas_ok, "test"), 0);
    ASSERT_EQ(tanbase::LoadRows(types, REC_Meres_tipus, "test"), 0);
    ASSERT_FALSE(colours.empty());
    ASSERT_FALSE(reasons.empty());
    ASSERT_GE(types.size(), 2u);
    // Two types match the two grid rows. The expected counts rely on it: one result and two limits
    // for each type.
    types.resize(2);
    in.colourName = HostText(colours[0].PLASZ_NEV);
    in.reasonName = HostText(reasons[0].PPO_NEV);
    in.kmText = "123456";
    in.worksheetText = "4711";
    in.oldSheetEditText = "B-12-3456789";
    in.oldSheetText = "123456789";
    in.validity = EncodeDate(2030, 1, 1);
    in.grid = {{"800-900", "850", ""}, {"", "  ", ""}};
    // The lists hold pointers to the fixture's vectors, so a test can still change a vector's
    // contents before it saves.
    lists.reasons = &reasons;
    lists.colours = &colours;
    lists.types = &types;
    // The hooks read their answers when they are called, so a test can set them after SetUp.
    hooks.saveLink = [this](const Tanusitvany* t) {
      linked.push_back(HostText(t->TAN_ID));
      return hostAnswer;
    };
    hooks.storeMap = [this] {
      ++maps;
      return mapAnswer;
    };
    // Counted last, so that the vehicle added above is not taken for something the save wrote.
    before = Count();
  }
  void TearDown() override {
    delete c;
    delete dmRaktar;
    dmRaktar = nullptr;
    ProcessDb::TearDown();
  }

  // Equality covers all five counts, including the stock links in the other database, so one
  // comparison shows whether a failed save left extra rows in these tables.
  struct Counts {
    size_t certificates, marks, results, limits, stockLinks;
    bool operator==(const Counts&) const = default;
  };
  Counts Count() {
    return {Rows<Tanusitvany>(kDbNumber, REC_Tanusitvany).size(), Rows<Potlas_Tanus>(kDbNumber, REC_Potlas_Tanus).size(),
            Rows<Meresi_eredmeny>(kDbNumber, REC_Meresi_eredmeny).size(),
            Rows<Gyari_adat>(kDbNumber, REC_Gyari_adat).size(),
            Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI).size()};
  }
  potlas::SaveResult Save() { return potlas::SaveReplacement(potlas::Side::Sticker, *c, in, lists, hooks); }

  TTanusitvanyBase* c = nullptr;
  std::vector<Plakett_szin> colours;
  std::vector<Pla_potlas_ok> reasons;
  std::vector<Meres_tipus> types;
  potlas::SaveInput in;
  potlas::SaveLists lists;
  potlas::SaveHooks hooks;
  std::vector<AnsiString> linked;
  int hostAnswer = 0, mapAnswer = 0, maps = 0;
  Counts before{};
};

TEST_F(PotlasSaveTest, AStickerReplacementWritesItsRowsAndArchivesOnce) {
  const potlas::SaveResult r = Save();
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(maps, 1);
  const AnsiString tanId = HostText(c->Certificate.TAN_ID);
  EXPECT_EQ(linked, std::vector<AnsiString>{tanId});
  const Counts after = Count();
  EXPECT_EQ(after.certificates, before.certificates + 1);
  EXPECT_EQ(after.marks, before.marks + 1);
  EXPECT_EQ(after.results, before.results + 2);
  EXPECT_EQ(after.limits, before.limits + 4);
  EXPECT_EQ(after.stockLinks, before.stockLinks + 1);
  // Depth 0 means that the save left no transaction open.
  EXPECT_EQ(shared->Db->GetDepth(), 0);

  // Read back by key, because c->Certificate alone would not show that the values reached the
  // table.
  Tanusitvany t{};
  SetHostText(t.TAN_ID, tanId);
  ASSERT_EQ(shared->Db->FindRec(kDbNumber, t, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
  EXPECT_EQ(HostText(t.TAN_REGIIGLAP), "B-12-3456789");
  EXPECT_EQ(HostText(t.PPO_ID), HostText(reasons[0].PPO_ID));

  bool marked = false;
  for (const Potlas_Tanus& m : Rows<Potlas_Tanus>(kDbNumber, REC_Potlas_Tanus))
    marked |= HostText(m.TAN_ID) == tanId && HostText(m.POT_ID) == Id(2);
  EXPECT_TRUE(marked);
  std::vector<AnsiString> measured;
  for (const Meresi_eredmeny& m : Rows<Meresi_eredmeny>(kDbNumber, REC_Meresi_eredmeny))
    if (HostText(m.TAN_ID) == tanId) measured.push_back(HostText(m.MEE_EREDMENY));
  // The blank second cell is stored as three dashes, so that type gets a result row too.
  EXPECT_EQ(measured, (std::vector<AnsiString>{"850", "---"}));
}

TEST_F(PotlasSaveTest, ALongCellIsCutAtItsFieldWidth) {
  // An overlong text does not make the save fail: the 200 nines come back as 80.
  in.grid[0][1] = AnsiString(200, '9');
  ASSERT_EQ(Save().status, 0);
  const AnsiString tanId = HostText(c->Certificate.TAN_ID);
  for (const Meresi_eredmeny& m : Rows<Meresi_eredmeny>(kDbNumber, REC_Meresi_eredmeny))
    if (HostText(m.TAN_ID) == tanId && HostText(m.MTIP_ID) == HostText(types[0].MTIP_ID)) {
      EXPECT_EQ(HostText(m.MEE_EREDMENY), AnsiString(80, '9'));
    }
}

// Each later step that fails leaves nothing behind.
TEST_F(PotlasSaveTest, AFailingLaterStepRollsEverythingBack) {
  // The cases share one fixture, so each must leave the counts unchanged for the next. A refusal
  // passes its status on and puts it in the message, as 7 does, while an exception gives -1 and
  // its own text.
  struct Case {
    const char* name;
    int host, map;
    bool mapThrows;
    int status;
    const char* message;
  } cases[] = {
      {"host refuses", 7, 0, false, 7, "Sikertelen mentés (7)"},
      {"archiving refuses", 0, 10002, false, 10002, "Sikertelen mentés (10002)"},
      {"map builder throws", 0, 0, true, -1, "A térkép nem nyitható meg"},
  };
  for (const Case& k : cases) {
    hostAnswer = k.host;
    mapAnswer = k.map;
    // This replaces the hook for the rest of the test, so the throwing case has to stay last.
    if (k.mapThrows) hooks.storeMap = [] () -> int { throw QorExceptBase("A térkép nem nyitható meg"); };
    const potlas::SaveResult r = Save();
    EXPECT_EQ(r.status, k.status) << k.name;
    EXPECT_EQ(r.message, k.message) << k.name;
    EXPECT_EQ(Count(), before) << k.name;
    EXPECT_EQ(shared->Db->GetDepth(), 0) << k.name;
  }
}

TEST_F(PotlasSaveTest, AFailingStockIssueReturnsOneWithTheStockMessageThenTheSaveMessage) {
  in.colourName = "nincs ilyen";  // no article: nothing to issue
  const potlas::SaveResult r = Save();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.caption, "Hiba");
  EXPECT_FALSE(r.stockMessage.empty());
  EXPECT_EQ(r.message, "Sikertelen mentés (1)");
  // Archiving is not reached when the stock issue fails.
  EXPECT_EQ(maps, 0);
  EXPECT_EQ(Count(), before);
}

TEST(PotlasValidityTest, TheValidityDayMustBeAfterTheServerTime) {
  // The server time is 10:00 and a bare date means midnight, so the 12th is already past and the
  // 13th is the first day accepted.
  const TDateTime now = EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0, 0);
  EXPECT_EQ(potlas::ValidityRefusal(EncodeDate(2026, 12, 12), now), potlas::kValidityNotLater);
  EXPECT_EQ(potlas::ValidityRefusal(EncodeDate(2026, 12, 11), now), potlas::kValidityNotLater);
  EXPECT_EQ(potlas::ValidityRefusal(EncodeDate(2026, 12, 13), now), "");
}

}  // namespace

namespace {

// The sheet side completes the certificate row the new sheet belongs to: sheet B2600001
// (descriptor @101, certificate @1001) of the petrol log B1401231000126.
class PotlasSheetSaveTest : public PotlasSaveTest {
 protected:
  void SetUp() override {
    PotlasSaveTest::SetUp();
    ASSERT_EQ(tanbase::LoadRows(logs, REC_Naplo, "test"), 0);
    // Only the id and the number are filled: the number matches in.newSheet, and the id leads to
    // the certificate.
    Keszlet_Leiro sheet{};
    SetHostText(sheet.KEL_ID, Id(101));
    SetHostText(sheet.KEL_EGYAZON, "B2600001");
    sheets.push_back(sheet);
    lists.logs = &logs;
    lists.sheets = &sheets;
    in.newSheet = "B2600001";
    in.logNumber = "B1401231000126";
  }
  potlas::SaveResult SaveSheet() { return potlas::SaveReplacement(potlas::Side::Sheet, *c, in, lists, hooks); }

  std::vector<Naplo> logs;
  std::vector<Keszlet_Leiro> sheets;
};

TEST_F(PotlasSheetSaveTest, TheSheetsOwnCertificateIsCompletedAndTheSheetIssued) {
  const potlas::SaveResult r = SaveSheet();
  ASSERT_EQ(r.status, 0) << r.message;
  EXPECT_EQ(HostText(c->Certificate.TAN_ID), Id(1001));
  const Counts after = Count();
  // The certificate row already exists and is updated, so this count must not grow.
  EXPECT_EQ(after.certificates, before.certificates);
  EXPECT_EQ(after.marks, before.marks + 1);
  EXPECT_EQ(after.stockLinks, before.stockLinks + 1);
  Tanusitvany t{};
  SetHostText(t.TAN_ID, Id(1001));
  ASSERT_EQ(shared->Db->FindRec(kDbNumber, t, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID), 0);
  EXPECT_EQ(HostText(t.NAP_ID), Id(101));
  EXPECT_EQ(HostText(t.TAN_REGIIGLAP), "B-12-3456789");
  // The sheet went to store 5 as the petrol sheet article.
  bool issued = false;
  // Joins the certificate's stock links to the descriptors by KEL_ID; a single descriptor must
  // have the store, the article and the number together.
  for (const ECKRAKT::TANUS_KESZLEI& link : Rows<ECKRAKT::TANUS_KESZLEI>(ECKRAKT::kDbNumber, ECKRAKT::REC_TANUS_KESZLEI))
    if (HostText(link.TAN_ID) == Id(1001))
      for (const ECKRAKT::KESZLET_LEIRO& d : Rows<ECKRAKT::KESZLET_LEIRO>(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO))
        issued |= HostText(d.KEL_ID) == HostText(link.KEL_ID) && HostText(d.RAK_ID) == Id(5) &&
                  HostText(d.CIK_ID) == Id(1) && HostText(d.KEL_EGYAZON) == "B2600001";
  EXPECT_TRUE(issued);
  bool marked = false;
  for (const Potlas_Tanus& m : Rows<Potlas_Tanus>(kDbNumber, REC_Potlas_Tanus))
    marked |= HostText(m.TAN_ID) == Id(1001) && HostText(m.POT_ID) == Id(1);
  EXPECT_TRUE(marked);
}

TEST_F(PotlasSheetSaveTest, ASheetWithoutItsCertificateRowSavesNothing) {
  // The number still matches in.newSheet, so the failure comes from descriptor 111 and not from an
  // unknown sheet.
  sheets[0] = Keszlet_Leiro{};
  SetHostText(sheets[0].KEL_ID, Id(111));  // the sticker batch: no certificate behind it
  SetHostText(sheets[0].KEL_EGYAZON, "B2600001");
  const potlas::SaveResult r = SaveSheet();
  EXPECT_EQ(r.status, 10002);
  EXPECT_EQ(r.message, "Sikertelen mentés (10002)");
  EXPECT_EQ(maps, 0);
  EXPECT_EQ(Count(), before);
}

}  // namespace
