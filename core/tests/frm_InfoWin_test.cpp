/*
 * Tests a modal message window that serves both as a notice with one button and as a yes/no
 * question. The driver stands in for the user: each Modal call queues a script for the next
 * ShowModal, so it has to come first, and the button clicked in the script decides the result.
 */
#include "core/frm_InfoWin.h"

#include <gtest/gtest.h>

#include "platform/vcl/Driver.h"
#include "platform/vcl/User.h"

namespace {

class InfoWindow : public ::testing::Test {
 protected:
  TScriptedDriver driver;
  TUserDriverScope scope{driver};
  TfrmInfoWin info{nullptr};
};

TEST_F(InfoWindow, ANoticeIsConfirmedWithRendben) {
  EXPECT_EQ(info.bbOk->Caption(), "&Rendben");
  info.SetCaption("Tanúsítvány kiadás");
  info.InfoCaption->SetCaption("Figyelem");
  info.Text->SetText("Sikertelen mentés");
  info.bbOk->Show();
  info.bbYes->Hide();
  info.bbCancel->Hide();
  driver.Modal("TfrmInfoWin", [](TCustomForm& form) {
    auto& f = static_cast<TfrmInfoWin&>(form);
    EXPECT_TRUE(f.Text->ReadOnly);
    // Text set without a line break reads back with one at its end.
    EXPECT_EQ(f.Text->Text(), "Sikertelen mentés\r\n");
    TUser::Click(f.bbOk);
  });
  EXPECT_EQ(info.ShowModal(), mrOk);
}

TEST_F(InfoWindow, AQuestionAnswersYesOrNo) {
  EXPECT_EQ(info.bbYes->Caption(), "&Igen");
  EXPECT_EQ(info.bbCancel->Caption(), "&Nem");
  EXPECT_FALSE(info.bbOk->Visible());
  driver.Modal([](TCustomForm& form) { TUser::Click(static_cast<TfrmInfoWin&>(form).bbYes); });
  EXPECT_EQ(info.ShowModal(), mrYes);
  driver.Modal([](TCustomForm& form) { TUser::Click(static_cast<TfrmInfoWin&>(form).bbCancel); });
  EXPECT_EQ(info.ShowModal(), mrNo);
  // The hidden button cannot be clicked, so the script ends without an answer and ShowModal gives
  // mrCancel.
  driver.Modal([](TCustomForm& form) { EXPECT_THROW(TUser::Click(static_cast<TfrmInfoWin&>(form).bbOk), EUserAction); });
  EXPECT_EQ(info.ShowModal(), mrCancel);
}

}  // namespace
