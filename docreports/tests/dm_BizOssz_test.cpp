// The document summary window: month presets, enabling, the log search, both requests and
// their failures.
#include "docreports/dm_BizOssz.h"

#include <gtest/gtest.h>

#include "docreports/fra_BizOssz.h"
#include "docreports/qr_BizOssz.h"
#include "docreports/tests/DocReportsFixture.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/User.h"

namespace {

using doctest::Utc;

// Runs the window's data module and frame on the seeded database without opening a preview: tests
// set the pickers, fire the actions and read in shown what would have been reported.
class BizOsszWindowTest : public doctest::ReportDb {
 protected:
  // The module and the frame are reached through their globals, so both are set before Init(true)
  // runs. The ShowReport replacement copies the head out of the report, so tests can still read it
  // after the request has ended.
  void SetUp() override {
    ReportDb::SetUp();
    form = new TForm(nullptr);
    form->SetName("frmEcMain");
    dmBizOssz = new TdmBizOssz(nullptr);
    fraBizOssz = new TfraBizOssz(form);
    fraBizOssz->SetParent(form);
    dmBizOssz->Init(true);
    dmBizOssz->ShowReport = [this](TQuickRep* report) { shown.push_back(static_cast<TqrBizOssz*>(report)->Head); };
    f = fraBizOssz;
    dm = dmBizOssz;
  }
  // The frame is owned by the form and goes with it, so its global is only cleared here, not
  // deleted a second time.
  void TearDown() override {
    delete form;
    fraBizOssz = nullptr;
    delete dmBizOssz;
    ReportDb::TearDown();
  }
  std::vector<std::string> Logs() const {
    std::vector<std::string> out;
    for (int i = 0; i < f->lvNaplok->Items().Count(); ++i) out.push_back(f->lvNaplok->Items()[i]->Caption());
    return out;
  }
  TForm* form = nullptr;
  TfraBizOssz* f = nullptr;
  TdmBizOssz* dm = nullptr;
  std::vector<BizOsszHead> shown;
};

TEST_F(BizOsszWindowTest, OpeningPresetsTheServersMonthAndClosedLogs) {
  struct Case {
    int32_t now;
    const char* from;
    const char* to;
  } cases[] = {
      {Utc(2028, 2, 10, 12), "2028.02.01", "2028.02.29"},
      {Utc(2027, 2, 28, 23, 30), "2027.03.01", "2027.03.31"},  // already March in Budapest
      {Utc(2026, 12, 31, 12), "2026.12.01", "2026.12.31"},
  };
  for (const Case& c : cases) {
    qordb::SetClock(c.now);
    // Moved off the first entry beforehand, so that index 0 below can only come from Init(false).
    f->cbNaplo->SetItemIndex(2);
    dm->Init(false);
    EXPECT_EQ(FormatDateTime("yyyy.mm.dd", f->dtpFrom->DateTime()), c.from);
    EXPECT_EQ(FormatDateTime("yyyy.mm.dd", f->dtpTo->DateTime()), c.to);
    EXPECT_EQ(f->cbNaplo->ItemIndex(), 0);
  }
  EXPECT_TRUE(dm->aMegsem->Visible());
}

TEST_F(BizOsszWindowTest, PrintingNeedsAStartNotAfterTheEnd) {
  f->dtpFrom->SetDateTime(EncodeDate(2026, 10, 6));
  f->dtpTo->SetDateTime(EncodeDate(2026, 10, 5));
  dm->aStartType->Update();
  EXPECT_FALSE(dm->aStartType->Enabled());
  // Equal dates are the smallest period allowed, since both ends are included: 6 October to 6
  // October still finds that day's invoice.
  f->dtpTo->SetDateTime(EncodeDate(2026, 10, 6));
  dm->aStartType->Update();
  ASSERT_TRUE(dm->aStartType->Enabled());
  f->cbNaplo->SetItemIndex(0);
  dm->aStartType->Execute();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].FromTo, "2026.10.06. - 2026.10.06.");
  ASSERT_EQ(shown[0].Items.size(), 1u);
  EXPECT_EQ(shown[0].Items[0].BizNum, "PE 123100003/26");
}

TEST_F(BizOsszWindowTest, NothingFoundShowsTheMessageAndTheWindowStays) {
  // Registered before the action runs, because the box is modal and must be answered while Execute
  // is still inside it. The check that no modal is pending at the end proves the box really came
  // up.
  driver.Modal("TfrmInfoWin", [](TCustomForm& box) {
    EXPECT_EQ(box.Caption(), "Napló összesítő");
    EXPECT_EQ(frmInfoWin->InfoCaption->Caption(), "Hiba");
    EXPECT_EQ(Trim(frmInfoWin->Text->Text()), "A megadott paraméterek alapján nem található adat!");
    EXPECT_FALSE(frmInfoWin->bbYes->Visible());
    box.SetModalResult(mrOk);
  });
  f->dtpFrom->SetDateTime(EncodeDate(2026, 1, 1));
  f->dtpTo->SetDateTime(EncodeDate(2026, 12, 31));
  // The list's index is not the state that RdmBizOssz::StartType takes: open logs are index 1 here
  // but state 0 there.
  f->cbNaplo->SetItemIndex(1);  // open logs: no invoices
  dm->aStartType->Execute();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(driver.PendingModals(), 0u);
}

TEST_F(BizOsszWindowTest, TheLogSearchRunsOnceASecondAfterTheLastKeyAndListsFromTheText) {
  TUser::SelectPage(f->pgBizOssz, 1);
  TUser::Type(f->meNaploszam, "B14");
  TUser::Wait(900);
  EXPECT_TRUE(Logs().empty());
  // Typing again restarts the delay: after the next 900 ms, 1800 ms have passed since the first
  // text but only 900 since the last key, so the list is still empty. The further 200 ms make it
  // 1100 and the search runs.
  TUser::Type(f->meNaploszam, "01231000900");
  TUser::Wait(900);
  EXPECT_TRUE(Logs().empty());
  TUser::Wait(200);
  // Every number from the text on in key order, also those that do not begin with it.
  EXPECT_EQ(Logs(), (std::vector<std::string>{"B1401231000925", "D1401231000126"}));
  EXPECT_FALSE(dm->tmrEdit->Enabled());

  dm->aStartNap->Update();
  EXPECT_FALSE(dm->aStartNap->Enabled());
  // With no row selected a double click starts nothing; the same click after selecting row 0
  // reports that log.
  TUser::DblClick(f->lvNaplok);
  EXPECT_TRUE(shown.empty());
  TUser::Select(f->lvNaplok, 0);
  TUser::DblClick(f->lvNaplok);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].FromTo, "Napló száma: B1401231000925");
  EXPECT_EQ(shown[0].Items.size(), 3u);
}

TEST_F(BizOsszWindowTest, AnEmptyTextListsEveryLog) {
  TUser::SelectPage(f->pgBizOssz, 1);
  // A key and a backspace leave the text empty but still count as typing, which starts the delayed
  // search.
  TUser::Type(f->meNaploszam, "X");
  TUser::Type(f->meNaploszam, "\b");
  TUser::Wait(1000);
  EXPECT_EQ(Logs(), (std::vector<std::string>{"B1401231000125", "B1401231000126", "B1401231000925", "D1401231000126"}));
}

TEST_F(BizOsszWindowTest, ADatabaseFailureEndsInTheActionListsErrorBox) {
  f->dtpFrom->SetDateTime(EncodeDate(2026, 1, 1));
  f->dtpTo->SetDateTime(EncodeDate(2026, 12, 31));
  qordb::SetFault("FindRec", 10010, 100);
  dm->aStartType->Execute();
  // Cleared before the second start, which shows that a failed request does not block the next
  // one.
  qordb::ClearFaults();
  EXPECT_TRUE(shown.empty());
  ASSERT_FALSE(Boxes().empty());
  dm->aStartType->Execute();
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
