/*
 * Runs the marking of sheets and stickers against a seeded database, with a scripted user
 * answering the boxes, previews and pickers. A marking asks its question, consults the host's
 * hooks, then moves the stock, links the new descriptor, writes the mark log, cancels an open
 * invoice and makes a new one in a transaction, and prints. Answers have to be queued before the
 * call that shows the window. Failure tests take a snapshot before the call and expect an equal
 * one after it, with transaction depth 0 and nothing printed.
 */
#include "stock/dm_Iglap.h"

#include <gtest/gtest.h>

#include "platform/qordb/QorDbHost.h"
#include "platform/win/CodePage.h"
#include "stock/tests/IglapFixture.h"
#include "testsupport/ClockChanges.h"

namespace {

using namespace iglaptest;
using ecknaplo::SZAMLA_FEJ;

std::vector<std::string> Names(const std::vector<DictItem>& items) {
  std::vector<std::string> out;
  for (const DictItem& i : items) out.push_back(i.name);
  return out;
}
std::vector<std::string> Serials(const std::vector<StoreItem>& items) {
  std::vector<std::string> out;
  for (const StoreItem& i : items) out.push_back(i.EGYEDIAZON);
  return out;
}

// The tests count on the state the fixture leaves: sheet B2600001 already issued to certificate
// 1001 and lying in store 5, one sticker given out with it, the other B and D sheets still in
// store 4.
class IglapDmTest : public IglapTest {
 protected:
  // Everything a marking writes, to show that a failed or declined one wrote nothing.
  struct Written {
    // Counts show rows added or removed, and the last two values come from certificate 1001. Other
    // changes inside a row do not show, so a test that cares about an invoice's state has to read
    // it itself.
    size_t markLog, headers, links, descriptors;
    std::string clerk;
    int32_t issued;
    bool operator==(const Written&) const = default;
  };
  // Read through a handler of its own: the shared one stays in its error state after a
  // database exception.
  Written Snapshot() {
    DbHandler probe(shared->Db->GetHandle());
    // The row argument only carries the record type: decltype(row) picks the vector's element, and
    // the empty record passed in is not used.
    const auto count = [&probe](int db, auto row, int recType) {
      std::vector<decltype(row)> rows;
      probe.GetAllRec(db, rows, recType);
      return rows.size();
    };
    ecknaplo::Tanusitvany t{};
    SetHostText(t.TAN_ID, Id(1001));
    EXPECT_EQ(probe.FindRec(kLog, t, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID), 0);
    return {count(kLog, ecknaplo::MARKLOG{}, ecknaplo::REC_MARKLOG),
            count(kLog, SZAMLA_FEJ{}, ecknaplo::REC_SZAMLA_FEJ),
            count(kStock, Tanus_Keszlei{}, ECKRAKT::REC_TANUS_KESZLEI),
            count(kStock, Keszlet_Leiro{}, ECKRAKT::REC_KESZLET_LEIRO),
            HostText(t.TAN_UGYINTEZONEV),
            t.TAN_KIALLITAS};
  }
  // The box texts shown under the caption.
  std::vector<std::string> BoxesUnder(const std::string& caption) {
    // Boxes pile up during a test until the driver's records are cleared, so a later step looks at
    // back() or at the total.
    std::vector<std::string> out;
    for (const TDriverRecord& r : Boxes())
      if (r.caption == caption) out.push_back(r.text);
    return out;
  }
  SZAMLA_FEJ Header(const std::string& id) {
    SZAMLA_FEJ h{};
    SetHostText(h.SZF_ID, id);
    EXPECT_EQ(Db().FindRec(kLog, h, ecknaplo::REC_SZAMLA_FEJ, ecknaplo::KEY_SZAMLA_FEJ_SZF_ID), 0);
    return h;
  }
  // Marks B2600001 (store 5, certificate 1001) into the store, answering the question yes.
  int MarkIssuedSheet(int store = 2) {
    // Only the question is answered here. A test whose marking gets as far as printing has to
    // queue PrintFromPreview as well.
    Answer(IDYES);
    return dm->MarkSheet(Id(store), Sheet("B2600001", 5));
  }
};

TEST_F(IglapDmTest, StartUpLoadsTheNamesAndTheListsTheBoxesShow) {
  // These are stores 2, 6, 7 and 9 in that order, so index 2 of the list is the spoiled store.
  EXPECT_EQ(Names(dm->MarkStates), (std::vector<std::string>{"Sérült", "Elveszett", "Rontott", "Megsemmisült"}));
  EXPECT_EQ(Names(dm->StickerFromStates), std::vector<std::string>{"Kiadható készlet"});
  EXPECT_EQ(Names(dm->StickerTypes), (std::vector<std::string>{"Zöld plakett", "Sárga plakett"}));
  EXPECT_EQ(dm->ArticleName(Id(2)), "Dízel igazolólap");
  EXPECT_EQ(dm->ArticleName(Id(3)), "");  // stickers are not sheet types
  EXPECT_EQ(dm->StoreName(Id(9)), "Megsemmisült");
  EXPECT_EQ(f->cbIglapUjAllapot->Items().Count(), 4);
  EXPECT_EQ(f->cbPlaUjallapot->Items().Count(), 4);
  EXPECT_EQ(f->cbPlaAllapot->Items().Strings(0), "Kiadható készlet");
  EXPECT_EQ(f->cbPlaTipus->Items().Strings(1), "Sárga plakett");
  EXPECT_TRUE(dm->aCancel->Visible());
  // Opening the window again does not fill the boxes twice.
  ASSERT_EQ(dm->Init(false), 0);
  EXPECT_EQ(f->cbIglapUjAllapot->Items().Count(), 4);
}

TEST_F(IglapDmTest, AFailingListStopsTheStartWithItsStatus) {
  // A new module is needed because the fixture's has its lists loaded already, and MarkStates
  // could not be seen to stay empty.
  TdmIglap fresh(nullptr);
  qordb::SetFault("GetAllRec", 10002, 1);
  EXPECT_EQ(fresh.Init(true), 10002);
  EXPECT_EQ(BoxesUnder("adatbázis hiba"), std::vector<std::string>{DbHandler::ErrorText(10002)});
  EXPECT_TRUE(fresh.MarkStates.empty());
}

TEST_F(IglapDmTest, FilterListsTheSheetsOfStores4And5ByTheirBeginningWithoutRegardToCase) {
  // B2600003 spoiled earlier: it lies in store 7 and is never offered.
  Issue(1003, Item(1, "B2600003", Id(4).c_str()), Id(7).c_str());
  // The pattern is compared with the beginning of the serial. "b26" finds four sheets, B2600003
  // being left out for its store, while "B26000011" is longer than the serial it begins like and
  // finds none.
  const struct {
    const char* pattern;
    std::vector<std::string> serials;
  } cases[] = {
      {"b26", {"B2600001", "B2600002", "B2600004", "B2600005"}},
      {"B2600001", {"B2600001"}},
      {"d260000", {"D2600001", "D2600002", "D2600003", "D2600004", "D2600005"}},
      {"B2600003", {}},
      {"B26000011", {}},
      {"X", {}},
  };
  for (const auto& c : cases) {
    // The stale entry shows that the result replaces the list and is not appended to it.
    std::vector<StoreItem> out{Sheet("left over", 4)};
    StoreItem pattern;
    pattern.EGYEDIAZON = c.pattern;
    EXPECT_EQ(dm->FilterSheets(&out, pattern), 0) << c.pattern;
    EXPECT_EQ(Serials(out), c.serials) << c.pattern;
  }
  std::vector<StoreItem> out;
  StoreItem pattern;
  pattern.EGYEDIAZON = "B2600001";
  // The match has to carry the store where the sheet lies now, 5 and not the seeded 4, and its
  // certificate, since MarkSheet is given the source store in such an item.
  dm->FilterSheets(&out, pattern);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].RAK_ID, Id(5));
  EXPECT_EQ(out[0].CIK_ID, Id(1));
  EXPECT_EQ(out[0].TAN_ID, Id(1001));
}

TEST_F(IglapDmTest, AnEmptyPatternGivesAnEmptyListWithoutReadingTheDatabase) {
  // Both list reads are set to fail for the next hundred calls, so a read through either would not
  // go unnoticed.
  qordb::SetFault("GetAllRec", 10010, 100);
  qordb::SetFault("FindList", 10010, 100);
  std::vector<StoreItem> out{Sheet("B2600001", 5)};
  EXPECT_EQ(dm->FilterSheets(&out, StoreItem()), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(dm->SheetCache.empty());
}

TEST_F(IglapDmTest, TheCacheIsReadOnceUntilTheFrameEmptiesIt) {
  StoreItem pattern;
  pattern.EGYEDIAZON = "B";
  std::vector<StoreItem> out;
  ASSERT_EQ(dm->FilterSheets(&out, pattern), 0);
  const size_t before = out.size();
  // The sheet leaves for store 7 behind the cache's back. The list still shows five sheets, and
  // four once the cache is emptied, so whoever moves a sheet must clear SheetCache or the clerk is
  // offered one that is gone.
  Issue(1002, Item(1, "B2600002", Id(4).c_str()), Id(7).c_str());
  dm->FilterSheets(&out, pattern);
  EXPECT_EQ(out.size(), before);  // the cached list
  dm->SheetCache.clear();
  dm->FilterSheets(&out, pattern);
  EXPECT_EQ(out.size(), before - 1);
}

TEST_F(IglapDmTest, DecliningChangesNothingAndBeginsNoTransaction) {
  const Written before = Snapshot();
  Answer(IDNO);
  // Declining answers 10002, the status also used for "not found", so a caller cannot tell the two
  // apart by the status alone.
  EXPECT_EQ(dm->MarkSheet(Id(2), Sheet("B2600001", 5)), 10002);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "IGAZOLÓLAP JELÖLÉS");
  EXPECT_EQ(Boxes()[0].text, "EZ A MŰVELET NEM VISSZAVONHATÓ!\r\nBIZTOS, HOGY FOLYTATJA?");
  EXPECT_EQ(Boxes()[0].flags, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING));
  Answer(IDNO);
  EXPECT_EQ(dm->MarkSticker(Id(4), Id(2), Id(3), 5), 10002);
  EXPECT_EQ(Boxes().back().caption, "PLAKETT JELÖLÉS");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Db().GetDepth(), 0);
  EXPECT_TRUE(Printer().Jobs().empty());
}

TEST_F(IglapDmTest, MarkingMovesTheSheetLinksItWritesTheLogAndInvoicesTheOwnSite) {
  // An hour past noon keeps the log time checked below from matching a moment left over from the
  // set-up.
  qordb::SetClock(kJan15Noon + 3600);
  PrintFromPreview();
  ASSERT_EQ(MarkIssuedSheet(2), 0) << (Boxes().empty() ? "" : Boxes().back().text);
  // The sheet lies in store 2, its new descriptor linked to the certificate; the old link stays.
  std::vector<Tanus_Keszlei> links;
  Tanus_Keszlei key{};
  SetHostText(key.TAN_ID, Id(1001));
  ASSERT_EQ(Db().FindList(kStock, &key, links, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_TAN_ID), 0);
  ASSERT_EQ(links.size(), 4u);  // the seed's, the sheet's and the sticker's issue, the marking
  Keszlet_Leiro moved{};
  // The marking adds its link last, so back() is the new descriptor. The id is copied as the whole
  // fixed-width field.
  std::memcpy(moved.KEL_ID, links.back().KEL_ID, sizeof moved.KEL_ID);
  ASSERT_EQ(Db().FindRec(kStock, moved, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID), 0);
  EXPECT_EQ(HostText(moved.RAK_ID), Id(2));
  EXPECT_EQ(HostText(moved.KEL_EGYAZON), "B2600001");

  const auto log = MarkLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(HostText(log[0].CIK_ID), Id(1));
  EXPECT_EQ(log[0].MAR_MENNYI, 1);
  EXPECT_EQ(HostText(log[0].KEL_EGYAZON), "B2600001");
  EXPECT_EQ(HostText(log[0].MAR_RAK_ELOTTE), Id(5));
  EXPECT_EQ(HostText(log[0].MAR_RAK_UTANA), Id(2));
  EXPECT_EQ(log[0].MAR_IDO, kJan15Noon + 3600);
  EXPECT_EQ(HostText(log[0].MAR_FELHASZNALO), "");
  EXPECT_FALSE(HostText(log[0].MAR_ID).empty());

  // No invoice to cancel: only the site invoice, printed once.
  const auto headers = Headers();
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(HostText(headers[0].SZA_ID), bill::kIssued);
  EXPECT_EQ(Printed().size(), 1u);
  // A store other than 7 leaves the certificate's clerk alone.
  EXPECT_EQ(HostText(Certificate(1001).TAN_UGYINTEZONEV), "Szabó Péter");
  EXPECT_EQ(Db().GetDepth(), 0);
  EXPECT_TRUE(dm->aUgyintezoSearch->Enabled());
}

// The server's clock in winter and in summer time, and around both changes.
class IglapClockTest : public IglapDmTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(IglapClockTest, TheMovementDocumentAndTheMarkLogOfOneMomentCarryOneTime) {
  qordb::SetClock(GetParam());
  PrintFromPreview();
  // The fixture's own issues have written documents already, so only the rows from this index on
  // belong to the marking.
  const size_t documentsBefore = All<Mozgas>(kStock, ECKRAKT::REC_MOZGAS).size();
  ASSERT_EQ(MarkIssuedSheet(2), 0) << (Boxes().empty() ? "" : Boxes().back().text);
  ASSERT_EQ(Headers().size(), 1u);  // the sheet was invoiced
  // The invoice keeps its time in another form than the mark log, so it is turned back into a
  // moment before comparing.
  EXPECT_EQ(ectest::MomentOf(Headers()[0].SZF_KELT), GetParam());
  const auto log = MarkLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].MAR_IDO, GetParam());
  const auto documents = All<Mozgas>(kStock, ECKRAKT::REC_MOZGAS);
  ASSERT_EQ(documents.size(), documentsBefore + 2);  // the issue and the receipt of the marking
  for (size_t i = documentsBefore; i < documents.size(); ++i) EXPECT_EQ(documents[i].MOZ_LETREHOZAS, log[0].MAR_IDO);
}

INSTANTIATE_TEST_SUITE_P(WinterAndSummer, IglapClockTest,
                         ::testing::Values(1768478400,    // 2026-01-15 13:00 in Budapest (CET)
                                           1784116800));  // 2026-07-15 14:00 in Budapest (CEST)
// In the autumn night 02:10 comes twice, an hour apart, and in spring 01:59 is followed by 03:00.
// A conversion that looked only at the local clock digits would give both autumn moments the same
// time.
INSTANTIATE_TEST_SUITE_P(DaylightChanges, IglapClockTest,
                         ::testing::Values(ectest::kAutumn0210Summer, ectest::kAutumn0210Winter,
                                           ectest::kSpring0159Winter, ectest::kSpring0300Summer));

TEST_F(IglapDmTest, AnOpenInvoiceIsCancelledAndItsCancellingReceiptPrintedBeforeTheNewOne) {
  std::string first;
  ASSERT_EQ(CreateBill(Id(1001), false, &first), 0);
  // Two previews are queued, for the cancelling receipt and for the new invoice. The check for
  // pending modals below proves that both were shown.
  PrintFromPreview();
  PrintFromPreview();
  ASSERT_EQ(MarkIssuedSheet(2), 0);
  EXPECT_EQ(driver.PendingModals(), 0u);
  EXPECT_EQ(HostText(Header(first).SZA_ID), bill::kCancelled);
  const auto headers = Headers();
  // The first invoice, now cancelled, the one cancelling it, and the new site invoice.
  ASSERT_EQ(headers.size(), 3u);
  const std::vector<std::string> printed = Printed();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_NE(printed[0].find(Cp1250ToUtf8("sztornó")), std::string::npos) << printed[0];
  EXPECT_EQ(printed[1].find(Cp1250ToUtf8("sztornó")), std::string::npos) << printed[1];

  // The certificate now has a cancelling invoice: a second marking cancels nothing.
  std::string invoice;
  bool cancel = true;
  EXPECT_EQ(Szf_IdFromTan_Id(Id(1001), &invoice, &cancel), 0);
  EXPECT_FALSE(cancel);
  PrintFromPreview();
  Answer(IDYES);
  // The sheet is taken from store 2, where the first marking put it. This time one header and one
  // print are added, making four and three.
  ASSERT_EQ(dm->MarkSheet(Id(9), Sheet("B2600001", 2)), 0);
  EXPECT_EQ(Headers().size(), 4u);
  size_t cancelling = 0;
  for (const SZAMLA_FEJ& h : Headers()) cancelling += HostText(h.SZA_ID) == bill::kCancelling;
  EXPECT_EQ(cancelling, 1u);
  EXPECT_EQ(Printed().size(), 3u);
}

TEST_F(IglapDmTest, TheInvoiceLookupPicksTheLastIssuedInvoiceUnlessACancellingOneFollows) {
  // Writes an invoice header in the given state and ties it to certificate 1002. The order of the
  // calls is the order in which the lookup meets the invoices.
  const auto link = [this](int n, const char* state) {
    SZAMLA_FEJ h{};
    SetHostText(h.SZF_ID, Id(n));
    SetHostText(h.SZA_ID, state);
    ASSERT_EQ(Db().NewRec(kLog, &h, ecknaplo::REC_SZAMLA_FEJ), 0);
    ecknaplo::SZAMLAF_TAN l{};
    SetHostText(l.SZF_ID, Id(n));
    SetHostText(l.TAN_ID, Id(1002));
    ASSERT_EQ(Db().NewRec(kLog, &l, ecknaplo::REC_SZAMLAF_TAN), 0);
  };
  std::string invoice;
  // It starts as true so that the false expected next must have been written by the lookup.
  bool cancel = true;
  EXPECT_EQ(Szf_IdFromTan_Id(Id(1002), &invoice, &cancel), 0);  // no invoice at all
  EXPECT_FALSE(cancel);
  link(901, bill::kIssued);
  link(902, bill::kCancelled);
  link(903, bill::kIssued);
  link(904, "00000000000000000000001");
  EXPECT_EQ(Szf_IdFromTan_Id(Id(1002), &invoice, &cancel), 0);
  // 903 is the last issued one: 902 is cancelled already, and 904, though later, is in a state
  // that is not to be cancelled.
  EXPECT_TRUE(cancel);
  EXPECT_EQ(invoice, Id(903));
  link(905, bill::kCancelling);
  link(906, bill::kIssued);
  EXPECT_EQ(Szf_IdFromTan_Id(Id(1002), &invoice, &cancel), 0);
  EXPECT_FALSE(cancel);
  // The cancelling invoice 905 decides even though 906 was issued after it: its own id comes back
  // and nothing is to be cancelled.
  EXPECT_EQ(invoice, Id(905));
  EXPECT_EQ(Szf_IdFromTan_Id(Id(4711), &invoice, &cancel), 10002);  // no such certificate
}

TEST_F(IglapDmTest, AFailedInvoiceLookupAbortsTheMarkingAndCommitsNothing) {
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  const Written before = Snapshot();
  // The marking's own FindList (the certificate's stock links) passes; the lookup's fails.
  qordb::SetFault("FindList", 10010, 0);
  Answer(IDYES);
  int calls = 0;
  dm->QueryHook = [&](AnsiString, short& answer, AnsiString&) {
    ++calls;
    answer = 0;
    // The hook runs after the marking has read the certificate's links and before the invoice
    // lookup, so a fault set here hits the lookup and not the first FindList.
    qordb::SetFault("FindList", 10010, 1);
    return 0;
  };
  EXPECT_NE(dm->MarkSheet(Id(2), Sheet("B2600001", 5)), 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(BoxesUnder("Szf_IdFromTan_Id").size(), 1u);
  EXPECT_TRUE(BoxesUnder("Igazolólap jelölés").empty());  // reported once
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Db().GetDepth(), 0);
  EXPECT_TRUE(Printer().Jobs().empty());
}

TEST_F(IglapDmTest, TheHostsAnswersToTheWorksheetQuery) {
  std::vector<std::string> released;
  int releaseStatus = 0;
  short hostAnswer = 0;
  // The hooks capture the answer and the release status by reference, so each step below changes
  // the host's behaviour by setting a variable. Answer 0 lets the marking go on, 1 asks for a
  // release first, 2 refuses it.
  dm->QueryHook = [&](AnsiString id, short& answer, AnsiString& number) {
    EXPECT_EQ(id, Id(1001));
    answer = hostAnswer;
    number = "S-2026/77";
    return 0;
  };
  dm->ReleaseHook = [&](AnsiString id) {
    released.push_back(id);
    return releaseStatus;
  };
  const Written before = Snapshot();
  // 2: invoiced by the host; refused with the number, nothing written.
  hostAnswer = 2;
  Answer(IDYES);
  EXPECT_EQ(dm->MarkSheet(Id(2), Sheet("B2600001", 5)), 10002);
  EXPECT_EQ(BoxesUnder("Igazolólap jelölés"),
            std::vector<std::string>{"A B2600001 igazolólap a S-2026/77 számú számlán már ki lett számlázva!"});
  EXPECT_EQ(Snapshot(), before);
  // 1 with a failing release: the release's status, nothing written.
  hostAnswer = 1;
  releaseStatus = 10010;
  Answer(IDYES);
  EXPECT_EQ(dm->MarkSheet(Id(2), Sheet("B2600001", 5)), 10010);
  EXPECT_EQ(released, std::vector<std::string>{Id(1001)});
  EXPECT_EQ(BoxesUnder("Igazolólap jelölés").back(), DbHandler::ErrorText(10010));
  EXPECT_EQ(Snapshot(), before);
  // A failing query: its status.
  dm->QueryHook = [](AnsiString, short&, AnsiString&) { return 10015; };
  Answer(IDYES);
  EXPECT_EQ(dm->MarkSheet(Id(2), Sheet("B2600001", 5)), 10015);
  EXPECT_EQ(Snapshot(), before);
  // 1 released: the marking goes on.
  dm->QueryHook = [](AnsiString, short& answer, AnsiString&) {
    answer = 1;
    return 0;
  };
  releaseStatus = 0;
  // This is the one step that reaches printing, so the preview is queued here and not earlier.
  PrintFromPreview();
  Answer(IDYES);
  EXPECT_EQ(dm->MarkSheet(Id(2), Sheet("B2600001", 5)), 0);
  EXPECT_EQ(released.size(), 2u);
  EXPECT_EQ(MarkLog().size(), 1u);
  EXPECT_EQ(Db().GetDepth(), 0);
}

TEST_F(IglapDmTest, SpoilingStampsTheClerkAndKeepsAnIssueDate) {
  ASSERT_EQ(dm->CertBase->SetClerk(Id(104)), 0);  // Tóth Anna, U0202
  PrintFromPreview();
  ASSERT_EQ(MarkIssuedSheet(7), 0);
  ecknaplo::Tanusitvany t = Certificate(1001);
  EXPECT_EQ(HostText(t.TAN_UGYINTEZO), "U0202");
  EXPECT_EQ(HostText(t.TAN_UGYINTEZONEV), "Tóth Anna");
  EXPECT_EQ(t.TAN_KIALLITAS, 20260115);  // set before

  // A certificate without an issue date gets the server's date.
  qordb::SetClock(kJan15Noon + 2 * 86400);
  PrintFromPreview();
  Answer(IDYES);
  ASSERT_EQ(dm->MarkSheet(Id(7), Sheet("B2600002", 4)), 0);
  t = Certificate(1002);
  EXPECT_EQ(t.TAN_KIALLITAS, 20260117);
  EXPECT_EQ(HostText(t.TAN_UGYINTEZO), "U0202");
}

TEST_F(IglapDmTest, ASheetWithoutCertificateFailsBeforeTheTransaction) {
  // The descriptor is in stock but has no link row to a certificate, so the search for one comes
  // back empty.
  Insert(kStock, ECKRAKT::REC_KESZLET_LEIRO, [] {
    Keszlet_Leiro d{};
    SetHostText(d.KEL_ID, Id(990));
    SetHostText(d.CIK_ID, Id(1));
    SetHostText(d.RAK_ID, Id(4));
    SetHostText(d.KEL_EGYAZON, "B2699999");
    d.KEL_MENNYI = 1;
    return d;
  }());
  const Written before = Snapshot();
  Answer(IDYES);
  EXPECT_EQ(dm->MarkSheet(Id(2), Sheet("B2699999", 4)), 10002);
  EXPECT_EQ(BoxesUnder("Igazolólap jelölés"), std::vector<std::string>{DbHandler::ErrorText(10002)});
  EXPECT_EQ(Snapshot(), before);
  // A serial too wide for the descriptor: refused, nothing cut to match another sheet.
  Answer(IDYES);
  EXPECT_EQ(dm->MarkSheet(Id(2), Sheet("B26000011111111111111111", 4)), 10002);
  EXPECT_EQ(Snapshot(), before);
}

// Another workstation marked the listed sheet first: the clerk is told so, nothing is written.
TEST_F(IglapDmTest, ASheetMarkedElsewhereSinceItWasListedIsSaidSo) {
  Keszlet_Leiro held{};
  SetHostText(held.CIK_ID, Id(1));
  SetHostText(held.RAK_ID, Id(5));
  SetHostText(held.KEL_EGYAZON, "B2600001");
  ASSERT_EQ(Db().FindRec(kStock, held, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON), 0);
  // An issue leaves the used-up descriptor in place with quantity 0, so zeroing it gives the state
  // another workstation's marking would leave. The row is found by article, store and serial but
  // changed by its id.
  held.KEL_MENNYI = 0;
  ASSERT_EQ(Db().ModRec(kStock, &held, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID), 0);
  const Written before = Snapshot();
  EXPECT_EQ(MarkIssuedSheet(2), 10002);
  EXPECT_EQ(BoxesUnder("Igazolólap jelölés"),
            std::vector<std::string>{"A B2600001 számú igazolólapot időközben egy másik munkaállomás felhasználta."});
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Db().GetDepth(), 0);
}

// A database failure inside the marking: nothing is written, the level is closed and the
// window's actions are as they were.
class IglapFaultTest : public IglapDmTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(IglapFaultTest, RollsEverythingBackAndRestoresTheActions) {
  // With an open invoice the marking also has a cancellation to do, and store 7 adds the stamping
  // of the clerk, so more of the writes lie in the way of the fault.
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  const Written before = Snapshot();
  // The two actions are set to opposite states, so code that simply enabled or disabled both at
  // the end, without restoring them, would fail.
  dm->aUgyintezoSearch->SetEnabled(true);
  dm->aCancel->SetEnabled(false);
  qordb::SetFault(GetParam(), 10010, 1);
  Answer(IDYES);
  EXPECT_NE(dm->MarkSheet(Id(7), Sheet("B2600001", 5)), 0);
  // A fault still armed would hit the reads of the snapshot below.
  qordb::ClearFaults();
  EXPECT_EQ(Db().GetDepth(), 0);
  EXPECT_TRUE(dm->aUgyintezoSearch->Enabled());
  EXPECT_FALSE(dm->aCancel->Enabled());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(BoxesUnder("Igazolólap jelölés").size(), 1u);
  EXPECT_TRUE(Printer().Jobs().empty());
}

// The fault strikes the first call of the named entry. For FindList that is the read of the
// certificate's links, for NewRec and ModRec a write of the marking.
INSTANTIATE_TEST_SUITE_P(Entries, IglapFaultTest, ::testing::Values("BeginTransaction", "NewRec", "ModRec", "FindList"));

TEST_F(IglapDmTest, AFailingInvoiceUndoesTheCancellationAndTheMove) {
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  // Without a price list the marking invoice cannot be made, after the cancellation ran.
  for (const ECKRAKT::ARLISTA& row : All<ECKRAKT::ARLISTA>(kStock, ECKRAKT::REC_ARLISTA)) {
    ECKRAKT::ARLISTA copy = row;
    ASSERT_EQ(Db().DelRec(kStock, &copy, ECKRAKT::REC_ARLISTA, ECKRAKT::KEY_ARLISTA_ARL_ID), 0);
  }
  const Written before = Snapshot();
  Answer(IDYES);
  EXPECT_NE(dm->MarkSheet(Id(2), Sheet("B2600001", 5)), 0);
  EXPECT_EQ(Snapshot(), before);
  // The snapshot counts headers but not their states, so the undone cancellation has to be checked
  // on the invoice itself.
  EXPECT_EQ(HostText(Headers()[0].SZA_ID), bill::kIssued);
  EXPECT_EQ(Db().GetDepth(), 0);
  EXPECT_TRUE(Printer().Jobs().empty());
}

TEST_F(IglapDmTest, FiveStickersMoveAsOneLoggedMovementWithoutAnInvoice) {
  // No preview is queued, as stickers are moved without an invoice and so nothing is printed.
  Answer(IDYES);
  ASSERT_EQ(dm->MarkSticker(Id(4), Id(6), Id(3), 5), 0);
  const auto log = MarkLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].MAR_MENNYI, 5);
  // The log leaves the serial empty for stickers, while the ledger keeps them under serial "0".
  EXPECT_EQ(HostText(log[0].KEL_EGYAZON), "");
  EXPECT_EQ(HostText(log[0].CIK_ID), Id(3));
  EXPECT_EQ(HostText(log[0].MAR_RAK_ELOTTE), Id(4));
  EXPECT_EQ(HostText(log[0].MAR_RAK_UTANA), Id(6));
  double stock = 0;
  ASSERT_EQ(raktar->GetStock(Id(4), Id(3), &stock), 0);
  EXPECT_EQ(stock, 44);  // 50, one given out on certificate 1001, five marked
  ASSERT_EQ(raktar->GetStock(Id(6), Id(3), &stock), 0);
  EXPECT_EQ(stock, 5);
  EXPECT_TRUE(Headers().empty());
  EXPECT_TRUE(Printer().Jobs().empty());
}

TEST_F(IglapDmTest, MoreStickersThanInStockAreRefusedWithTheLedgersText) {
  const Written before = Snapshot();
  Answer(IDYES);
  EXPECT_EQ(dm->MarkSticker(Id(4), Id(6), Id(3), 500), 10002);
  const auto shown = BoxesUnder("Plakett kiadás");
  ASSERT_EQ(shown.size(), 1u);
  // The clerk sees the ledger's own message unchanged. The next check keeps two empty texts from
  // passing as equal.
  EXPECT_EQ(shown[0], raktar->LastError);
  EXPECT_FALSE(shown[0].empty());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Db().GetDepth(), 0);
}

TEST_F(IglapDmTest, AFailingReceiptIsShownAndReturned) {
  // The window is modal, so its handler is registered before the call. It closes the window with
  // OK, and the count of pending modals afterwards proves that it appeared.
  driver.Modal("TfrmInfoWin", [](TCustomForm& form) {
    auto& info = static_cast<TfrmInfoWin&>(form);
    EXPECT_EQ(info.Caption(), "Igazolólap és plakett jelölése");
    EXPECT_EQ(info.InfoCaption->Caption(), "Hiba");
    EXPECT_FALSE(info.Text->Text().empty());
    EXPECT_FALSE(info.bbYes->Visible());
    TUser::Click(info.bbOk);
  });
  EXPECT_NE(dm->PrintReceipt(Id(4711)), 0);
  EXPECT_EQ(driver.PendingModals(), 0u);
}

TEST_F(IglapDmTest, TheClerkSearchShowsTheChosenClerk) {
  // Index 2 is the spoiled state, the one whose marking stamps the chosen clerk on the
  // certificate.
  f->cbIglapUjAllapot->SetItemIndex(2);
  driver.Modal("TfrmDolgozoKereses", [](TCustomForm& form) {
    auto& picker = static_cast<TfrmDolgozoKereses&>(form);
    EXPECT_EQ(picker.Kind, tanbase::kClerkKind);
    TUser::Type(picker.eFilter, "Tóth");
    TUser::Click(picker.bOk);
  });
  TUser::Execute(dm->aUgyintezoSearch);
  EXPECT_EQ(f->ebUgyintezo->Text(), "Tóth Anna");
  EXPECT_EQ(HostText(dm->CertBase->Clerk.DOL_AZONOSITO), "U0202");
}

// A read of the lookup that fails is shown and answered as its status, never as 10002 "no
// such certificate or invoice": the certificate's, the invoice links' and an invoice's.
TEST_F(IglapDmTest, AFailedReadOfTheInvoiceLookupIsItsStatusNotNotFound) {
  SZAMLA_FEJ h{};
  SetHostText(h.SZF_ID, Id(901));
  SetHostText(h.SZA_ID, bill::kIssued);
  ASSERT_EQ(Db().NewRec(kLog, &h, ecknaplo::REC_SZAMLA_FEJ), 0);
  ecknaplo::SZAMLAF_TAN l{};
  SetHostText(l.SZF_ID, Id(901));
  SetHostText(l.TAN_ID, Id(1002));
  ASSERT_EQ(Db().NewRec(kLog, &l, ecknaplo::REC_SZAMLAF_TAN), 0);
  // The last number is how many calls pass before the fault. Both the certificate and the invoice
  // are read with FindRec, so letting one call through moves the fault from the first to the
  // second.
  const struct {
    const char* name;
    const char* entry;
    int after;
  } cases[] = {{"the certificate", "FindRec", 0}, {"the links", "FindList", 0}, {"the invoice", "FindRec", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qordb::SetFault(c.entry, 10000, 1, c.after);
    // Without clearing, the boxes of the earlier cases would be counted too.
    driver.ClearRecords();
    std::string invoice;
    bool cancel = true;
    EXPECT_EQ(Szf_IdFromTan_Id(Id(1002), &invoice, &cancel), 10000);
    const std::vector<TDriverRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Lockolási hiba!");
    qordb::ClearFaults();
    // The same lookup succeeds once the fault is gone, so the status came from the failed read and
    // not from the rows set up above.
    EXPECT_EQ(Szf_IdFromTan_Id(Id(1002), &invoice, &cancel), 0);
    EXPECT_EQ(invoice, Id(901));
  }
}

}  // namespace
