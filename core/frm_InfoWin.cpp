/*
 * Lays out the message window once, with heading and text still empty and the question's two
 * buttons visible. The button panel is docked at the bottom; the panel filling the rest stacks the
 * heading over the memo.
 */
#include "core/frm_InfoWin.h"

#include "core/FormBuild.h"

TfrmInfoWin* frmInfoWin = nullptr;

TfrmInfoWin::TfrmInfoWin(TComponent* AOwner) : TForm(AOwner) {
  SetDialog(this, "frmInfoWin", biSystemMenu, 520, 263, poScreenCenter);

  Panel1 = Place<TPanel>(this, this, "Panel1", 0, 222, 520, 41);
  Panel1->Align = alBottom;
  Panel1->BevelOuter = kBevelNone;
  Panel1->SetCaption("");

  const auto button = [this](const char* name, TBitBtnKind kind, const char* caption, int left, int width) {
    TBitBtn* b = Place<TBitBtn>(this, Panel1, name, left, 8, width, 25);
    b->SetKind(kind);
    b->SetCaption(caption);
    return b;
  };
  bbYes = button("bbYes", bkYes, "&Igen", 357, 75);
  // Its kind is bkNo, so despite the name it answers No, not Cancel.
  bbCancel = button("bbCancel", bkNo, "&Nem", 437, 75);
  // Overlaps both others (428 to 511 against 357 to 432 and 437 to 512), so it starts hidden; a
  // caller who shows it has to hide them.
  bbOk = button("bbOk", bkOK, "&Rendben", 428, 83);
  bbOk->SetVisible(false);

  Panel2 = Place<TPanel>(this, this, "Panel2", 0, 0, 520, 222);
  Panel2->Align = alClient;
  Panel2->BevelInner = kBevelLowered;
  Panel2->SetCaption("");

  InfoCaption = Place<TPanel>(this, Panel2, "InfoCaption", 2, 2, 516, 19);
  InfoCaption->Align = alTop;
  InfoCaption->BevelInner = kBevelRaised;
  InfoCaption->Font.Name = "MS Sans Serif";
  InfoCaption->Font.Height = -13;
  InfoCaption->Font.Style = fsBold | fsItalic;
  InfoCaption->SetCaption("");

  Text = Place<TMemo>(this, Panel2, "Text", 2, 21, 516, 199);
  Text->Align = alClient;
  Text->ReadOnly = true;
  Text->Color = clBtnFace;
  Text->Font.Name = "MS Sans Serif";
  Text->Font.Height = -19;
  Text->Font.Style = fsBold;
}
