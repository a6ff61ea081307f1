/*
 * Builds a two-page query screen in its constructor and turns three user events into work on the
 * page or on dmBizOssz. Typing a log number restarts that module's timer, changing pages moves the
 * focus, and double-clicking a log runs the same action as the second page's start button. The
 * buttons take their actions once, at construction, while the typing and double-click handlers
 * look the module up again at each event.
 */
#include "docreports/fra_BizOssz.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "docreports/dm_BizOssz.h"

// The constructor does not set this pointer, so it stays null until the code that creates the
// frame assigns it.
TfraBizOssz* fraBizOssz = nullptr;

namespace {

TDateTimePicker* DatePicker(TComponent* owner, TWinControl* parent, const char* name, int left, int top) {
  auto* picker = Place<TDateTimePicker>(owner, parent, name, left, top, 110, 21);
  picker->Kind = dtkDate;
  picker->DateFormat = dfShort;
  return picker;
}

// Callers put a caption 4 pixels below the top of its field, which centres 13 pixels of text on a
// 21-pixel box: (21 - 13) / 2 = 4, as in 24 against 20.
TLabel* PlaceCaption(TComponent* owner, TWinControl* parent, const char* name, const char* text, int left, int top) {
  auto* label = Place<TLabel>(owner, parent, name, left, top, 100, 13);
  label->SetCaption(text);
  return label;
}

}  // namespace

TfraBizOssz::TfraBizOssz(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraBizOssz");
  Align = alClient;
  Width = 450;
  Height = 320;
  TImageList* images = dmShared ? dmShared->ilSharedToolbar : nullptr;
  // Both toolbars share this one action. If the module is absent, the buttons get null and are not
  // bound later, so the module has to be created before the frame.
  TAction* cancel = dmBizOssz ? dmBizOssz->aMegsem : nullptr;
  pgBizOssz = Place<TPageControl>(this, this, "pgBizOssz", 0, 0, 450, 320);
  pgBizOssz->Align = alClient;

  tsBizOsszType = Place<TTabSheet>(this, pgBizOssz, "tsBizOsszType", 0, 0, 442, 292);
  tsBizOsszType->SetPageControl(pgBizOssz);
  tsBizOsszType->SetCaption("Összesített lekérdezés");
  tbBizOsszType = PlaceActionToolBar(this, tsBizOsszType, "tbBizOsszType", 442, 75, images,
                                     {{"tbTypeMegsem", cancel}, {"tbTypeStart", dmBizOssz ? dmBizOssz->aStartType : nullptr}});
  gbTypeParams = PlaceGroup(this, tsBizOsszType, "gbTypeParams", "Lekérdezés paraméterei", 8, 44, 420, 120);
  PlaceCaption(this, gbTypeParams, "lblFrom", "Lekérdezés kezdete", 12, 24);
  dtpFrom = DatePicker(this, gbTypeParams, "dtpFrom", 140, 20);
  PlaceCaption(this, gbTypeParams, "lblTo", "Lekérdezés vége", 12, 52);
  dtpTo = DatePicker(this, gbTypeParams, "dtpTo", 140, 48);
  PlaceCaption(this, gbTypeParams, "lblNaplo", "Napló állapot:", 12, 80);
  cbNaplo = Place<TComboBox>(this, gbTypeParams, "cbNaplo", 140, 76, 160, 21);
  cbNaplo->Style = csDropDownList;
  // A reader of the item index gets 0 for closed logs, 1 for open ones and 2 for no state given,
  // so the order of these texts matters.
  for (const char* item : {"Lezárt naplók", "Nyitott naplók", "Nincs megadva"}) cbNaplo->Items().Add(item);
  cbNaplo->SetItemIndex(0);

  tsBizOsszNap = Place<TTabSheet>(this, pgBizOssz, "tsBizOsszNap", 0, 0, 442, 292);
  tsBizOsszNap->SetPageControl(pgBizOssz);
  tsBizOsszNap->SetCaption("Naplónkénti lekérdezés");
  tbBizOsszNap = PlaceActionToolBar(this, tsBizOsszNap, "tbBizOsszNap", 442, 75, images,
                                    {{"tbNapMegsem", cancel}, {"tbNapStart", dmBizOssz ? dmBizOssz->aStartNap : nullptr}});
  gbNaplok = PlaceGroup(this, tsBizOsszNap, "gbNaplok", "Naplók", 8, 44, 420, 240);
  PlaceCaption(this, gbNaplok, "lblNaploszam", "Naplószám:", 12, 24);
  meNaploszam = Place<TMaskEdit>(this, gbNaplok, "meNaploszam", 100, 20, 150, 21);
  meNaploszam->SetCharCase(ecUpperCase);
  // An optional letter, then optional digits; the 0 keeps mask characters out of the text that is
  // read back.
  meNaploszam->SetEditMask("l9999999999999;0;_");
  lvNaplok = Place<TListView>(this, gbNaplok, "lvNaplok", 12, 52, 396, 176);
  lvNaplok->ViewStyle = vsReport;
  lvNaplok->ReadOnly = true;
  lvNaplok->RowSelect = true;
  // Keeps the chosen row marked while the focus is in the number field.
  lvNaplok->HideSelection = false;
  TListColumn* number = lvNaplok->Columns().Add();
  number->Caption = "Naplószám";
  number->Width = 180;
  number->MinWidth = 150;
  TListColumn* state = lvNaplok->Columns().Add();
  state->Caption = "Állapota";
  state->Width = 120;
  pgBizOssz->SetActivePageIndex(0);

  // The handlers are attached last, so the mask and page settings made above cannot trigger them.
  meNaploszam->OnChange = [this](TObject* s) { meNaploszamChange(s); };
  pgBizOssz->OnChange = [this](TObject* s) { pgBizOsszChange(s); };
  lvNaplok->OnDblClick = [this](TObject* s) { lvNaplokDblClick(s); };
}

// Switching the timer off and on starts its interval afresh, so it fires only after typing has
// paused, not for each character.
void TfraBizOssz::meNaploszamChange(TObject*) {
  if (!dmBizOssz) return;
  dmBizOssz->tmrEdit->SetEnabled(false);
  dmBizOssz->tmrEdit->SetEnabled(true);
}

void TfraBizOssz::pgBizOsszChange(TObject*) {
  // SetFocus fails on a control that is hidden or disabled, hence the CanFocus test.
  if (pgBizOssz->ActivePage() == tsBizOsszNap && meNaploszam->CanFocus()) meNaploszam->SetFocus();
}

void TfraBizOssz::lvNaplokDblClick(TObject*) {
  if (!dmBizOssz) return;
  // Refreshes the action's state first, because Enabled may still reflect the selection before the
  // double click.
  dmBizOssz->aStartNap->Update();
  if (dmBizOssz->aStartNap->Enabled()) dmBizOssz->aStartNap->Execute();
}
