/*
 * Tests a busy notice in which three pictures take turns like a pendulum on a timer, while the
 * application's main form is disabled for as long as the notice is active. Shown reduces the
 * pictures' visibility to one character, and Ticks joins one such character per half-second wait,
 * so a whole swing compares as a short string. TearDown takes the main form away again, because
 * some tests register a form that lives on their own stack.
 */
#include "core/frm_Foglalt.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/User.h"

namespace {

// The picture shown: "L" left, "U" upright, "R" right; "-" none, "?" more than one.
std::string Shown(const TfrmFoglalt& busy) {
  // Each Visible() adds 0 or 1, so n is the number of pictures showing.
  const int n = busy.Image1->Visible() + busy.Image2->Visible() + busy.Image3->Visible();
  if (n == 0) return "-";
  if (n > 1) return "?";
  return busy.Image1->Visible() ? "L" : busy.Image2->Visible() ? "U" : "R";
}

std::string Ticks(TfrmFoglalt& busy, int n) {
  std::string seen;
  for (int i = 0; i < n; ++i) {
    TUser::Wait(500);
    seen += Shown(busy);
  }
  return seen;
}

class BusyWindow : public ::testing::Test {
 protected:
  void TearDown() override { Application->SetMainForm(nullptr); }
  TfrmFoglalt busy{nullptr};
};

TEST_F(BusyWindow, IsLaidOutAsTheBusyNotice) {
  EXPECT_EQ(busy.Caption(), "Feldolgozás");
  EXPECT_EQ(busy.Label1->Caption(), "Az adatok feldolgozása folyamatban van.");
  EXPECT_EQ(busy.Label2->Caption(), "Kérem várjon.");
  EXPECT_EQ(busy.FormStyle, fsStayOnTop);
  EXPECT_EQ(busy.Timer1->Interval(), 500u);
  EXPECT_FALSE(busy.Timer1->Enabled());
  for (TImage* image : {busy.Image1, busy.Image2, busy.Image3}) {
    EXPECT_EQ(image->Picture.Width(), 30);
    EXPECT_EQ(image->Picture.Height(), 30);
  }
  EXPECT_EQ(Shown(busy), "-");
}

TEST_F(BusyWindow, ThePendulumSwingsEveryHalfSecond) {
  busy.Show();
  EXPECT_EQ(Shown(busy), "-");
  TUser::Wait(499);
  EXPECT_EQ(Shown(busy), "-");
  TUser::Wait(1);
  EXPECT_EQ(Shown(busy), "L");
  // After the first L come U, R, U, L, U: the upright picture stands between the two ends, so a
  // full swing takes four ticks.
  EXPECT_EQ(Ticks(busy, 5), "URULU");
}

TEST_F(BusyWindow, DeactivationPausesAndReactivationStartsFromTheLeft) {
  TForm main(nullptr);
  Application->SetMainForm(&main);
  busy.Show();
  EXPECT_FALSE(main.Enabled());
  EXPECT_EQ(Ticks(busy, 2), "LU");
  busy.Deactivate();
  EXPECT_TRUE(main.Enabled());
  // The last picture stays up while the notice is inactive; Activate then starts again at L
  // instead of going on to R.
  EXPECT_EQ(Ticks(busy, 3), "UUU");
  busy.Activate();
  EXPECT_FALSE(main.Enabled());
  EXPECT_EQ(Ticks(busy, 3), "LUR");
  busy.Hide();
  EXPECT_TRUE(main.Enabled());
}

TEST_F(BusyWindow, ClosingGivesTheMainFormBack) {
  TForm main(nullptr);
  Application->SetMainForm(&main);
  busy.Show();
  // Disabled by hand, so that the check below depends on FormClose.
  main.SetEnabled(false);
  TCloseAction action = caHide;
  busy.FormClose(&busy, action);
  EXPECT_TRUE(main.Enabled());
  EXPECT_EQ(action, caHide);
}

TEST_F(BusyWindow, WithoutAMainFormNoOtherWindowChanges) {
  TForm other(nullptr);
  busy.Show();
  Ticks(busy, 1);
  busy.Deactivate();
  busy.Activate();
  busy.Hide();
  TCloseAction action = caHide;
  busy.FormClose(&busy, action);
  EXPECT_TRUE(other.Enabled());
}

}  // namespace
