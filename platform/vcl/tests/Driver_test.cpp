/*
 * Checks how a driver stands in for the person at modal forms, message boxes, dialogs and folder
 * choices. A test queues steps and answers, then runs ordinary code such as ShowModal, which hands
 * each wait to the driver in scope. The driver acts, returns the answer and keeps a record that
 * the test reads afterwards. A script that doesn't fit what comes up ends in an exception. The
 * default driver needs no script, and wait hooks run ahead of each wait while their scope lives.
 */
#include "platform/vcl/Driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/User.h"

namespace {

// A small search dialog as the module builds them.
class TfrmSearch : public TForm {
 public:
  // The controls are owned by the form, which frees them.
  explicit TfrmSearch(TComponent* owner) : TForm(owner) {
    SetCaption("Keresés");
    eFilter = new TEdit(this);
    eFilter->SetName("eFilter");
    eFilter->SetParent(this);
    cbKind = new TComboBox(this);
    cbKind->SetName("cbKind");
    cbKind->SetParent(this);
    cbKind->Style = csDropDownList;
    cbKind->Items().Add("Rendszám");
    cbKind->Items().Add("Alvázszám");
    bOk = new TButton(this);
    bOk->SetName("bOk");
    bOk->SetParent(this);
    bOk->ModalResult = mrOk;
    // OK starts disabled and follows the filter text, so a script has to type something before it
    // can click.
    bOk->SetEnabled(false);
    eFilter->OnChange = [this](TObject*) { bOk->SetEnabled(!eFilter->Text().empty()); };
  }
  TEdit* eFilter;
  TComboBox* cbKind;
  TButton* bOk;
};

TEST(ScriptedDriverTest, ModalFormIsFilledAndClosedWithOk) {
  TScriptedDriver driver;
  // The driver is declared before its scope, so the scope ends first and doesn't outlast the
  // driver.
  TUserDriverScope scope(driver);
  // The step is queued here and runs later, inside ShowModal. Its order matters: typing enables
  // OK, and the click on OK ends the modal loop with mrOk.
  driver.Modal("TfrmSearch", [](TCustomForm& form) {
    auto& f = dynamic_cast<TfrmSearch&>(form);
    TUser::Type(f.eFilter, "ABC");
    TUser::Pick(f.cbKind, "Alvázszám");
    TUser::Click(f.bOk);
  });
  TfrmSearch form(nullptr);
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(form.eFilter->Text(), "ABC");
  EXPECT_EQ(form.cbKind->ItemIndex(), 1);
  EXPECT_FALSE(form.Visible());
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].text, "TfrmSearch");
  EXPECT_EQ(driver.Records()[0].caption, "Keresés");
  EXPECT_EQ(driver.Records()[0].answer, mrOk);
}

TEST(ScriptedDriverTest, ClickingADisabledButtonIsNoGesture) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  // Nothing is typed, so OK is still disabled and the click throws. The exception passes out of
  // ShowModal, which must still hide the form and end its modal state.
  driver.Modal([](TCustomForm& form) { TUser::Click(dynamic_cast<TfrmSearch&>(form).bOk); });
  TfrmSearch form(nullptr);
  EXPECT_THROW(form.ShowModal(), EUserAction);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Modal());
}

TEST(ScriptedDriverTest, AFormOfAnotherClassBreaksTheScript) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  // The step names another class, so ShowModal throws on the form that really appears.
  driver.Modal("TfrmOther", nullptr);
  TfrmSearch form(nullptr);
  EXPECT_THROW(form.ShowModal(), EScriptError);
}

TEST(ScriptedDriverTest, BoxesAreAnsweredAndRecordedInOrder) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  // Answers are taken in the order they were queued, by the plain function and by the Application
  // method alike.
  driver.Answer(IDNO);
  driver.Answer(IDRETRY);
  EXPECT_EQ(MessageBoxA(nullptr, "Biztosan?", "Kérdés", MB_YESNO | MB_ICONWARNING), IDNO);
  EXPECT_EQ(Application->MessageBox("Nem sikerült", "Hiba", MB_RETRYCANCEL), IDRETRY);
  // The queue is empty: the default button answers.
  EXPECT_EQ(MessageBoxA(nullptr, "Kész", "Info", MB_OK | MB_ICONINFORMATION), IDOK);
  // The second of Yes, No and Cancel is the default here, hence IDNO. The null text is recorded as
  // an empty string.
  EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  const auto boxes = driver.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].caption, "Kérdés");
  EXPECT_EQ(boxes[0].text, "Biztosan?");
  EXPECT_EQ(boxes[0].flags, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING));
  EXPECT_TRUE(boxes[0].scripted);
  EXPECT_EQ(boxes[1].answer, IDRETRY);
  // Tells an answer from the queue apart from one given by the default button.
  EXPECT_FALSE(boxes[2].scripted);
  EXPECT_EQ(boxes[3].text, "");
}

TEST(ScriptedDriverTest, AnAnswerTheBoxDoesNotOfferBreaksTheScript) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  // An OK and Cancel box has no Yes button, so this answer can't be given.
  driver.Answer(IDYES);
  EXPECT_THROW(MessageBoxA(nullptr, "x", "y", MB_OKCANCEL), EScriptError);
}

TEST(DefaultDriverTest, ModalFormClosesWithCancelAndIsRecorded) {
  TDefaultDriver driver;
  TUserDriverScope scope(driver);
  TfrmSearch form(nullptr);
  std::vector<AnsiString> events;
  form.OnShow = [&](TObject*) { events.push_back("show"); };
  form.OnCloseQuery = [&](TObject*, bool&) { events.push_back("query"); };
  form.OnClose = [&](TObject*, TCloseAction&) { events.push_back("close"); };
  form.OnHide = [&](TObject*) { events.push_back("hide"); };
  EXPECT_EQ(form.ShowModal(), mrCancel);
  // The close query comes before the close event, and the form is hidden last.
  EXPECT_EQ(events, (std::vector<AnsiString>{"show", "query", "close", "hide"}));
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].answer, mrCancel);
}

TEST(ScriptedDriverTest, ARefusedCloseGivesTheScriptAnotherTurn) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  TfrmSearch form(nullptr);
  int queries = 0;
  // The first close is refused and later ones are allowed.
  form.OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++queries > 1; };
  // Close() is refused, so the form stays modal and the next step gets its turn. That step sets
  // mrOk, which asks the query a second time.
  driver.Modal([](TCustomForm& f) { f.Close(); });
  driver.Modal([](TCustomForm& f) { f.SetModalResult(mrOk); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(queries, 2);
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST(ScriptedDriverTest, NestedModalFormsTakeTheNextSteps) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  TfrmSearch outer(nullptr);
  TfrmSearch inner(nullptr);
  int innerResult = 0;
  // The inner ShowModal runs while the outer step is still at work, so it takes the second step
  // and returns mrNo before the outer form gets its own result.
  driver.Modal([&](TCustomForm& f) {
    innerResult = inner.ShowModal();
    f.SetModalResult(mrYes);
  });
  driver.Modal([](TCustomForm& f) { f.SetModalResult(mrNo); });
  EXPECT_EQ(outer.ShowModal(), mrYes);
  EXPECT_EQ(innerResult, mrNo);
  EXPECT_EQ(Application->ActiveForm(), nullptr);
}

TEST(ScriptedDriverTest, FoldersAndDialogsFollowTheScript) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  driver.Folder(true, "C:\\Posta");
  // The return value becomes the result of Execute(), so true stands for a confirmed dialog.
  driver.Dialog([](TCommonDialog& d) {
    dynamic_cast<TPrintDialog&>(d).Copies = 3;
    return true;
  });
  // The starting value shows that a confirmed choice overwrites the variable; the cancelled call
  // further down leaves it alone.
  AnsiString folder = "A:\\";
  EXPECT_TRUE(SelectDirectory("E-Mail könyvtár kiválasztása", "", folder));
  EXPECT_EQ(folder, "C:\\Posta");
  EXPECT_FALSE(SelectDirectory("x", "", folder));  // nothing scripted: cancelled
  EXPECT_EQ(folder, "C:\\Posta");
  TPrintDialog dialog(nullptr);
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Copies, 3);
}

// Whatever the person is waited for (a form's turn, a box, a dialog, a folder, the next
// gesture) runs the wait hooks first, while their scope lives.
TEST(UserWaitHookTest, EveryWaitForThePersonRunsTheHooksFirst) {
  TScriptedDriver driver;
  TUserDriverScope scope(driver);
  std::vector<std::string> log;
  driver.OnRecord = [&log](const TDriverRecord& r) {
    const char* const kinds[] = {"form", "box", "dialog", "folder"};
    // Uses the record's kind as an index, so the names must stay in the order of the enumerators.
    log.push_back(kinds[r.kind]);
  };
  driver.Modal([&log](TCustomForm& form) {
    log.push_back("turn");
    auto& f = dynamic_cast<TfrmSearch&>(form);
    TUser::Type(f.eFilter, "A");  // the focus, then the key: a gesture each
    MessageBoxA(nullptr, "Szöveg", "Cím", MB_OK);
    TUser::Click(f.bOk);  // the focus, then the click
  });
  driver.Answer(IDOK);
  {
    // Both hooks run at each wait, in the order they were created, and are gone at the end of this
    // block.
    const TUserWaitHook outer([&log] { log.push_back("wait"); });
    const TUserWaitHook inner([&log] { log.push_back("inner"); });
    TfrmSearch form(nullptr);
    EXPECT_EQ(form.ShowModal(), mrOk);
    TPrintDialog dialog(nullptr);
    dialog.Execute();
    AnsiString folder;
    SelectDirectory("Mappa", "", folder);
  }
  MessageBoxA(nullptr, "Szöveg", "Cím", MB_OK);  // no hook any more
  // Opening the form gives one wait before "turn", typing two, the box one and the click two. The
  // form is recorded after its inner box because it is logged when it ends. The dialog and the
  // folder choice have one wait each, and the last box has none.
  const std::vector<std::string> expected = {
      "wait", "inner", "turn",   "wait", "inner", "wait", "inner",  "wait", "inner", "box", "wait", "inner",
      "wait", "inner", "form",   "wait", "inner", "dialog", "wait", "inner", "folder", "box"};
  EXPECT_EQ(log, expected);
}

}  // namespace
