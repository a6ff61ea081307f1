/*
 * Runs the start-up check that asks for a setup message when the station has no partner rows. The
 * dialogs are modal and nested, so a test queues its clicks for the setup dialog, the medium
 * dialog and the report preview first and then calls CheckSettingsWithSetupDialog, whose result
 * tells whether the start may go on.
 */
#include "vod/frm_Setup.h"

#include <gtest/gtest.h>

#include "platform/vcl/User.h"
#include "schema/zovuzed.h"
#include "vod/tests/VodFixture.h"

namespace {

using vodtest::VodTest;

class SetupDialogTest : public VodTest {
 protected:
  // A station whose settings never came: no partner row.
  void NoPartners() { ASSERT_EQ(QdbTruncateFile(handle, zovuzed::kDbNumber, zovuzed::REC_Partner), 0); }
  // Only queues the click; it happens once the dialog is shown. The button name is kept as a
  // pointer, so it must live until then, as a string literal does.
  void Press(const char* button) {
    driver.Modal("TfrmSetupMsg", [button](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent(button))); });
  }
};

TEST_F(SetupDialogTest, PresentSettingsShowNoDialog) {
  EXPECT_TRUE(CheckSettingsWithSetupDialog());
  EXPECT_TRUE(driver.Records().empty());
  EXPECT_EQ(frmSetupMsg, nullptr);
}

TEST_F(SetupDialogTest, AReplyThatFillsThePartnersLetsTheStartGoOn) {
  NoPartners();
  // The reply lies in "floppy" because that is the folder ChooseDisk reads from under the
  // fixture's settings.
  dir.Place("floppy/valasz.dat", editest::SetupReply());
  Press("btnValasz");
  ChooseDisk();
  PrintPreview();
  EXPECT_TRUE(CheckSettingsWithSetupDialog());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Telepítés: Válaszüzenet feldolgozása sikeresen megtörtént."});
  EXPECT_EQ(driver.Pending(), 0u);
}

TEST_F(SetupDialogTest, AReplyThatLeavesThePartnersEmptyKeepsTheDialogOpen) {
  NoPartners();
  // A log issue is processed without error, hence the same success box, but it brings no partners.
  // The dialog therefore stays open and needs btnExit to end.
  dir.Place("floppy/mas.dat", editest::LogIssue("B", "B1401231000226", {"B2600501"}));
  driver.Modal("TfrmSetupMsg", [](TCustomForm& form) {
    TUser::Click(static_cast<TControl*>(form.FindComponent("btnValasz")));
    EXPECT_EQ(form.ModalResult(), mrNone);
    TUser::Click(static_cast<TControl*>(form.FindComponent("btnExit")));
  });
  ChooseDisk();
  PrintPreview();
  EXPECT_FALSE(CheckSettingsWithSetupDialog());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Telepítés: Válaszüzenet feldolgozása sikeresen megtörtént."});
}

// No btnExit click is scripted: generating the request closes the dialog by itself. The result is
// still false, since a request fills no partner rows.
TEST_F(SetupDialogTest, AGeneratedRequestClosesTheDialogWithoutSettings) {
  NoPartners();
  Press("btnGen");
  ChooseDisk();
  EXPECT_FALSE(CheckSettingsWithSetupDialog());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Telepítés: Kérelem generálása sikeresen megtörtént."});
  EXPECT_EQ(Files("floppy"), std::vector<std::string>{"QORECT_000001.dat"});
}

TEST_F(SetupDialogTest, ACancelledFolderChoiceLeavesTheDialogOpenUntilExit) {
  NoPartners();
  driver.Modal("TfrmSetupMsg", [](TCustomForm& form) {
    TUser::Click(static_cast<TControl*>(form.FindComponent("btnGen")));
    EXPECT_EQ(form.ModalResult(), mrNone);
    TUser::Click(static_cast<TControl*>(form.FindComponent("btnExit")));
  });
  // Used while the btnGen click above is still running, which opens the medium dialog inside the
  // setup dialog.
  driver.Modal("TfrmAskEdi", [](TCustomForm& form) { TUser::Click(static_cast<TControl*>(form.FindComponent("btnCancel"))); });
  EXPECT_FALSE(CheckSettingsWithSetupDialog());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Files("floppy").empty());
}

TEST_F(SetupDialogTest, TheDialogAsItIsLaidOut) {
  TfrmSetupMsg dialog(nullptr);
  EXPECT_EQ(dialog.Caption(), "Telepítés");
  EXPECT_EQ(dialog.ClientWidth, 377);
  EXPECT_EQ(dialog.ClientHeight, 246);
  const std::string text = dialog.Label1->Caption();
  // Twelve line breaks make thirteen lines of label text; the blank before the break in the text
  // checked below is part of it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
  EXPECT_NE(text.find("A \"Kérelem generálása\" gombra kattintva előállíthat egy üzenetet.\n"), std::string::npos);
  EXPECT_NE(text.find("Ezek nélkül a program nem használható. \n"), std::string::npos);
  EXPECT_EQ(dialog.btnGen->TabOrder(), 0);
  EXPECT_EQ(dialog.btnExit->TabOrder(), 1);
  EXPECT_EQ(dialog.btnValasz->TabOrder(), 2);
}

}  // namespace
