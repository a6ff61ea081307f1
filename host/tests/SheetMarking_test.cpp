// The marking window (code 3) and the current-stock window (code 11) end to end: the host
// opens them and a person finds, marks and prints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/HostRecords.h"
#include "host/tests/HostFixture.h"
#include "platform/qordb/QorDbCli.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Driver.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/User.h"
#include "platform/win/CodePage.h"
#include "schema/ECKRAKT.h"
#include "schema/ECK_Qo6.h"
#include "schema/ecknaplo.h"

namespace {

using ectest::Id;

// Drives the module's windows through a scripted user and then checks what reached the database,
// the printer and the host callback. Each test queues its dialog steps, message box answers and
// print preview on the driver first, and only then calls CallWin, which plays them while the
// windows are open. Database rows a test needs changed are rewritten before that call too.
// Afterwards Pending() must be 0, which proves that each queued step was used, and the remaining
// checks compare rows, printed files and the calls OnSave recorded.
class SheetMarking : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(Init(), 0) << Module().ErrText();
    // The fixture itself is the context pointer, so the static OnSave can get back to this test's
    // calls, asked and worksheetAnswer.
    ASSERT_EQ(Module().SetSavePtr(this, &OnSave), 0);
    // Works only because invoicesBefore is still 0 here, so NewInvoices returns the full count.
    // With 3 old headers this stores 3, and a fourth header later gives 4 - 3 = 1.
    invoicesBefore = NewInvoices();
  }

  // Invoice headers written since the test began (the station's history holds some).
  size_t NewInvoices() {
    return AllRows<ecknaplo::SZAMLA_FEJ>(ecknaplo::kDbNumber, ecknaplo::REC_SZAMLA_FEJ).size() - invoicesBefore;
  }
  size_t invoicesBefore = 0;

  // Stands in for the host's save handler. It records each kind it is called with, so an empty
  // calls vector means the host was not contacted at all. The size is checked before the cast, so
  // a record of another length is never read as a WorksheetQuery.
  static int OnSave(int kind, void* ctx, void* record, int length, int, int) {
    auto* self = static_cast<SheetMarking*>(ctx);
    self->calls.push_back(kind);
    if (kind == 1 && length == static_cast<int>(sizeof(WorksheetQuery))) {
      auto* query = static_cast<WorksheetQuery*>(record);
      self->asked = query->worksheetId;
      query->answer = self->worksheetAnswer;
      // A fixed number that the refusal test expects to find again in the message text.
      query->invoiceNumber = 4711;
    }
    return 0;
  }

  // The caller fills the key field of row first; the record found is then read into that same row.
  // A failed ASSERT leaves only this helper, not the calling test, which would go on with just the
  // key filled in.
  template <class T>
  void Find(int db, int recType, int key, T& row) {
    void* p = &row;
    ASSERT_EQ(QdbDefineKey(Db(), db, recType, key), 0);
    ASSERT_EQ(QdbFindRec(Db(), db, recType, sizeof row, &p), 0);
  }
  // Replaces the whole record, not single fields, so pass a row that was loaded with Find and then
  // changed; otherwise its other fields would be overwritten with zeros.
  template <class T>
  void Rewrite(int db, int recType, int key, T row) {
    void* p = &row;
    ASSERT_EQ(QdbDefineKey(Db(), db, recType, key), 0);
    ASSERT_EQ(QdbModRec(Db(), db, recType, sizeof row, &p), 0);
  }
  ecknaplo::Tanusitvany Certificate(int n) {
    ecknaplo::Tanusitvany t{};
    std::snprintf(t.TAN_ID, sizeof t.TAN_ID, "%s", Id(n).c_str());
    Find(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID, t);
    return t;
  }
  // Reads the whole table without subtracting a starting count, unlike NewInvoices, so the tests
  // rely on the log being empty when they begin.
  std::vector<ecknaplo::MARKLOG> MarkLog() { return AllRows<ecknaplo::MARKLOG>(ecknaplo::kDbNumber, ecknaplo::REC_MARKLOG); }

  // The marking window: the person's steps on its frame, then "Mégsem".
  void PlayMarking(const std::function<void(TControl* frame)>& steps) {
    // The steps are captured by value because they run inside CallWin, long after PlayMarking has
    // returned. What they capture by reference must still be alive then.
    driver.Modal("TfrmEcMain", [steps](TCustomForm& form) {
      auto* frame = static_cast<TControl*>(form.FindComponent("fraIglap"));
      ASSERT_NE(frame, nullptr);
      ASSERT_TRUE(frame->Showing());
      steps(frame);
      // Closes the window once the steps are done. An ASSERT that fails inside this lambda returns
      // early and skips the click.
      TUser::Click(static_cast<TControl*>(frame->FindComponent("tbMegsem")));
    });
  }
  template <class T = TControl>
  static T* On(TControl* frame, const char* name) {
    return static_cast<T*>(frame->FindComponent(name));
  }
  // In the search: the person types the text, notes the listed numbers and takes row n (0:
  // cancels).
  void Search(const char* text, int row, std::vector<AnsiString>* listed = nullptr) {
    // Copies only the pointers, so text and listed must outlive the CallWin that runs this.
    driver.Modal("TfrmIglapSearch", [=](TCustomForm& form) {
      auto* filter = static_cast<TEdit*>(form.FindComponent("eFilter"));
      auto* grid = static_cast<TStringGrid*>(form.FindComponent("gList"));
      TUser::Type(filter, text);
      // Read after the filter is typed, so it holds just the matching rows. Row 0 is the header,
      // hence the start at 1, and row numbers passed to Search count within the filtered list.
      if (listed)
        for (int r = 1; r < grid->RowCount(); ++r) listed->push_back(grid->Cells(0, r));
      if (row == 0) {
        TUser::Click(static_cast<TControl*>(form.FindComponent("bbtnCancel")));
        return;
      }
      TUser::SelectCell(grid, 0, row);
      TUser::Click(static_cast<TControl*>(form.FindComponent("bbtnOk")));
    });
  }
  // The clerk picked by name.
  void PickClerk(const char* name) {
    driver.Modal("TfrmDolgozoKereses", [name](TCustomForm& form) {
      TUser::Type(static_cast<TEdit*>(form.FindComponent("eFilter")), name);
      TUser::Click(static_cast<TControl*>(form.FindComponent("bOk")));
    });
  }
  void PrintPreview() {
    driver.Modal("TfrmQorPreview", [](TCustomForm& form) {
      TUser::Click(static_cast<TControl*>(form.FindComponent("tbPrint")));
    });
  }

  TScriptedDriver driver;
  // Must stay below driver: members are built in declaration order and destroyed in reverse, so
  // the scope begins after the driver exists and ends before it goes.
  TUserDriverScope scope{driver};
  std::vector<int> calls;
  int32_t asked = 0;
  uint8_t worksheetAnswer = 0;
};

TEST_F(SheetMarking, APersonFindsASheetAndMarksItSpoiled) {
  // B2600003, issued by the instrument's program, was settled (its item in store 8): the
  // search never offers it.
  ECKRAKT::KESZLET_LEIRO settled{};
  std::snprintf(settled.KEL_ID, sizeof settled.KEL_ID, "%s", Id(113).c_str());
  // Loads the full record so that the rewrite below changes only its store.
  Find(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID, settled);
  std::snprintf(settled.RAK_ID, sizeof settled.RAK_ID, "%s", Id(8).c_str());
  Rewrite(ECKRAKT::kDbNumber, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID, settled);
  // Certificate 1002 already has its issue date.
  ecknaplo::Tanusitvany issued = Certificate(1002);
  // Set beforehand so the test can show that marking fills in the clerk but leaves an existing
  // issue date alone.
  issued.TAN_KIALLITAS = 20260110;
  Rewrite(ecknaplo::kDbNumber, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID, issued);

  std::vector<AnsiString> listed, afterClearing;
  AnsiString type, state;
  PlayMarking([&](TControl* frame) {
    // The click returns only after the nested search dialog has closed, so the type and state read
    // next belong to the chosen sheet.
    TUser::Click(On(frame, "btnIglapSearch"));
    type = On(frame, "eTipusa")->Text();
    state = On(frame, "eIglapAllapot")->Text();
    TUser::Pick(On<TComboBox>(frame, "cbIglapUjAllapot"), "Rontott");
    TUser::Click(On(frame, "btnUgyintezo"));
    TUser::Click(On(frame, "btnIglapOk"));
    // A completed marking empties the number field; a declined one keeps it, as the next test
    // checks.
    EXPECT_EQ(On(frame, "eIglapSzam")->Text(), "");
  });
  driver.Modal("TfrmIglapSearch", [&](TCustomForm& form) {
    auto* filter = static_cast<TEdit*>(form.FindComponent("eFilter"));
    auto* grid = static_cast<TStringGrid*>(form.FindComponent("gList"));
    // Lower case on purpose: the listed numbers begin with a capital B, so the filter must ignore
    // case.
    TUser::Type(filter, "b");
    for (int r = 1; r < grid->RowCount(); ++r) listed.push_back(grid->Cells(0, r));
    TUser::Clear(filter);
    for (int r = 1; r < grid->RowCount(); ++r) afterClearing.push_back(grid->Cells(0, r));
    // With the filter cleared the grid keeps one blank row below the header, and there is nothing
    // to accept.
    EXPECT_FALSE(static_cast<TControl*>(form.FindComponent("bbtnOk"))->Enabled());
    // The full number leaves a choice that OK accepts without a cell being selected first.
    TUser::Type(filter, "b2600002");
    TUser::Click(static_cast<TControl*>(form.FindComponent("bbtnOk")));
  });
  PickClerk("Szabó");
  driver.Answer(IDYES);
  PrintPreview();
  Module().CallWin(3, nullptr, 0);
  EXPECT_EQ(driver.Pending(), 0u);
  // The open petrol log's sheets in stores 4 and 5; not last year's issued sheet B2500331, whose
  // log is settled.
  EXPECT_EQ(listed, (std::vector<AnsiString>{"B2600001", "B2600002", "B2600004", "B2600005"}));
  EXPECT_EQ(afterClearing, std::vector<AnsiString>{""});
  EXPECT_EQ(type, "Benzines igazolólap");
  EXPECT_EQ(state, "Kiadható készlet");

  const auto log = MarkLog();
  // Fatal, because the lines below index log[0].
  ASSERT_EQ(log.size(), 1u);
  EXPECT_STREQ(log[0].KEL_EGYAZON, "B2600002");
  EXPECT_EQ(std::string(log[0].MAR_RAK_UTANA), Id(7));
  const ecknaplo::Tanusitvany t = Certificate(1002);
  EXPECT_STREQ(t.TAN_UGYINTEZO, "U0201");
  EXPECT_EQ(t.TAN_KIALLITAS, 20260110);
  // No worksheet link: the host was not asked. The site invoice's receipt was printed.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(NewInvoices(), 1u);
  EXPECT_EQ(station_->PrintedFiles().size(), 1u);
}

TEST_F(SheetMarking, DecliningTheQuestionWritesNothing) {
  PlayMarking([&](TControl* frame) {
    TUser::Click(On(frame, "btnIglapSearch"));
    TUser::Pick(On<TComboBox>(frame, "cbIglapUjAllapot"), "Sérült");
    TUser::Click(On(frame, "btnIglapOk"));
    EXPECT_EQ(On(frame, "eIglapSzam")->Text(), "B2600001");  // kept for another try
  });
  Search("B2600001", 1);
  driver.Answer(IDNO);
  Module().CallWin(3, nullptr, 0);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(MarkLog().empty());
  EXPECT_EQ(NewInvoices(), 0u);
  EXPECT_TRUE(station_->PrintedFiles().empty());
}

TEST_F(SheetMarking, AWorksheetTheHostHasInvoicedRefusesTheMarkingWithItsNumber) {
  ECK_Qo6::MunkalapLink link{};
  // Ties worksheet 77 to certificate 1002, the one belonging to sheet B2600002. This link is what
  // makes the marking ask the host, and 77 must come back in asked.
  link.S_MLAP_ID = 77;
  std::snprintf(link.K_TAN_ID, sizeof link.K_TAN_ID, "%s", Id(1002).c_str());
  void* p = &link;
  ASSERT_EQ(QdbNewRec(Db(), ECK_Qo6::kDbNumber, ECK_Qo6::REC_MunkalapLink, sizeof link, &p), 0);
  // The answer OnSave hands back, which here leads to the refusal.
  worksheetAnswer = 2;
  PlayMarking([&](TControl* frame) {
    TUser::Click(On(frame, "btnIglapSearch"));
    TUser::Pick(On<TComboBox>(frame, "cbIglapUjAllapot"), "Elveszett");
    TUser::Click(On(frame, "btnIglapOk"));
  });
  Search("B2600002", 1);
  // The person agrees, so the missing log row and invoice come from the host's answer and not from
  // a declined question.
  driver.Answer(IDYES);
  Module().CallWin(3, nullptr, 0);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(calls, std::vector<int>{1});
  EXPECT_EQ(asked, 77);
  const auto boxes = driver.Boxes();
  ASSERT_FALSE(boxes.empty());
  // The refusal is the last box shown, so back() is checked rather than a fixed position.
  EXPECT_EQ(boxes.back().caption, "Igazolólap jelölés");
  EXPECT_EQ(boxes.back().text, "A B2600002 igazolólap a 4711 számú számlán már ki lett számlázva!");
  EXPECT_TRUE(MarkLog().empty());
  EXPECT_EQ(NewInvoices(), 0u);
}

TEST_F(SheetMarking, TheCurrentStockWindowShowsAndPrintsTheStock) {
  std::vector<AnsiString> issuable;
  driver.Modal("TfrmEcMain", [&](TCustomForm& form) {
    EXPECT_EQ(form.Caption(), "Aktuális készlet");
    auto* frame = static_cast<TControl*>(form.FindComponent("fraKeszlet"));
    auto* grid = static_cast<TStringGrid*>(frame->FindComponent("sgKKeszlet"));
    for (int r = 1; r < grid->RowCount(); ++r) issuable.push_back(grid->Cells(1, r));
    // Opens the preview queued below, which must close before the cancel click on the next line
    // can run.
    TUser::Click(On(frame, "tbNyomtat"));
    TUser::Click(On(frame, "tbMegsem"));
  });
  PrintPreview();
  Module().CallWin(11, nullptr, 0);
  EXPECT_EQ(driver.Pending(), 0u);
  // Petrol sheets and stickers of the first colour less what the instrument's certificate took.
  const auto shown = [](const char* n) { return std::string(15 - std::strlen(n), ' ') + n; };
  EXPECT_EQ(issuable, (std::vector<AnsiString>{shown("4"), shown("5"), shown("49"), shown("50")}));
  const std::string text = PrintedText();
  EXPECT_NE(text.find(Cp1250ToUtf8("KÉSZLET\n")), std::string::npos) << text;
}

}  // namespace
