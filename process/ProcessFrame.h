// Building the screens of the certificate windows: labelled values, group boxes, the
// validating masked edits, drop-down lists, staff fields and action buttons, laid out and
// coloured alike in every window.
#pragma once

#include <initializer_list>
#include <utility>

#include "core/FormBuild.h"
#include "core/Qor_CustomMaskEdit.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "process/JobControls.h"
#include "process/uTanusitvanyBase.h"

namespace procframe {

constexpr TColor kInputColour = 0xC0DCC0;  // clMoneyGreen
constexpr TColor kValueColour = clBlue;

// A caption label and, beside it, a blue value label named name (null: no value label).
inline TLabel* Labelled(TComponent* owner, TWinControl* parent, const char* caption, const char* name, int top) {
  auto* c = Place<TLabel>(owner, parent, "", 8, top, 200, 13);
  c->SetCaption(caption);
  if (!name) return nullptr;
  auto* v = Place<TLabel>(owner, parent, name, 210, top, 260, 13);
  v->Font.Color = kValueColour;
  return v;
}

inline TGroupBox* Group(TFrame* frame, const char* name, const char* caption, int left, int top, int width, int height) {
  auto* g = Place<TGroupBox>(frame, frame, name, left, top, width, height);
  g->SetCaption(caption);
  return g;
}

inline QorCustomMaskEdit* MaskEdit(TComponent* owner, TWinControl* parent, const char* name, const char* mask, int top) {
  auto* e = Place<QorCustomMaskEdit>(owner, parent, name, 210, top, 80, 21);
  e->SetEditMask(mask);
  e->MaxLength = static_cast<int>(TEditMask(mask).Length());
  e->Color = kInputColour;
  e->QorErrorText = "A megadott adat nem megfelelő!";
  e->TabStop = true;
  return e;
}

inline TComboBox* DropDown(TComponent* owner, TWinControl* parent, const char* name, int left, int top) {
  auto* c = Place<TComboBox>(owner, parent, name, left, top, 200, 21);
  c->Style = csDropDownList;
  c->Color = kInputColour;
  c->TabStop = true;
  return c;
}

inline TEdit* StaffEdit(TComponent* owner, TWinControl* parent, const char* name, int top) {
  auto* e = Place<TEdit>(owner, parent, name, 210, top, 200, 21);
  e->ReadOnly = true;
  e->TabStop = false;
  e->Color = kInputColour;
  return e;
}

inline TBitBtn* ActionButton(TComponent* owner, TWinControl* parent, const char* name, TAction* action, int left, int top,
                      int width) {
  auto* b = Place<TBitBtn>(owner, parent, name, left, top, width, 21);
  b->TabStop = true;
  if (action) b->SetAction(action);
  return b;
}



// ToolBar1: flat, captions shown, the shared toolbar images; one button per named action
// (null: a separator), each buttonWidth wide.
inline TToolBar* BuildToolBar(TFrame* f, int buttonWidth,
                              std::initializer_list<std::pair<const char*, TAction*>> buttons) {
  auto* bar = Place<TToolBar>(f, f, "ToolBar1", 0, 0, 800, 36);
  bar->Flat = true;
  bar->ShowCaptions = true;
  bar->TabStop = true;
  if (dmShared) bar->Images = dmShared->ilSharedToolbar;
  int left = 0;
  for (const auto& [name, action] : buttons) {
    auto* b = Place<TToolButton>(f, bar, name, left, 0, action ? buttonWidth : 8, 36);
    if (action)
      b->SetAction(action);
    else
      b->Style = tbsSeparator;
    left += b->Width;
  }
  return bar;
}

// The groups every certificate window shows alike, built into the frame F's members of the
// same names and bound to its handlers of the same names.

// GroupBox1: the site and the owner.
template <class F>
void BuildOwnerGroup(F* f) {
  f->GroupBox1 = Group(f, "GroupBox1", "A felülvizsgáló hely és a tulajdonos vagy üzembentartó adatai", 0, 40, 480, 90);
  f->lFHNeve = Labelled(f, f->GroupBox1, "A kijelöltt felülvizsgáló hely neve:", "lFHNeve", 16);
  f->lFHCime = Labelled(f, f->GroupBox1, "Címe:", "lFHCime", 32);
  f->lTULNeve = Labelled(f, f->GroupBox1, "Tulajdonos v. üzembentartó neve:", "lTULNeve", 48);
  f->lTULCime = Labelled(f, f->GroupBox1, "Címe:", "lTULCime", 64);
}

// GroupBox2: the vehicle, at top.
template <class F>
void BuildVehicleGroup(F* f, int top) {
  f->GroupBox2 = Group(f, "GroupBox2", "Gépkocsi azonosítása", 0, top, 904, 130);
  TGroupBox* g2 = f->GroupBox2;
  f->lRendszam = Labelled(f, g2, "Rendszám:", "lRendszam", 16);
  f->lGyartmany = Labelled(f, g2, "Gyártmány:", "lGyartmany", 32);
  f->lTipusKivitel = Labelled(f, g2, "Típus és kivitel:", "lTipusKivitel", 48);
  f->lAlvazszam = Labelled(f, g2, "Alvázszám:", "lAlvazszam", 64);
  Labelled(f, g2, "KM-számláló állás:", nullptr, 82);
  f->meKMOraallas = MaskEdit(f, g2, "meKMOraallas", "99999999;1;_", 80);
  f->lHajtoanyag = Labelled(f, g2, "Hajtóanyag:", "lHajtoanyag", 104);
  f->lGyartmanyKodszam = Labelled(f, g2, "Gyártmány kódszám:", "lGyartmanyKodszam", 120);
  f->lTipusKodszam = Labelled(f, g2, "Típus kódszám:", "lTipusKodszam", 136);
  f->lMotorTipusJel = Labelled(f, g2, "Motortípus azonosító jel (szám):", "lMotorTipusJel", 152);
  f->lMotorKivitelKeverek = Labelled(f, g2, "Motor kivitel és keverékképzés:", "lMotorKivitelKeverek", 168);
  f->lGyartasiEv = Labelled(f, g2, "Gyártási év:", "lGyartasiEv", 184);
  Labelled(f, g2, "Első forgalomba helyezés éve:", nullptr, 200);
  f->meForgHelyEv = MaskEdit(f, g2, "meForgHelyEv", "9999;1;_", 200);
  f->meForgHelyEv->ReadOnly = true;
  f->meForgHelyEv->TabStop = false;
  f->meForgHelyEv->Color = clBtnFace;
}

// GroupBox6: the worksheet number, the log and its sheets (both sorted) and the clerk with
// the button of clerkSearch.
template <class F>
void BuildSheetGroup(F* f, TAction* clerkSearch) {
  f->GroupBox6 = Group(f, "GroupBox6", "Munkalap és igazolólapszám", 484, 40, 420, 114);
  TGroupBox* g6 = f->GroupBox6;
  Labelled(f, g6, "Munkalapszám:", nullptr, 16);
  f->meMunkalapszam = MaskEdit(f, g6, "meMunkalapszam", "99999999;1;_", 14);
  Labelled(f, g6, "Vizsgálati napló:", nullptr, 40);
  f->cbNaplo = DropDown(f, g6, "cbNaplo", 210, 38);
  f->cbNaplo->SetSorted(true);
  Labelled(f, g6, "Igazolólap száma:", nullptr, 64);
  f->cbIgazololapSzam = DropDown(f, g6, "cbIgazololapSzam", 210, 62);
  f->cbIgazololapSzam->SetSorted(true);
  Labelled(f, g6, "Ügyintéző:", nullptr, 88);
  f->ebUgyintezo = StaffEdit(f, g6, "ebUgyintezo", 86);
  f->BitBtn1 = ActionButton(f, g6, "BitBtn1", clerkSearch, 412, 86, 21);
}

// GroupBox3 at top: vehicle kind, class, usage, the issue and the expiry date.
template <class F>
void BuildDataGroup(F* f, int top) {
  f->GroupBox3 = Group(f, "GroupBox3", "Műszaki, környezetvédelmi és üzemeltetési adatok", 0, top, 904, 90);
  TGroupBox* g3 = f->GroupBox3;
  f->lJarmufajta = Labelled(f, g3, "Járműfajta:", "lJarmufajta", 16);
  f->lKornyOsztaly = Labelled(f, g3, "Környezetvédelmi osztály:", "lKornyOsztaly", 32);
  f->lHasznalatModja = Labelled(f, g3, "Használat módja:", "lHasznalatModja", 48);
  f->laKelt = Labelled(f, g3, "Kiállítás:", "laKelt", 64);
  f->laErv = Labelled(f, g3, "Érvényes:", "laErv", 80);
  f->laKelt->SetCaption("__.__.__");
  f->laErv->SetCaption("__.__.__");
}

// Panel1 at top of parent with the technical-data grid, bound to the frame's edit-mask,
// edit, select and exit handlers.
template <class F>
TStringGrid* BuildTechGrid(F* f, TWinControl* parent, int top) {
  f->Panel1 = Place<TPanel>(f, parent, "Panel1", 8, top, 888, 180);
  TStringGrid* grid = Place<TStringGrid>(f, f->Panel1, "sgTechnikaiAdatok", 0, 0, 888, 180);
  f->sgTechnikaiAdatok = grid;
  grid->DefaultRowHeight = 16;
  grid->Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goEditing;
  grid->TabStop = true;
  grid->OnGetEditMask = [f](TObject* s, int c, int r, AnsiString& v) { f->sgTechnikaiAdatokGetEditMask(s, c, r, v); };
  grid->OnSetEditText = [f](TObject* s, int c, int r, const AnsiString& v) {
    f->sgTechnikaiAdatokSetEditText(s, c, r, v);
  };
  grid->OnSelectCell = [f](TObject* s, int c, int r, bool& can) { f->sgTechnikaiAdatokSelectCell(s, c, r, can); };
  grid->OnExit = [f](TObject* s) { f->sgTechnikaiAdatokExit(s); };
  return grid;
}

// From top of g: the rating, the certifier with the button of certifierSearch, the sticker
// colour and the save-and-print button bound to print.
template <class F>
void BuildRatingRows(F* f, TGroupBox* g, int top, TAction* certifierSearch, TAction* print) {
  Labelled(f, g, "A felülvizsgálat minősítése:", nullptr, top);
  f->cbFelulvizsgalatMinositese = DropDown(f, g, "cbFelulvizsgalatMinositese", 210, top - 2);
  Labelled(f, g, "A felülvizsgálatot végezte:", nullptr, top + 24);
  f->ebFelulvizsgalatVegzo = StaffEdit(f, g, "ebFelulvizsgalatVegzo", top + 22);
  f->BitBtn2 = ActionButton(f, g, "BitBtn2", certifierSearch, 412, top + 22, 21);
  Labelled(f, g, "A plakett színe:", nullptr, top + 48);
  f->cbPlakettSzin = DropDown(f, g, "cbPlakettSzin", 210, top + 46);
  f->bibMent = ActionButton(f, g, "bibMent", print, 700, top + 46, 150);
}

// GroupBox2 (the vehicle), GroupBox3 (its data and the dates), GroupBox4 (the subjective
// checks) and GroupBox5 (OBD, the technical-data grid, rating, certifier, colour and the
// save-and-print button bound to print).
template <class F>
void BuildJobGroups(F* f, TAction* certifierSearch, TAction* print) {
  BuildVehicleGroup(f, 134);
  BuildDataGroup(f, 268);

  f->GroupBox4 = Group(f, "GroupBox4", "Szubjektív vizsgálat", 0, 362, 904, 160);
  TListView* list = Place<TListView>(f, f->GroupBox4, "lvSzemrevetelezes", 8, 16, 888, 136);
  f->lvSzemrevetelezes = list;
  list->ViewStyle = vsReport;
  list->ReadOnly = true;
  list->GridLines = true;
  list->RowSelect = true;
  list->TabStop = true;
  if (dmShared) list->SmallImages = dmShared->ilLogicalButtons;
  TListColumn* check = list->Columns().Add();
  check->Caption = "Szemrevételezéses ellenőzés";
  check->AutoSize = true;
  check->MinWidth = 400;
  TListColumn* rating = list->Columns().Add();
  rating->Caption = "Értékelés";
  rating->Width = 120;
  list->OnDblClick = [f](TObject* s) { f->lvSzemrevetelezesDblClick(s); };
  list->OnKeyPress = [f](TObject* s, char& k) { f->lvSzemrevetelezesKeyPress(s, k); };

  f->GroupBox5 = Group(f, "GroupBox5", "A felülvizsgálati technológiai adatok", 0, 526, 904, 320);
  TGroupBox* g5 = f->GroupBox5;
  f->pOBD = Place<TPanel>(f, g5, "pOBD", 8, 16, 200, 24);
  f->cbOBD = Place<TCheckBox>(f, f->pOBD, "cbOBD", 4, 4, 120, 17);
  f->cbOBD->SetCaption("OBD / EOBD");
  f->cbOBD->TabStop = true;
  f->cbOBD->OnClick = [f](TObject* s) { f->cbOBDClick(s); };
  TStringGrid* grid = BuildTechGrid(f, g5, 44);
  grid->OnKeyPress = [f](TObject* s, char& k) { f->sgTechnikaiAdatokKeyPress(s, k); };
  BuildRatingRows(f, g5, 232, certifierSearch, print);
}

// Empties the labels of the site, owner, vehicle and its data.
inline void ClearJobLabels(TJobControls& f) {
  for (TLabel* l : {f.lFHNeve, f.lFHCime, f.lTULNeve, f.lTULCime, f.lRendszam, f.lGyartmany, f.lTipusKivitel,
                    f.lAlvazszam, f.lHajtoanyag, f.lGyartmanyKodszam, f.lTipusKodszam, f.lMotorTipusJel,
                    f.lMotorKivitelKeverek, f.lGyartasiEv, f.lJarmufajta, f.lKornyOsztaly, f.lHasznalatModja})
    l->SetCaption("");
}

// The technical-data grid emptied to one column, two rows, one fixed.
inline void EmptyJobGrid(TStringGrid* g) {
  g->SetColCount(1);
  g->SetRowCount(2);
  g->SetFixedRows(1);
  g->SetCells(0, 0, "");
  g->SetCells(0, 1, "");
}

// The labels, the edits and the grid emptied.
template <class F>
void ClearJobTexts(F& f) {
  ClearJobLabels(f);
  for (TCustomEdit* e : {static_cast<TCustomEdit*>(f.meMunkalapszam), static_cast<TCustomEdit*>(f.meKMOraallas),
                         static_cast<TCustomEdit*>(f.meForgHelyEv), static_cast<TCustomEdit*>(f.ebFelulvizsgalatVegzo),
                         static_cast<TCustomEdit*>(f.ebUgyintezo)})
    e->SetText("");
  EmptyJobGrid(f.sgTechnikaiAdatok);
}

// The same, the subjective checks emptied and OBD unticked and hidden.
template <class F>
void ClearJobFrame(F& f) {
  ClearJobTexts(f);
  f.lvSzemrevetelezes->Items().Clear();
  f.cbOBD->SetChecked(false);
  f.pOBD->SetVisible(false);
}

// The process component's selections into the frame's labels: site, owner, vehicle, its
// code names and clerk.
template <class F>
void ShowVehicleData(F& f, const TTanusitvanyBase& p) {
  const auto address = [](const Cimek& a) {
    return ec::HostText(a.CIM_IRSZAM) + " " + ec::HostText(a.CIM_TELEPULES) + ", " + ec::HostText(a.CIM_KOZTER) +
           " " + ec::HostText(a.CIM_HAZSZAM);
  };
  const Gepjarmu& v = p.Vehicle;
  f.lFHNeve->SetCaption(ec::HostText(p.Site.PAR_NEV));
  f.lFHCime->SetCaption(address(p.SiteAddress));
  f.lTULNeve->SetCaption(ec::HostText(p.Owner.UF_NEV));
  f.lTULCime->SetCaption(address(p.OwnerAddress));
  f.lRendszam->SetCaption(ec::HostText(v.GJ_RENDSZAM));
  f.lGyartmany->SetCaption(ec::HostText(v.GJ_GYARTMANY));
  f.lTipusKivitel->SetCaption(tanbase::TypeAndVariant(v));
  f.lAlvazszam->SetCaption(ec::HostText(v.GJ_ALVAZSZAM));
  f.lHajtoanyag->SetCaption(ec::HostText(p.Fuel.HA_NEV));
  f.lGyartmanyKodszam->SetCaption(ec::HostText(v.GJ_GYARTMANYKOD));
  f.lTipusKodszam->SetCaption(ec::HostText(v.GJ_TIPUSKOD));
  f.lMotorTipusJel->SetCaption(ec::HostText(v.GJ_MOTORKOD));
  f.lMotorKivitelKeverek->SetCaption(ec::HostText(p.Mixture.MKK_NEV));
  f.lGyartasiEv->SetCaption(std::to_string(v.GJ_GYARTASIEV));
  f.meForgHelyEv->SetText(std::to_string(v.GJ_FORGALOMBA));
  f.lJarmufajta->SetCaption(ec::HostText(p.VehicleKind.GJF_NEV));
  f.lKornyOsztaly->SetCaption(ec::HostText(p.EnvClass.KVO_NEV));
  f.lHasznalatModja->SetCaption(ec::HostText(p.Usage.SZH_NEV));
  f.ebUgyintezo->SetText(ec::HostText(p.Clerk.DOL_NEV));
}

// The same and the certifier.
template <class F>
void ShowJobData(F& f, const TTanusitvanyBase& p) {
  ShowVehicleData(f, p);
  f.ebFelulvizsgalatVegzo->SetText(ec::HostText(p.Certifier.DOL_NEV));
}

// The host's worksheet number and kilometre reading, read-only; the field after the
// worksheet number becomes the window's active control.
template <class F>
void ShowJobNumbers(F& f, int worksheetNo, int kmReading) {
  for (auto [edit, number] : {std::pair{f.meMunkalapszam, worksheetNo}, std::pair{f.meKMOraallas, kmReading}}) {
    edit->Color = clBtnFace;
    edit->SetText(std::to_string(number));
    edit->ReadOnly = true;
    edit->TabStop = false;
  }
  if (TCustomForm* form = TdmShared::GetParentForm(&f))
    if (TWinControl* next = TdmShared::NextTabControl(f.meMunkalapszam)) form->SetActiveControl(next);
}

// A subjective check's state advanced 0 -> 1 -> 2 -> 0 on the selected item (none: nothing).
inline void CycleCheck(TListView* list) {
  TListItem* item = list->Selected();
  if (!item) return;
  item->SetSubItemImages(0, (item->SubItemImages(0) + 1) % 3);
}

}  // namespace procframe
