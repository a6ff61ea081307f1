/*
 * Drives the medium dialog on its own: a test writes the channel folders into the settings, calls
 * SetMode for the direction (true receives, false sends), then Init with a mode word for the disk
 * and one for the e-mail channel, and clicks through ShowModal with scripted answers. Where a test
 * changes a setting after SetMode, it calls SetMode again so the dialog works with the new folder.
 * Init's result tells whether a channel is left to choose from.
 */
#include "vod/frm_AskEdi.h"

#include <gtest/gtest.h>

#include "core/SharedDataModule.h"
#include "platform/vcl/User.h"
#include "vod/tests/VodFixture.h"

namespace {

using vodtest::VodTest;

class AskEdiTest : public VodTest {
 protected:
  // The dialog is built after the base SetUp, when the settings file and the shared module are in
  // place. As a fixture member it outlives TearDown, but it is destroyed before the base class's
  // driver.
  void SetUp() override {
    VodTest::SetUp();
    dialog = std::make_unique<TfrmAskEdi>(nullptr);
  }
  std::unique_ptr<TfrmAskEdi> dialog;
};

// The four keys hold four different folders, so taking the wrong direction or the wrong channel
// shows up as a wrong name.
TEST_F(AskEdiTest, TheModeSetsCaptionsAndTheFoldersOfItsKeys) {
  WriteSettings({{"FloppyIn", "be"}, {"FloppyOut", "ki"}, {"EMailIn", "levelbe"}, {"EMailOut", "levelki"}});
  dialog->SetMode(true);
  EXPECT_EQ(dialog->Caption(), "Vod adatok fogadása");
  EXPECT_EQ(dialog->btnFloppy->Caption(), "Lemezről");
  EXPECT_EQ(dialog->btnMail->Caption(), "eMail-ből");
  EXPECT_EQ(dialog->FloppyFolder(), "be");
  EXPECT_EQ(dialog->EmailFolder(), "levelbe");
  dialog->SetMode(false);
  EXPECT_EQ(dialog->Caption(), "Vod adatok küldése");
  EXPECT_EQ(dialog->btnFloppy->Caption(), "Lemezre");
  EXPECT_EQ(dialog->btnMail->Caption(), "eMail-be");
  EXPECT_EQ(dialog->FloppyFolder(), "ki");
  EXPECT_EQ(dialog->EmailFolder(), "levelki");
}

// Each mode, with the channel's folder there and missing: the button, its picker, the
// message and whether the dialog may be shown (the other channel hidden).
TEST_F(AskEdiTest, ModeTableByFolderExistence) {
  // The expected state for one mode word: visible and enabled belong to btnFloppy, picker to the
  // visibility of btnFloppySel, and shown is Init's result.
  struct Row {
    const char* mode;
    bool folderExists;
    bool visible, enabled, picker;
    bool message;  // "Lemez nem választható ..."
    bool shown;
  } rows[] = {
      {"selectable", true, true, true, true, false, true},
      {"selectable", false, true, true, true, false, true},
      {"enable", true, true, true, false, false, true},
      {"enable", false, true, false, false, true, false},
      {"disable", true, true, false, false, false, false},
      {"disable", false, true, false, false, false, false},
      {"hide", true, false, false, false, false, false},
      {"hide", false, false, false, false, false, false},
      {"Selectable", true, true, true, true, false, true},  // no mode: the design state
      {"Selectable", false, true, true, true, false, true},
  };
  for (const Row& r : rows) {
    // The fixture creates "in", "out", "floppy" and "mail", so "nincs" names a folder that does
    // not exist.
    WriteSettings({{"FloppyOut", r.folderExists ? "floppy" : "nincs"}});
    // A fresh dialog for each row keeps button states from carrying over, and the cleared records
    // leave only this row's boxes to compare.
    TfrmAskEdi d(nullptr);
    driver.ClearRecords();
    d.SetMode(false);
    // With the e-mail channel hidden, the result depends on the disk channel alone.
    const bool shown = d.Init(r.mode, "hide");
    const std::string what = std::string(r.mode) + (r.folderExists ? " +" : " -");
    EXPECT_EQ(d.btnFloppy->Visible(), r.visible) << what;
    EXPECT_EQ(d.btnFloppy->Enabled(), r.enabled) << what;
    EXPECT_EQ(d.btnFloppySel->Visible(), r.picker) << what;
    EXPECT_EQ(shown, r.shown) << what;
    std::vector<std::string> boxes;
    // The order matters: "enable" with a missing folder gives two boxes, first the one about the
    // disk, then the one saying that nothing can be chosen. "disable" and "hide" give only the
    // second.
    if (r.message) boxes.push_back("Vod feldolgozás: Lemez nem választható és nincs megadva!\r\nEz a művelet letiltva!");
    if (!r.shown) boxes.push_back("Vod feldolgozás: Nincs választható kimeneti eszköz!\r\nÜzenet nem küldhető!");
    EXPECT_EQ(Boxes(), boxes) << what;
  }
}

// An empty folder counts as none given. The disk folder exists, so Init still succeeds and just
// the e-mail box appears.
TEST_F(AskEdiTest, TheEmailChannelWithoutPickerNeedsItsFolder) {
  WriteSettings({{"EMailOut", ""}});
  dialog->SetMode(false);
  EXPECT_TRUE(dialog->Init("enable", "enable"));
  EXPECT_FALSE(dialog->btnMail->Enabled());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Vod feldolgozás: E kimenet nem választható és nincs megadva!\r\nEz a művelet letiltva!"});
}

TEST_F(AskEdiTest, TheFoldersAreWrittenBackOnlyAfterOk) {
  dialog->SetMode(false);
  ASSERT_TRUE(dialog->Init("selectable", "selectable"));
  // The picker of the e-mail folder, then "Mégsem": nothing stored.
  driver.Folder(true, dir.Win("uj"));
  driver.Modal("TfrmAskEdi", [this](TCustomForm&) {
    TUser::Click(dialog->btnMailSel);
    TUser::Click(dialog->btnCancel);
  });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(shared->ReadIni("Vod", "EMailOut", ""), "mail");
  // A picked disk folder closes with OK and is stored with the e-mail folder.
  TfrmAskEdi again(nullptr);
  // The first SetMode still sees "floppy"; the one after WriteSettings picks up "nincs", so the
  // click on btnFloppy has to go through the folder picker.
  again.SetMode(false);
  WriteSettings({{"FloppyOut", "nincs"}});
  again.SetMode(false);
  ASSERT_TRUE(again.Init("selectable", "selectable"));
  driver.Folder(true, dir.Win("floppy"));
  driver.Modal("TfrmAskEdi", [&again](TCustomForm&) { TUser::Click(again.btnFloppy); });
  EXPECT_EQ(again.ShowModal(), mrOk);
  EXPECT_FALSE(again.EmailChosen());
  // The setting now holds the full path from the picker, not the relative name the fixture wrote.
  EXPECT_EQ(shared->ReadIni("Vod", "FloppyOut", ""), dir.Win("floppy"));
  EXPECT_EQ(shared->ReadIni("Vod", "EMailOut", ""), "mail");
}

TEST_F(AskEdiTest, AnExistingFolderClosesAtOnceAndACancelledPickerKeepsTheDialogOpen) {
  dialog->SetMode(true);
  ASSERT_TRUE(dialog->Init("enable", "selectable"));
  // The folder goes missing only after Init, so btnMail is still clickable and its click leads to
  // the picker.
  WriteSettings({{"EMailIn", "nincs"}});
  dialog->SetMode(true);
  driver.Folder(false);
  driver.Modal("TfrmAskEdi", [this](TCustomForm& form) {
    TUser::Click(dialog->btnMail);  // missing folder: the picker, cancelled
    EXPECT_EQ(form.ModalResult(), mrNone);
    TUser::Click(dialog->btnFloppy);  // "floppy" exists: no picker
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_FALSE(dialog->EmailChosen());
  // Nothing pending means that the one scripted picker answer was used up, by the e-mail click.
  EXPECT_EQ(driver.Pending(), 0u);
}

// The flag goes in as true and must come back false, then goes in as false and must come back
// true, so the handler has to set it both ways.
TEST_F(AskEdiTest, OnlyItsButtonsCloseTheDialog) {
  bool canClose = true;
  dialog->FormCloseQuery(dialog.get(), canClose);
  EXPECT_FALSE(canClose);
  dialog->btnCancelClick(nullptr);
  dialog->FormCloseQuery(dialog.get(), canClose);
  EXPECT_TRUE(canClose);
}

TEST_F(AskEdiTest, ThePathLabelShowsTheFolderOfTheChannelUnderTheMouse) {
  dialog->SetMode(false);
  // The rows run in this order on one dialog: btnCancel follows a "mail" row, so its empty text
  // shows that the label is cleared.
  const std::pair<TObject*, std::string> rows[] = {{dialog->btnFloppy, "floppy"}, {dialog->btnFloppySel, "floppy"},
                                                   {dialog->btnMail, "mail"},      {dialog->btnMailSel, "mail"},
                                                   {dialog->btnCancel, ""},        {dialog.get(), ""}};
  for (const auto& [control, text] : rows) {
    dialog->FormMouseMove(control);
    EXPECT_EQ(dialog->lblPath->Caption(), text);
  }
}

}  // namespace
