#include "measureonly/fra_CsakMeres.h"

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "foundation/QorUtils.h"
#include "measureonly/dm_CsakMeres.h"
#include "process/ProcessShared.h"
#include "process/TechGrid.h"

using tanbase::HostText;

TfraCsakMeres* fraCsakMeres = nullptr;

namespace {

constexpr TColor kInputColour = 0xC0DCC0;  // clMoneyGreen
constexpr TColor kValueColour = clBlue;

// A caption label and, beside it, a blue value label named name (null: no value label).
TLabel* Labelled(TComponent* owner, TWinControl* parent, const char* caption, const char* name, int top) {
  auto* c = Place<TLabel>(owner, parent, "", 8, top, 200, 13);
  c->SetCaption(caption);
  if (!name) return nullptr;
  auto* v = Place<TLabel>(owner, parent, name, 210, top, 260, 13);
  v->Font.Color = kValueColour;
  return v;
}

TGroupBox* Group(TFrame* frame, const char* name, const char* caption, int left, int top, int width, int height) {
  auto* g = Place<TGroupBox>(frame, frame, name, left, top, width, height);
  g->SetCaption(caption);
  return g;
}

QorCustomMaskEdit* MaskEdit(TComponent* owner, TWinControl* parent, const char* name, const char* mask, int top) {
  auto* e = Place<QorCustomMaskEdit>(owner, parent, name, 210, top, 80, 21);
  e->SetEditMask(mask);
  e->MaxLength = static_cast<int>(TEditMask(mask).Length());
  e->Color = kInputColour;
  e->QorErrorText = "A megadott adat nem megfelelő!";
  e->TabStop = true;
  return e;
}

TComboBox* DropDown(TComponent* owner, TWinControl* parent, const char* name, int left, int top) {
  auto* c = Place<TComboBox>(owner, parent, name, left, top, 200, 21);
  c->Style = csDropDownList;
  c->Color = kInputColour;
  c->TabStop = true;
  return c;
}

TEdit* StaffEdit(TComponent* owner, TWinControl* parent, const char* name, int top) {
  auto* e = Place<TEdit>(owner, parent, name, 210, top, 200, 21);
  e->ReadOnly = true;
  e->TabStop = false;
  e->Color = kInputColour;
  return e;
}

TBitBtn* ActionButton(TComponent* owner, TWinControl* parent, const char* name, TAction* action, int left, int top,
                      int width) {
  auto* b = Place<TBitBtn>(owner, parent, name, left, top, width, 21);
  b->TabStop = true;
  if (action) b->SetAction(action);
  return b;
}

}  // namespace

TfraCsakMeres::TfraCsakMeres(TComponent* AOwner) : TFrame(AOwner) {
  SetName("fraCsakMeres");
  Align = alClient;
  HelpKeyword = "html\\Csak_meres.htm";
  HelpContext = 1400;
  OnEnter = [this](TObject* s) { FrameEnter(s); };
  TdmCsakMeres* dm = dmCsakMeres;

  ToolBar1 = Place<TToolBar>(this, this, "ToolBar1", 0, 0, 800, 36);
  ToolBar1->Flat = true;
  ToolBar1->ShowCaptions = true;
  ToolBar1->TabStop = true;
  if (dmShared) ToolBar1->Images = dmShared->ilSharedToolbar;
  int left = 0;
  const auto toolButton = [&](const char* name, TAction* action) {
    auto* b = Place<TToolButton>(this, ToolBar1, name, left, 0, action ? 123 : 8, 36);
    if (action)
      b->SetAction(action);
    else
      b->Style = tbsSeparator;
    left += b->Width;
  };
  toolButton("ToolButton1", dm ? dm->aMegsem : nullptr);
  toolButton("ToolButton2", dm ? dm->aRendszamKereses : nullptr);
  toolButton("ToolButton3", dm ? dm->aAlvazszamKereses : nullptr);
  toolButton("ToolButton4", nullptr);
  toolButton("ToolButton5", dm ? dm->aMent : nullptr);
  toolButton("ToolButton6", dm ? dm->aNyomtat : nullptr);

  GroupBox1 = Group(this, "GroupBox1", "A felülvizsgáló hely és a tulajdonos vagy üzembentartó adatai", 0, 40, 480, 90);
  lFHNeve = Labelled(this, GroupBox1, "A kijelöltt felülvizsgáló hely neve:", "lFHNeve", 16);
  lFHCime = Labelled(this, GroupBox1, "Címe:", "lFHCime", 32);
  lTULNeve = Labelled(this, GroupBox1, "Tulajdonos v. üzembentartó neve:", "lTULNeve", 48);
  lTULCime = Labelled(this, GroupBox1, "Címe:", "lTULCime", 64);

  GroupBox6 = Group(this, "GroupBox6", "Munkalap és igazolólapszám", 484, 40, 420, 90);
  Labelled(this, GroupBox6, "Munkalapszám:", nullptr, 16);
  meMunkalapszam = MaskEdit(this, GroupBox6, "meMunkalapszam", "99999999;1;_", 14);
  Labelled(this, GroupBox6, "Ügyintéző:", nullptr, 40);
  ebUgyintezo = StaffEdit(this, GroupBox6, "ebUgyintezo", 38);
  BitBtn1 = ActionButton(this, GroupBox6, "BitBtn1", dm ? dm->aUgyintKeres : nullptr, 412, 38, 21);
  Labelled(this, GroupBox6, "Formátum:", nullptr, 64);
  cbFormatum = DropDown(this, GroupBox6, "cbFormatum", 210, 62);
  cbFormatum->SetSorted(true);

  GroupBox2 = Group(this, "GroupBox2", "Gépkocsi azonosítása", 0, 134, 904, 130);
  lRendszam = Labelled(this, GroupBox2, "Rendszám:", "lRendszam", 16);
  lGyartmany = Labelled(this, GroupBox2, "Gyártmány:", "lGyartmany", 32);
  lTipusKivitel = Labelled(this, GroupBox2, "Típus és kivitel:", "lTipusKivitel", 48);
  lAlvazszam = Labelled(this, GroupBox2, "Alvázszám:", "lAlvazszam", 64);
  Labelled(this, GroupBox2, "KM-számláló állás:", nullptr, 82);
  meKMOraallas = MaskEdit(this, GroupBox2, "meKMOraallas", "99999999;1;_", 80);
  lHajtoanyag = Labelled(this, GroupBox2, "Hajtóanyag:", "lHajtoanyag", 104);
  lGyartmanyKodszam = Labelled(this, GroupBox2, "Gyártmány kódszám:", "lGyartmanyKodszam", 120);
  lTipusKodszam = Labelled(this, GroupBox2, "Típus kódszám:", "lTipusKodszam", 136);
  lMotorTipusJel = Labelled(this, GroupBox2, "Motortípus azonosító jel (szám):", "lMotorTipusJel", 152);
  lMotorKivitelKeverek = Labelled(this, GroupBox2, "Motor kivitel és keverékképzés:", "lMotorKivitelKeverek", 168);
  lGyartasiEv = Labelled(this, GroupBox2, "Gyártási év:", "lGyartasiEv", 184);
  Labelled(this, GroupBox2, "Első forgalomba helyezés éve:", nullptr, 200);
  meForgHelyEv = MaskEdit(this, GroupBox2, "meForgHelyEv", "9999;1;_", 200);
  meForgHelyEv->ReadOnly = true;
  meForgHelyEv->TabStop = false;
  meForgHelyEv->Color = clBtnFace;

  GroupBox3 = Group(this, "GroupBox3", "Műszaki, környezetvédelmi és üzemeltetési adatok", 0, 268, 904, 90);
  lJarmufajta = Labelled(this, GroupBox3, "Járműfajta:", "lJarmufajta", 16);
  lKornyOsztaly = Labelled(this, GroupBox3, "Környezetvédelmi osztály:", "lKornyOsztaly", 32);
  lHasznalatModja = Labelled(this, GroupBox3, "Használat módja:", "lHasznalatModja", 48);
  laKelt = Labelled(this, GroupBox3, "Kiállítás:", "laKelt", 64);
  laErv = Labelled(this, GroupBox3, "Érvényes:", "laErv", 80);
  laKelt->SetCaption("__.__.__");
  laErv->SetCaption("__.__.__");

  GroupBox4 = Group(this, "GroupBox4", "Szubjektív vizsgálat", 0, 362, 904, 160);
  lvSzemrevetelezes = Place<TListView>(this, GroupBox4, "lvSzemrevetelezes", 8, 16, 888, 136);
  lvSzemrevetelezes->ViewStyle = vsReport;
  lvSzemrevetelezes->ReadOnly = true;
  lvSzemrevetelezes->GridLines = true;
  lvSzemrevetelezes->RowSelect = true;
  lvSzemrevetelezes->TabStop = true;
  if (dmShared) lvSzemrevetelezes->SmallImages = dmShared->ilLogicalButtons;
  TListColumn* check = lvSzemrevetelezes->Columns().Add();
  check->Caption = "Szemrevételezéses ellenőzés";
  check->AutoSize = true;
  check->MinWidth = 400;
  TListColumn* rating = lvSzemrevetelezes->Columns().Add();
  rating->Caption = "Értékelés";
  rating->Width = 120;
  lvSzemrevetelezes->OnDblClick = [this](TObject* s) { lvSzemrevetelezesDblClick(s); };
  lvSzemrevetelezes->OnKeyPress = [this](TObject* s, char& k) { lvSzemrevetelezesKeyPress(s, k); };

  GroupBox5 = Group(this, "GroupBox5", "A felülvizsgálati technológiai adatok", 0, 526, 904, 320);
  pOBD = Place<TPanel>(this, GroupBox5, "pOBD", 8, 16, 200, 24);
  cbOBD = Place<TCheckBox>(this, pOBD, "cbOBD", 4, 4, 120, 17);
  cbOBD->SetCaption("OBD / EOBD");
  cbOBD->TabStop = true;
  cbOBD->OnClick = [this](TObject* s) { cbOBDClick(s); };
  Panel1 = Place<TPanel>(this, GroupBox5, "Panel1", 8, 44, 888, 180);
  sgTechnikaiAdatok = Place<TStringGrid>(this, Panel1, "sgTechnikaiAdatok", 0, 0, 888, 180);
  sgTechnikaiAdatok->DefaultRowHeight = 16;
  sgTechnikaiAdatok->Options =
      goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goEditing;
  sgTechnikaiAdatok->TabStop = true;
  sgTechnikaiAdatok->OnGetEditMask = [this](TObject* s, int c, int r, AnsiString& v) {
    sgTechnikaiAdatokGetEditMask(s, c, r, v);
  };
  sgTechnikaiAdatok->OnSetEditText = [this](TObject* s, int c, int r, const AnsiString& v) {
    sgTechnikaiAdatokSetEditText(s, c, r, v);
  };
  sgTechnikaiAdatok->OnSelectCell = [this](TObject* s, int c, int r, bool& can) {
    sgTechnikaiAdatokSelectCell(s, c, r, can);
  };
  sgTechnikaiAdatok->OnExit = [this](TObject* s) { sgTechnikaiAdatokExit(s); };
  sgTechnikaiAdatok->OnKeyPress = [this](TObject* s, char& k) { sgTechnikaiAdatokKeyPress(s, k); };
  Labelled(this, GroupBox5, "A felülvizsgálat minősítése:", nullptr, 232);
  cbFelulvizsgalatMinositese = DropDown(this, GroupBox5, "cbFelulvizsgalatMinositese", 210, 230);
  Labelled(this, GroupBox5, "A felülvizsgálatot végezte:", nullptr, 256);
  ebFelulvizsgalatVegzo = StaffEdit(this, GroupBox5, "ebFelulvizsgalatVegzo", 254);
  BitBtn2 = ActionButton(this, GroupBox5, "BitBtn2", dm ? dm->aTanadKeres : nullptr, 412, 254, 21);
  Labelled(this, GroupBox5, "A plakett színe:", nullptr, 280);
  cbPlakettSzin = DropDown(this, GroupBox5, "cbPlakettSzin", 210, 278);
  bibMent = ActionButton(this, GroupBox5, "bibMent", dm ? dm->aNyomtat : nullptr, 700, 278, 150);

  for (TCustomEdit* e : {static_cast<TCustomEdit*>(meMunkalapszam), static_cast<TCustomEdit*>(meKMOraallas),
                         static_cast<TCustomEdit*>(ebUgyintezo), static_cast<TCustomEdit*>(ebFelulvizsgalatVegzo)})
    e->OnChange = [this](TObject* s) { InputChange(s); };
  for (TComboBox* c : {cbFelulvizsgalatMinositese, cbPlakettSzin}) c->OnChange = [this](TObject* s) { InputChange(s); };
  cbFormatum->OnChange = [this](TObject* s) { cbFormatumChange(s); };
}

void TfraCsakMeres::FrameEnter(TObject*) {
  if (ToolBar1->CanFocus()) ToolBar1->SetFocus();
}

void TfraCsakMeres::InputChange(TObject*) {
  if (dmCsakMeres) dmCsakMeres->UpdateActionState(true);
}

void TfraCsakMeres::cbFormatumChange(TObject*) {
  if (!dmCsakMeres) return;
  dmCsakMeres->ApplySheetFormat();
  dmCsakMeres->UpdateActionState(true);
}

void TfraCsakMeres::lvSzemrevetelezesDblClick(TObject*) {
  TListItem* item = lvSzemrevetelezes->Selected();
  if (!item) return;
  item->SetSubItemImages(0, (item->SubItemImages(0) + 1) % 3);
}

void TfraCsakMeres::lvSzemrevetelezesKeyPress(TObject* Sender, char& Key) {
  if (Key == ' ' || Key == '\r') lvSzemrevetelezesDblClick(Sender);
}

void TfraCsakMeres::sgTechnikaiAdatokGetEditMask(TObject*, int ACol, int ARow, AnsiString& Value) {
  if (ACol < 1 || ARow < 1 || !dmCsakMeres) return;
  TdmCsakMeres& dm = *dmCsakMeres;
  Value = techgrid::EditMask(ACol, ARow, dm.IsGasOnly(), cbOBD->Checked(),
                             HostText(dm.Process->Vehicle.KVO_ID) == tanbase::kId1,
                             [&](int index) { return dm.Process->GetEditMask(dm.RowTypeId(ARow), index); });
}

void TfraCsakMeres::sgTechnikaiAdatokSetEditText(TObject*, int ACol, int ARow, const AnsiString& Value) {
  if (sgTechnikaiAdatok->RowCount() <= 1) return;
  techgrid::SetEditText(sgTechnikaiAdatok, ACol, ARow, Value);
  if (dmCsakMeres) dmCsakMeres->UpdateActionState(true);
}

void TfraCsakMeres::ReformatCurrentCell() {
  TStringGrid* g = sgTechnikaiAdatok;
  const int r = g->Row();
  if (cbOBD->Checked() && (r == 5 || r == 6)) return;
  if (g->RowCount() <= 2 || !dmCsakMeres) return;
  g->SetCells(g->Col(), r, dmCsakMeres->Process->GetCellEditText(g, g, dmCsakMeres->RowTypeId(r)));
}

void TfraCsakMeres::sgTechnikaiAdatokSelectCell(TObject*, int, int, bool& CanSelect) {
  ReformatCurrentCell();
  CanSelect = true;
}

void TfraCsakMeres::sgTechnikaiAdatokExit(TObject*) { ReformatCurrentCell(); }

void TfraCsakMeres::sgTechnikaiAdatokKeyPress(TObject*, char& Key) {
  if (cbOBD->Checked()) techgrid::ObdKeyPress(sgTechnikaiAdatok, Key);
}

void TfraCsakMeres::cbOBDClick(TObject*) {
  // Without the host's record there is nothing to restore.
  techgrid::ObdClick(sgTechnikaiAdatok, cbOBD->Checked(), dmCsakMeres ? dmCsakMeres->HostValues : nullptr);
}
