/*
 * Checks how the application creates and tracks forms, how activation and focus move, and how a
 * modal form closes. Constructors and handlers append to logs where the order of calls is what
 * counts. In the modal case a scripted driver plays the user: its queued steps are taken in order,
 * by a turn of ShowModal or by a message box.
 */
#include "platform/vcl/Forms.h"

#include <gtest/gtest.h>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Driver.h"

namespace {

class TdmFirst;
class TfrmMain;
TdmFirst* dmFirst = nullptr;
TfrmMain* frmMain = nullptr;
std::vector<AnsiString> created;

class TdmFirst : public TDataModule {
 public:
  // Logs "dm" only if the global already points to this object while its constructor runs; "dm?"
  // would mean that CreateForm assigned it too late.
  explicit TdmFirst(TComponent* owner) : TDataModule(owner) { created.push_back(dmFirst == this ? "dm" : "dm?"); }
};

class TfrmMain : public TForm {
 public:
  explicit TfrmMain(TComponent* owner) : TForm(owner) { created.push_back(frmMain == this ? "main" : "main?"); }
};

class TfrmBroken : public TForm {
 public:
  explicit TfrmBroken(TComponent* owner) : TForm(owner) { throw Exception("no"); }
};

TEST(ApplicationTest, CreateFormAssignsTheGlobalFirstAndTakesTheFirstFormAsMain) {
  Application->CreateForm(dmFirst);
  // The data module came first but is not a form, so frmMain becomes the main form.
  Application->CreateForm(frmMain);
  EXPECT_EQ(created, (std::vector<AnsiString>{"dm", "main"}));
  EXPECT_EQ(Application->MainForm(), frmMain);
  EXPECT_EQ(dmFirst->Owner(), Application);
  // A non-null start value shows that CreateForm itself sets the variable to null when the
  // constructor throws.
  TfrmBroken* broken = reinterpret_cast<TfrmBroken*>(1);
  EXPECT_THROW(Application->CreateForm(broken), Exception);
  EXPECT_EQ(broken, nullptr);
  delete frmMain;
  EXPECT_EQ(Application->MainForm(), nullptr);
  delete dmFirst;
}

TEST(FormTest, ShowingActivatesAndHidingGivesTheFocusBack) {
  TForm first(nullptr), second(nullptr);
  std::vector<AnsiString> log;
  first.OnActivate = [&](TObject*) { log.push_back("first on"); };
  first.OnDeactivate = [&](TObject*) { log.push_back("first off"); };
  second.OnShow = [&](TObject*) { log.push_back("second show"); };
  second.OnHide = [&](TObject*) { log.push_back("second hide"); };
  first.Show();
  second.Show();
  EXPECT_EQ(Application->ActiveForm(), &second);
  // Closing the second form hides it and activates the first again, which is why "first on"
  // appears twice in the log.
  second.Close();
  first.Hide();
  EXPECT_EQ(log, (std::vector<AnsiString>{"first on", "second show", "first off", "second hide", "first on", "first off"}));
}

TEST(FormTest, ActiveControlIsClearedWhenTheControlGoes) {
  TForm form(nullptr);
  auto* edit = new TWinControl(&form);
  edit->SetParent(&form);
  form.SetActiveControl(edit);
  EXPECT_EQ(form.ActiveControl(), edit);
  delete edit;
  EXPECT_EQ(form.ActiveControl(), nullptr);
  // A frame taken off the form takes its focused control along.
  auto* frame = new TFrame(&form);
  frame->SetParent(&form);
  auto* inner = new TWinControl(frame);
  inner->SetParent(frame);
  form.SetActiveControl(inner);
  frame->SetParent(nullptr);
  EXPECT_EQ(form.ActiveControl(), nullptr);
  // inner sits inside the frame, so this would make the frame its own ancestor.
  EXPECT_THROW(frame->SetParent(inner), EInvalidOperation);
  form.Show();
  EXPECT_THROW(form.ShowModal(), EInvalidOperation) << "a visible form cannot become modal";
  form.Hide();
}

// An exception in OnCloseQuery does not leave ShowModal: the error box shows it and the
// form stays open for the next turn; with nobody left to play it closes as cancelled.
TEST(FormTest, AnExceptionInCloseQueryKeepsTheModalFormOpen) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  TForm form(nullptr);
  int queries = 0;
  form.OnCloseQuery = [&](TObject*, bool&) {
    // Only the first query throws; the second leaves the flag as it is, and the form closes with
    // mrYes.
    if (++queries == 1) throw Exception("A megadott adat nem megfelelő");
  };
  driver.Modal([](TCustomForm& f) { f.SetModalResult(mrOk); });
  driver.Answer(IDOK);
  driver.Modal([&](TCustomForm& f) {
    EXPECT_TRUE(f.Visible()) << "still open after the failed query";
    f.SetModalResult(mrYes);
  });
  EXPECT_EQ(form.ShowModal(), mrYes);
  EXPECT_EQ(queries, 2);
  const auto boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The box adds the closing full stop that the exception's message lacks.
  EXPECT_EQ(boxes[0].text, "A megadott adat nem megfelelő.");
  EXPECT_EQ(boxes[0].flags, static_cast<unsigned>(MB_OK | MB_ICONSTOP));

  // Every query fails and the script ends: not an OK.
  form.OnCloseQuery = [&](TObject*, bool&) { throw Exception("mindig"); };
  // One modal turn and one answer are queued. After the failed query no step is left, so ShowModal
  // returns mrCancel although the turn set mrOk.
  driver.Modal([](TCustomForm& f) { f.SetModalResult(mrOk); });
  driver.Answer(IDOK);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(driver.Pending(), 0u);
}

}  // namespace
