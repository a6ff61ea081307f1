/*
 * Builds both input halves in code and turns the user's picks into one MarkSheet or MarkSticker
 * call on dmIglap. The combo boxes hold only names; an id is found by using the box's index in the
 * matching dmIglap list, so box and list must keep the same order. Prepare(true) therefore has to
 * run after dmIglap has filled its lists. On the sheet side the search sets ChosenSheet and the
 * edits that show it, the check reads the edits, and the OK handler passes ChosenSheet on. A
 * result other than 0 leaves the input in place for another try.
 */
#include "stock/fra_Iglap.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "platform/vcl/Dialogs.h"
#include "process/frm_IglapSearch.h"
#include "stock/RaktarRecords.h"
#include "stock/dm_Iglap.h"

TfraIglap* fraIglap = nullptr;

namespace {

// The label is 13 high and sits 4 below top, which centres it on the 21-high control of the same
// row: a control at 20 to 41 gets its caption at 24 to 37.
TLabel* LabelOf(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int top) {
  auto* l = Place<TLabel>(owner, parent, name, 12, top + 4, 130, 13);
  l->SetCaption(caption);
  return l;
}

// A read-only edit: grey and disabled unless it takes a value the user picks.
TEdit* ReadOnlyEdit(TComponent* owner, TWinControl* parent, const char* name, int top, bool enabled = false) {
  auto* e = Place<TEdit>(owner, parent, name, 150, top, 170, 21);
  e->ReadOnly = true;
  e->SetEnabled(enabled);
  e->Color = enabled ? clWhite : clBtnFace;
  return e;
}

TComboBox* DropDownList(TComponent* owner, TWinControl* parent, const char* name, int top) {
  auto* c = Place<TComboBox>(owner, parent, name, 150, top, 170, 21);
  // Without free text ItemIndex is either -1 or the position of a listed name, which the index
  // lookups rely on.
  c->Style = csDropDownList;
  return c;
}

TButton* OkButton(TComponent* owner, TWinControl* parent, const char* name, int top) {
  auto* b = Place<TButton>(owner, parent, name, 150, top, 120, 33);
  b->SetCaption("Rendben");
  b->Font.Height = -16;
  return b;
}

// Appends in list order. Box index and list index agree only if the box was empty before, so a box
// must not be filled twice.
void Fill(TComboBox* box, const std::vector<DictItem>& list) {
  for (const DictItem& item : list) box->Items().Add(item.name);
}

// The input error: the message under "Hibás adat", focus to the control, false.
bool Refuse(const char* text, TWinControl* focus) {
  MessageBoxA(Application->Handle(), text, "Hibás adat", MB_ICONERROR);
  // SetFocus on a hidden or disabled control raises an exception in the VCL, hence the test first.
  if (focus->CanFocus()) focus->SetFocus();
  return false;
}

}  // namespace

TfraIglap::TfraIglap(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraIglap");
  Align = alClient;
  HelpKeyword = "html\\jeloles.htm";
  HelpContext = 2400;
  // The two actions are bound here and nowhere else in this class, so dmIglap has to be created
  // before the frame; otherwise tbMegsem and btnUgyintezo stay without an action.
  TdmIglap* dm = dmIglap;

  tbMain = Place<TToolBar>(this, this, "tbMain", 0, 0, 700, 36);
  tbMain->Flat = true;
  tbMain->ShowCaptions = true;
  if (dmShared) tbMain->Images = dmShared->ilSharedToolbar;
  tbMegsem = Place<TToolButton>(this, tbMain, "tbMegsem", 0, 0, 75, 36);
  if (dm) tbMegsem->SetAction(dm->aCancel);

  gbIglap = Place<TGroupBox>(this, this, "gbIglap", 4, 40, 340, 260);
  gbIglap->SetCaption("Igazolólap jelölés");
  lblIglapSzam = LabelOf(this, gbIglap, "lblIglapSzam", "Igazolólap száma", 20);
  eIglapSzam = ReadOnlyEdit(this, gbIglap, "eIglapSzam", 20);
  btnIglapSearch = Place<TButton>(this, gbIglap, "btnIglapSearch", 322, 20, 21, 21);
  btnIglapSearch->SetCaption("...");
  btnIglapSearch->Font.Style = fsBold;
  btnIglapSearch->OnClick = [this](TObject* s) { btnIglapSearchClick(s); };
  lblTipusa = LabelOf(this, gbIglap, "lblTipusa", "Igazolólap típusa", 50);
  eTipusa = ReadOnlyEdit(this, gbIglap, "eTipusa", 50);
  lblIglapAllapot = LabelOf(this, gbIglap, "lblIglapAllapot", "Jelenlegi állapota:", 80);
  eIglapAllapot = ReadOnlyEdit(this, gbIglap, "eIglapAllapot", 80);
  lblIglapUjAllapot = LabelOf(this, gbIglap, "lblIglapUjAllapot", "Új állapota", 110);
  cbIglapUjAllapot = DropDownList(this, gbIglap, "cbIglapUjAllapot", 110);
  cbIglapUjAllapot->OnChange = [this](TObject* s) { cbIglapUjAllapotChange(s); };
  lblUgyintezo = LabelOf(this, gbIglap, "lblUgyintezo", "Ügyintéző", 140);
  ebUgyintezo = ReadOnlyEdit(this, gbIglap, "ebUgyintezo", 140, true);
  btnUgyintezo = Place<TButton>(this, gbIglap, "btnUgyintezo", 322, 140, 21, 21);
  if (dm) btnUgyintezo->SetAction(dm->aUgyintezoSearch);
  // Set after SetAction, which copies the action's caption onto the button and would overwrite the
  // dots.
  btnUgyintezo->SetCaption("...");
  btnIglapOk = OkButton(this, gbIglap, "btnIglapOk", 200);
  btnIglapOk->OnClick = [this](TObject* s) { btnIglapOkClick(s); };

  gbPlakett = Place<TGroupBox>(this, this, "gbPlakett", 350, 40, 340, 260);
  gbPlakett->SetCaption("Plakett jelölése");
  lblPlakett = LabelOf(this, gbPlakett, "lblPlakett", "Plakett színe", 20);
  cbPlaTipus = DropDownList(this, gbPlakett, "cbPlaTipus", 20);
  lblPlaAllapot = LabelOf(this, gbPlakett, "lblPlaAllapot", "Plakett állapota", 50);
  cbPlaAllapot = DropDownList(this, gbPlakett, "cbPlaAllapot", 50);
  lblPlaSzam = LabelOf(this, gbPlakett, "lblPlaSzam", "Plakettek száma", 80);
  ePlaCount = ReadOnlyEdit(this, gbPlakett, "ePlaCount", 80, true);
  ePlaCount->Width = 60;
  UpDownCount = Place<TUpDown>(this, gbPlakett, "UpDownCount", 210, 80, 16, 21);
  UpDownCount->Min = 1;
  UpDownCount->Max = 999;
  UpDownCount->Wrap = false;
  // The edit is read-only, so the count changes through the arrows, within 1 to 999. The limits
  // are set before the association and the first position.
  UpDownCount->SetAssociate(ePlaCount);
  UpDownCount->SetPosition(1);
  lblPlaUjallapot = LabelOf(this, gbPlakett, "lblPlaUjallapot", "Plakett új állapota", 110);
  cbPlaUjallapot = DropDownList(this, gbPlakett, "cbPlaUjallapot", 110);
  btnPlaOk = OkButton(this, gbPlakett, "btnPlaOk", 200);
  btnPlaOk->OnClick = [this](TObject* s) { btnPlaOkClick(s); };

  ShowClerk(false);
}

// The clerk row is shown only while the chosen new state is the spoiled store; the three controls
// go together.
void TfraIglap::ShowClerk(bool visible) {
  lblUgyintezo->SetVisible(visible);
  ebUgyintezo->SetVisible(visible);
  btnUgyintezo->SetVisible(visible);
}

void TfraIglap::Prepare(bool load) {
  if (load && dmIglap) {
    Fill(cbIglapUjAllapot, dmIglap->MarkStates);
    Fill(cbPlaUjallapot, dmIglap->MarkStates);
    Fill(cbPlaAllapot, dmIglap->StickerFromStates);
    Fill(cbPlaTipus, dmIglap->StickerTypes);
  }
  ClearSheetSide();
  ClearStickerSide();
}

// ChosenSheet keeps its last value. The emptied eIglapSzam is what stops that sheet from being
// submitted again, because CheckSheetInput tests the edit. ShowClerk is called directly, since
// setting ItemIndex from code does not raise OnChange.
void TfraIglap::ClearSheetSide() {
  cbIglapUjAllapot->SetItemIndex(-1);
  eIglapSzam->SetText("");
  eTipusa->SetText("");
  eIglapAllapot->SetText("");
  ebUgyintezo->SetText("");
  ShowClerk(false);
}

void TfraIglap::ClearStickerSide() {
  cbPlaUjallapot->SetItemIndex(-1);
  cbPlaAllapot->SetItemIndex(-1);
  cbPlaTipus->SetItemIndex(-1);
  // Both the position and the text go back to 1: the arrows step from the position, while
  // btnPlaOkClick reads the text.
  UpDownCount->SetPosition(1);
  ePlaCount->SetText("1");
}

// Serves both new-state boxes, as Prepare fills them from the same MarkStates list. An index
// outside the list gives "" as well.
std::string TfraIglap::ChosenMarkState(const TComboBox* box) const {
  const int index = box->ItemIndex();
  if (!dmIglap || index < 0 || static_cast<size_t>(index) >= dmIglap->MarkStates.size()) return "";
  return dmIglap->MarkStates[static_cast<size_t>(index)].id;
}

void TfraIglap::btnIglapSearchClick(TObject*) {
  if (!dmIglap || !frmIglapSearch) return;
  // An emptied cache makes the search list the sheets afresh, so a sheet marked a moment ago is
  // not offered with its former state.
  dmIglap->SheetCache.clear();
  frmIglapSearch->Source = dmIglap;
  // Leaving the search without OK keeps the sheet chosen earlier, together with its three edits.
  if (frmIglapSearch->ShowModal() != mrOk) return;
  ChosenSheet = frmIglapSearch->Result;
  eIglapSzam->SetText(ChosenSheet.EGYEDIAZON);
  eIglapAllapot->SetText(dmIglap->StoreName(ChosenSheet.RAK_ID));
  eTipusa->SetText(dmIglap->ArticleName(ChosenSheet.CIK_ID));
}

void TfraIglap::cbIglapUjAllapotChange(TObject*) {
  if (cbIglapUjAllapot->ItemIndex() < 0) return;
  ShowClerk(ChosenMarkState(cbIglapUjAllapot) == raktar::kSpoiledStore);
}

// The clerk is tested last, because whether one is needed depends on the new state, which has to
// be chosen by then.
bool TfraIglap::CheckSheetInput() {
  if (eIglapSzam->Text().empty()) return Refuse("Igazolólap nincs megadva!", btnIglapSearch);
  if (cbIglapUjAllapot->ItemIndex() < 0) return Refuse("Igazolólap új állapota nincs megadva!", cbIglapUjAllapot);
  if (ChosenMarkState(cbIglapUjAllapot) == raktar::kSpoiledStore && ebUgyintezo->Text().empty())
    return Refuse("Igazolólap rontásához meg kell adnia egy ügyintézőt!", btnUgyintezo);
  return true;
}

bool TfraIglap::CheckStickerInput() {
  if (cbPlaTipus->ItemIndex() < 0) return Refuse("Plakett típusa nincs megadva!", cbPlaTipus);
  if (cbPlaAllapot->ItemIndex() < 0) return Refuse("Plakett állapota nincs megadva!", cbPlaAllapot);
  if (cbPlaUjallapot->ItemIndex() < 0) return Refuse("Plakett új állapota nincs megadva!", cbPlaUjallapot);
  return true;
}

void TfraIglap::btnIglapOkClick(TObject*) {
  if (!CheckSheetInput() || !dmIglap) return;
  // A declined confirmation (10002) or a failure keeps the half filled in.
  if (dmIglap->MarkSheet(ChosenMarkState(cbIglapUjAllapot), ChosenSheet) == 0) ClearSheetSide();
}

void TfraIglap::btnPlaOkClick(TObject*) {
  if (!CheckStickerInput() || !dmIglap) return;
  // Turns a box index into the id at the same place of its list; an index out of range gives ""
  // instead of reading past the end.
  const auto at = [](const std::vector<DictItem>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].id : std::string();
  };
  // Text that is not a number counts as 0 and is handed to MarkSticker like that.
  const int count = StrToIntDef(ePlaCount->Text(), 0);
  if (dmIglap->MarkSticker(at(dmIglap->StickerFromStates, cbPlaAllapot->ItemIndex()),
                           ChosenMarkState(cbPlaUjallapot), at(dmIglap->StickerTypes, cbPlaTipus->ItemIndex()),
                           count) == 0)
    ClearStickerSide();
}
