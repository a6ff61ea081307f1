/*
 * Tests a frame that changes the state of one numbered sheet or of a count of stickers, by acting
 * on its controls as a user would. Dialog handlers and message box answers are queued before the
 * click that needs them, since that click runs the dialog to its end. The results are then read
 * from the controls, from the recorded message boxes and from the log of markings. The sheet side
 * and the sticker side have their own inputs, checks and OK button, and both write to that log.
 */
#include "stock/fra_Iglap.h"

#include <gtest/gtest.h>

#include "stock/tests/IglapFixture.h"

namespace {

using namespace iglaptest;

class IglapFrameTest : public IglapTest {
 protected:
  // The user picks the sheet in the search: types the text and presses OK (or cancels).
  void Search(const char* text, bool ok = true) {
    // Queued before the click below, which opens the search. The handler runs inside that click,
    // so the frame already holds the outcome when Search returns.
    driver.Modal("TfrmIglapSearch", [text, ok](TCustomForm& form) {
      auto& search = static_cast<TfrmIglapSearch&>(form);
      TUser::Type(search.eFilter, text);
      TUser::Click(ok ? search.bbtnOk : search.bbtnCancel);
    });
    TUser::Click(f->btnIglapSearch);
  }
  void PickState(const char* name) { TUser::Pick(f->cbIglapUjAllapot, name); }
  // True only when all three controls are visible, so a false result alone doesn't prove that all
  // of them are hidden.
  bool ClerkShown() const {
    return f->lblUgyintezo->Visible() && f->ebUgyintezo->Visible() && f->btnUgyintezo->Visible();
  }
  // The last message box: caption and text.
  std::pair<std::string, std::string> LastBox() const {
    const auto boxes = Boxes();
    // Without a box the pair is empty, so a comparison fails normally instead of calling back() on
    // an empty vector.
    return boxes.empty() ? std::pair<std::string, std::string>() : std::pair{boxes.back().caption, boxes.back().text};
  }
};

TEST_F(IglapFrameTest, TheSearchFillsTheSheetSideAndACancelKeepsIt) {
  // Typed in lower case on purpose: the search still finds B2600002.
  Search("b2600002");
  EXPECT_EQ(f->eIglapSzam->Text(), "B2600002");
  EXPECT_EQ(f->eTipusa->Text(), "Benzines igazolólap");
  EXPECT_EQ(f->eIglapAllapot->Text(), "Kiadható készlet");
  EXPECT_EQ(f->ChosenSheet.RAK_ID, Id(4));
  Search("D", false);
  EXPECT_EQ(f->eIglapSzam->Text(), "B2600002");
  EXPECT_EQ(f->ChosenSheet.EGYEDIAZON, "B2600002");
  EXPECT_EQ(driver.PendingModals(), 0u);
}

TEST_F(IglapFrameTest, TheSpoiledStateShowsTheClerkControls) {
  EXPECT_FALSE(ClerkShown());
  PickState("Rontott");
  EXPECT_TRUE(ClerkShown());
  PickState("Elveszett");
  EXPECT_FALSE(ClerkShown());
  EXPECT_FALSE(f->lblUgyintezo->Visible());
}

TEST_F(IglapFrameTest, TheSheetChecksRunInOrderAndAskNothing) {
  // Each row passes the checks before its own and fails the next. The second has a state but no
  // sheet and still gets the sheet message, which proves that the sheet is checked first.
  const struct {
    const char* sheet;  // searched first, "" for none
    const char* state;  // picked, "" for none
    const char* message;
    TWinControl* focus;
  } cases[] = {
      {"", "", "Igazolólap nincs megadva!", f->btnIglapSearch},
      {"", "Rontott", "Igazolólap nincs megadva!", f->btnIglapSearch},
      {"B2600002", "", "Igazolólap új állapota nincs megadva!", f->cbIglapUjAllapot},
      {"B2600002", "Rontott", "Igazolólap rontásához meg kell adnia egy ügyintézőt!", f->btnUgyintezo},
  };
  // The checks move the focus, and a VCL window has to be visible to take it.
  form->Show();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Drops the previous row's sheet and state, so that "" really means none.
    f->ClearSheetSide();
    if (*c.sheet) Search(c.sheet);
    if (*c.state) PickState(c.state);
    EXPECT_FALSE(f->CheckSheetInput()) << i;
    EXPECT_EQ(LastBox(), (std::pair<std::string, std::string>{"Hibás adat", c.message})) << i;
    EXPECT_EQ(Boxes().back().flags, static_cast<unsigned>(MB_ICONERROR)) << i;
    EXPECT_EQ(form->ActiveControl(), c.focus) << i;
  }
  // Exactly one more box after the click means that only the error came up, with no confirming
  // question after it.
  const size_t boxes = Boxes().size();
  TUser::Click(f->btnIglapOk);  // the clerk is still missing: no question
  EXPECT_EQ(Boxes().size(), boxes + 1);
  EXPECT_TRUE(MarkLog().empty());
  // The sheet of the last row is still chosen, and this state needs no clerk.
  PickState("Elveszett");
  EXPECT_TRUE(f->CheckSheetInput());
}

TEST_F(IglapFrameTest, TheStickerChecksRunInOrder) {
  form->Show();
  const struct {
    int type, state, newState;
    const char* message;
    TWinControl* focus;
  } cases[] = {
      {-1, 0, 0, "Plakett típusa nincs megadva!", f->cbPlaTipus},
      {0, -1, 0, "Plakett állapota nincs megadva!", f->cbPlaAllapot},
      {0, 0, -1, "Plakett új állapota nincs megadva!", f->cbPlaUjallapot},
  };
  for (const auto& c : cases) {
    // Index -1 means nothing is chosen. All three are set on each pass, so no row depends on the
    // one before.
    f->cbPlaTipus->SetItemIndex(c.type);
    f->cbPlaAllapot->SetItemIndex(c.state);
    f->cbPlaUjallapot->SetItemIndex(c.newState);
    EXPECT_FALSE(f->CheckStickerInput()) << c.message;
    EXPECT_EQ(LastBox(), (std::pair<std::string, std::string>{"Hibás adat", c.message}));
    EXPECT_EQ(form->ActiveControl(), c.focus) << c.message;
  }
  f->cbPlaUjallapot->SetItemIndex(0);
  EXPECT_TRUE(f->CheckStickerInput());
}

TEST_F(IglapFrameTest, TheStickerCountMovesOnlyByTheUpDownBetween1And999) {
  EXPECT_TRUE(f->ePlaCount->ReadOnly);
  EXPECT_EQ(f->ePlaCount->Text(), "1");
  TUser::Press(f->UpDownCount, btPrev);
  EXPECT_EQ(f->ePlaCount->Text(), "1");
  TUser::Press(f->UpDownCount, btNext);
  TUser::Press(f->UpDownCount, btNext);
  EXPECT_EQ(f->ePlaCount->Text(), "3");
  // From 998 the first press gives 999 and the second changes nothing.
  f->UpDownCount->SetPosition(998);
  TUser::Press(f->UpDownCount, btNext);
  TUser::Press(f->UpDownCount, btNext);
  EXPECT_EQ(f->ePlaCount->Text(), "999");
}

TEST_F(IglapFrameTest, AMarkedSheetClearsItsSideAndAFailedOneKeepsIt) {
  form->Show();
  Search("B2600002");
  PickState("Elveszett");
  Answer(IDNO);
  TUser::Click(f->btnIglapOk);
  EXPECT_EQ(f->eIglapSzam->Text(), "B2600002");  // declined: kept
  EXPECT_EQ(f->cbIglapUjAllapot->ItemIndex(), 1);
  // The declined try kept the sheet and the state, so the same click can be repeated without a new
  // search.
  Answer(IDYES);
  PrintFromPreview();
  TUser::Click(f->btnIglapOk);
  EXPECT_EQ(driver.PendingModals(), 0u);
  ASSERT_EQ(MarkLog().size(), 1u);
  EXPECT_EQ(HostText(MarkLog()[0].MAR_RAK_UTANA), Id(6));
  EXPECT_EQ(f->eIglapSzam->Text(), "");
  EXPECT_EQ(f->eTipusa->Text(), "");
  EXPECT_EQ(f->cbIglapUjAllapot->ItemIndex(), -1);
  // The cleared side fails the sheet check, so a second click can't mark the same sheet again.
  TUser::Click(f->btnIglapOk);
  EXPECT_EQ(LastBox(), (std::pair<std::string, std::string>{"Hibás adat", "Igazolólap nincs megadva!"}));
  EXPECT_EQ(MarkLog().size(), 1u);
}

TEST_F(IglapFrameTest, StickersAreMarkedWithTheChosenTypeStatesAndCount) {
  TUser::Pick(f->cbPlaTipus, "Sárga plakett");
  TUser::Pick(f->cbPlaAllapot, "Kiadható készlet");
  TUser::Pick(f->cbPlaUjallapot, "Sérült");
  // The count starts at 1, so four presses give the 5 expected in the log.
  for (int i = 0; i < 4; ++i) TUser::Press(f->UpDownCount, btNext);
  Answer(IDYES);
  TUser::Click(f->btnPlaOk);
  const auto log = MarkLog();
  ASSERT_EQ(log.size(), 1u);
  // The two Id(4) values are unrelated: this one is the sticker type, the next one the state
  // before the marking.
  EXPECT_EQ(HostText(log[0].CIK_ID), Id(4));
  EXPECT_EQ(HostText(log[0].MAR_RAK_ELOTTE), Id(4));
  EXPECT_EQ(HostText(log[0].MAR_RAK_UTANA), Id(2));
  EXPECT_EQ(log[0].MAR_MENNYI, 5);
  // Cleared after the marking.
  EXPECT_EQ(f->cbPlaTipus->ItemIndex(), -1);
  EXPECT_EQ(f->ePlaCount->Text(), "1");
}

TEST_F(IglapFrameTest, MegsemClosesTheWindow) {
  TUser::Click(f->tbMegsem);
  EXPECT_EQ(form->ModalResult(), mrCancel);
}

}  // namespace
