/*
 * Builds the screen of both replacement windows and turns each control's event into a call on the
 * data module of the frame's side. A typical edit passes through a handler here to the module,
 * which updates its state and then has CheckInput decide whether saving and printing are enabled.
 * The technology grid does more work here: its masks, its reformatting and the fixed contents of
 * rows 5 and 6 depend on the OBD tick box. The module has to exist before its frame is
 * constructed, because the buttons take their actions from it only then.
 */
#include "replacement/fra_Potlas.h"

#include "process/ProcessFrame.h"
#include "process/ProcessUi.h"
#include "process/SheetOffer.h"
#include "replacement/dm_Potlas.h"

TfraIglapPotlas* fraIglapPotlas = nullptr;
TfraPlakettPotlas* fraPlakettPotlas = nullptr;

using namespace procframe;
using potlas::Side;

TfraPotlas::TfraPotlas(TComponent* AOwner, potlas::Side side) : TJobFrame(AOwner), Side(side) {
  const bool sheet = side == Side::Sheet;
  SetName(sheet ? "fraIglapPotlas" : "fraPlakettPotlas");
  Align = alClient;
  HelpKeyword = sheet ? "html\\Iglap_p.htm" : "html\\Plakett_p.htm";
  HelpContext = sheet ? 1200 : 1300;
  OnEnter = [this](TObject* s) { FrameEnter(s); };
  // A null module is tolerated: the buttons are then built without an action, and nothing here
  // binds them later.
  TdmPotlas* dm = sheet ? static_cast<TdmPotlas*>(dmIglapPotlas) : static_cast<TdmPotlas*>(dmPlakettPotlas);

  ToolBar1 = BuildToolBar(this, 123,
                          {{sheet ? "ToolButton6" : "ToolButton5", dm ? dm->aMegsem : nullptr},
                           {"ToolButton1", dm ? dm->aRendszamKereses : nullptr},
                           {"ToolButton2", dm ? dm->aAlvazszamKereses : nullptr},
                           {"ToolButton3", nullptr},
                           {"ToolButton4", dm ? dm->aMent : nullptr},
                           {sheet ? "ToolButton5" : "ToolButton7", dm ? dm->aNyomtat : nullptr}});
  BuildOwnerGroup(this);

  GroupBox6 = Group(this, "GroupBox6", "Munkalap és igazolólapszám", 484, 40, 420, 217);
  int top = 16;
  // Returns the top for the row's input and moves on by 24; the label sits 2 lower. The first call
  // labels at 18, returns 16 and leaves top at 40.
  const auto row = [&](const char* caption) {
    Labelled(this, GroupBox6, caption, nullptr, top + 2);
    const int at = top;
    top += 24;
    return at;
  };
  meMunkalapszam = MaskEdit(this, GroupBox6, "meMunkalapszam", "99999999;1;_", row("Munkalapszám:"));
  meRegIglSzam = MaskEdit(this, GroupBox6, "meRegIglSzam", "L-00-0000000;0;_",
                          row(sheet ? "Régi igazolólap:" : "Igazolólap száma:"));
  // Twelve is the full length of the mask with its dashes: 1 + 1 + 2 + 1 + 7.
  meRegIglSzam->MaxLength = 12;
  meRegIglSzam->SetCharCase(ecUpperCase);
  // row() has already advanced top when the button is placed, so top - 24 brings it back beside
  // the edit: as the fifth row the edit is at 112, top becomes 136 and the button lands at 112.
  const auto staff = [&] {
    ebUgyintezo = StaffEdit(this, GroupBox6, "ebUgyintezo", row("Ügyintéző:"));
    BitBtn1 = ActionButton(this, GroupBox6, "BitBtn1", dm ? dm->aUgyintKeres : nullptr, 412, top - 24, 21);
  };
  const auto reason = [&] {
    cbPotlasOka = DropDown(this, GroupBox6, "cbPotlasOka", 210, row("Pótlás oka:"));
    cbPotlasOka->SetSorted(true);
  };
  if (sheet) {
    cbNaplo = DropDown(this, GroupBox6, "cbNaplo", 210, row("Vizsgálati napló:"));
    cbNaplo->SetSorted(true);
    cbIgazololapSzam = DropDown(this, GroupBox6, "cbIgazololapSzam", 210, row("Igazolólap száma:"));
    cbIgazololapSzam->SetSorted(true);
    staff();
    reason();
  } else {
    ebPotlasiNaploszam = Place<TEdit>(this, GroupBox6, "ebPotlasiNaploszam", 210, row("Pótlási naplószám:"), 200, 21);
    ebPotlasiNaploszam->ReadOnly = true;
    ebPotlasiNaploszam->TabStop = false;
    ebPotlasiNaploszam->Color = clBtnFace;
    reason();
    staff();
  }
  cbPlakettSzin = DropDown(this, GroupBox6, "cbPlakettSzin", 210, row("A plakett színe:"));
  // In a sorted list an item's index need not follow the order of loading, so on the sheet side
  // match a colour by its text. That side also keeps the combo disabled; only the sticker window
  // lets the user choose.
  cbPlakettSzin->SetSorted(sheet);
  cbPlakettSzin->SetEnabled(!sheet);
  dtErvenyesseg = Place<TDateEdit>(this, GroupBox6, "dtErvenyesseg", 210, row("Érvényesség:"), 100, 21);
  dtErvenyesseg->Color = kInputColour;
  dtErvenyesseg->ClickKey = 32;
  dtErvenyesseg->DialogTitle = "Dátum kiválasztása";
  dtErvenyesseg->TabStop = true;

  // The sticker window has seven rows above instead of eight, so this group and the two below it
  // start 24 higher.
  BuildVehicleGroup(this, sheet ? 260 : 236);
  GroupBox3 = Group(this, "GroupBox3", "Műszaki, környezetvédelmi és üzemeltetési adatok", 0, sheet ? 394 : 370, 904, 97);
  lJarmufajta = Labelled(this, GroupBox3, "Járműfajta:", "lJarmufajta", 16);
  lKornyOsztaly = Labelled(this, GroupBox3, "Környezetvédelmi osztály:", "lKornyOsztaly", 32);
  lHasznalatModja = Labelled(this, GroupBox3, "Használat módja:", "lHasznalatModja", 48);
  laKelt = Labelled(this, GroupBox3, "Kiállítás:", "laKelt", 64);
  laKelt->SetCaption("__.__.__");
  // Bound to the print action, the same one as the toolbar's, whatever the button is called.
  bibMent = ActionButton(this, GroupBox3, sheet ? "bibMent" : "BitBtn2", dm ? dm->aNyomtat : nullptr, 700, 64, 150);

  GroupBox5 = Group(this, "GroupBox5", "A felülvizsgálati technológiai adatok", 0, sheet ? 494 : 470, 904, 271);
  pOBD = Place<TPanel>(this, GroupBox5, "pOBD", 8, 16, 200, 33);
  cbOBD = Place<TCheckBox>(this, pOBD, "cbOBD", 4, 8, 120, 17);
  cbOBD->SetCaption("OBD / EOBD");
  cbOBD->TabStop = true;
  cbOBD->OnClick = [this](TObject* s) { cbOBDClick(s); };
  sgTechnikaiAdatok = Place<TStringGrid>(this, GroupBox5, "sgTechnikaiAdatok", 8, 50, 888, 210);
  TStringGrid* grid = sgTechnikaiAdatok;
  grid->DefaultRowHeight = 16;
  grid->Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goEditing;
  grid->TabStop = true;
  grid->OnGetEditMask = [this](TObject* s, int c, int r, AnsiString& v) { sgTechnikaiAdatokGetEditMask(s, c, r, v); };
  grid->OnSetEditText = [this](TObject* s, int, int, const AnsiString&) { InputChange(s); };
  grid->OnSelectCell = [this](TObject* s, int c, int r, bool& can) { sgTechnikaiAdatokSelectCell(s, c, r, can); };
  grid->OnExit = [this](TObject* s) { sgTechnikaiAdatokExit(s); };
  grid->OnKeyPress = [this](TObject* s, char& k) { sgTechnikaiAdatokKeyPress(s, k); };

  // The list copies the pointers, so all four edits must be built before this loop. The casts give
  // the list a single element type.
  for (TCustomEdit* e : {static_cast<TCustomEdit*>(meMunkalapszam), static_cast<TCustomEdit*>(meKMOraallas),
                         static_cast<TCustomEdit*>(ebUgyintezo), static_cast<TCustomEdit*>(dtErvenyesseg)})
    e->OnChange = [this](TObject* s) { InputChange(s); };
  meRegIglSzam->OnChange = [this](TObject* s) { meRegIglSzamChange(s); };
  cbPotlasOka->OnChange = [this](TObject* s) { InputChange(s); };
  cbPlakettSzin->OnChange = [this](TObject* s) { cbPlakettSzinChange(s); };
  // Both combos stay null in the sticker window.
  if (cbNaplo) cbNaplo->OnChange = [this](TObject* s) { cbNaploChange(s); };
  if (cbIgazololapSzam) cbIgazololapSzam->OnChange = [this](TObject* s) { cbIgazololapSzamChange(s); };
}

TdmPotlas* TfraPotlas::Module() const {
  // The left Side is the member; before :: only a type or namespace is looked up, so the right one
  // is the enum. The global is read at each call, so handlers see null once the module is gone.
  return Side == Side::Sheet ? static_cast<TdmPotlas*>(dmIglapPotlas) : static_cast<TdmPotlas*>(dmPlakettPotlas);
}

void TfraPotlas::InputChange(TObject*) {
  if (TdmPotlas* dm = Module()) dm->CheckInput(true);
}

void TfraPotlas::meRegIglSzamChange(TObject*) {
  if (TdmPotlas* dm = Module()) dm->OldSheetNumberChanged();
}

void TfraPotlas::cbNaploChange(TObject* Sender) {
  TdmPotlas* dm = Module();
  if (!dm) return;
  dm->SelectLog(cbNaplo->Text());
  // Setting the index from code raises no change event, so the sheet handler is called directly to
  // reserve the first sheet. With an empty list nothing is offered, and the check below still
  // runs.
  if (cbIgazololapSzam->Items().Count() > 0) {
    cbIgazololapSzam->SetItemIndex(0);
    cbIgazololapSzamChange(Sender);
  }
  dm->CheckInput(true);
}

void TfraPotlas::cbIgazololapSzamChange(TObject*) {
  TdmPotlas* dm = Module();
  if (!dm) return;
  dm->OfferSheet(false);
  dm->CheckInput(true);
}

void TfraPotlas::cbPlakettSzinChange(TObject*) {
  TdmPotlas* dm = Module();
  if (!dm) return;
  dm->CheckInput(true);
  if (Side == Side::Sticker) dm->CheckStickerStock();
}

void TfraPotlas::sgTechnikaiAdatokGetEditMask(TObject*, int ACol, int ARow, AnsiString& Value) {
  TdmPotlas* dm = Module();
  // Row 0 is the heading and row 1 belongs to MeasurementTypes[0]. Testing ARow < 1 first keeps a
  // negative row out of the unsigned cast.
  if (!dm || ARow < 1 || static_cast<size_t>(ARow) > dm->MeasurementTypes.size()) {
    Value.clear();
    return;
  }
  TTanusitvanyBase& c = *dm->CertBase;
  const AnsiString id = ec::HostText(dm->MeasurementTypes[static_cast<size_t>(ARow - 1)].MTIP_ID);
  Value = potlas::EditMask(Side, ACol, ARow, ec::HostText(c.Vehicle.HA_ID), cbOBD->Checked(),
                           ec::HostText(c.Vehicle.KVO_ID), [&](int kind) { return c.GetEditMask(id, kind); });
}

void TfraPotlas::ReformatCurrentCell() {
  TdmPotlas* dm = Module();
  TStringGrid* g = sgTechnikaiAdatok;
  const int r = g->Row();
  // With OBD ticked, rows 5 and 6 hold "---", "OBD" or "EOBD", which must not be reformatted as
  // measurements.
  if (!dm || (cbOBD->Checked() && (r == 5 || r == 6)) || g->RowCount() <= 2) return;
  if (r < 1 || static_cast<size_t>(r) > dm->MeasurementTypes.size()) return;
  const AnsiString id = ec::HostText(dm->MeasurementTypes[static_cast<size_t>(r - 1)].MTIP_ID);
  g->SetCells(g->Col(), r, dm->CertBase->GetCellEditText(g, g, id));
}

// With OBD ticked, rows 5 and 6 take fixed texts instead of typed values. In row 5, column 2, e or
// E writes "EOBD" and any other key "OBD". Setting Key to 0 swallows the character, which would
// otherwise reach the cell's editor after the text was set.
void TfraPotlas::sgTechnikaiAdatokKeyPress(TObject*, char& Key) {
  if (!cbOBD->Checked()) return;
  TStringGrid* g = sgTechnikaiAdatok;
  const int r = g->Row(), c = g->Col();
  if (r == 5) {
    g->SetCells(1, 5, "---");
    if (g->ColCount() > 3) g->SetCells(3, 5, "---");
    if (c == 2) {
      g->SetCells(2, 5, Key == 'e' || Key == 'E' ? "EOBD" : "OBD");
      Key = 0;
    }
  } else if (r == 6) {
    // Column 0 is left alone. A grid of three columns has no gas column, so the loop stops after
    // column 2.
    for (int col = 1; col <= 3 && col < g->ColCount(); ++col) g->SetCells(col, 6, "---");
    Key = 0;
  }
}

void TfraPotlas::cbOBDClick(TObject*) {
  TStringGrid* g = sgTechnikaiAdatok;
  // Runs on ticking and unticking alike, so neither typed values nor the OBD texts survive a
  // change of mode. The bounds cover a grid that is still smaller than seven rows.
  for (int r : {5, 6})
    for (int c = 1; c <= 3 && c < g->ColCount() && r < g->RowCount(); ++c) g->SetCells(c, r, "");
}

TfraIglapPotlas::TfraIglapPotlas(TComponent* AOwner) : TfraPotlas(AOwner, Side::Sheet) {}

TfraIglapPotlas::~TfraIglapPotlas() {
  // Deleted here, while the base part with its controls still exists and the frame's global is
  // still set, since the module reaches its frame through that global. Clearing the pointer makes
  // Module() return null for events raised during the rest of the teardown.
  delete dmIglapPotlas;
  dmIglapPotlas = nullptr;
  if (fraIglapPotlas == this) fraIglapPotlas = nullptr;
}

TfraPlakettPotlas::TfraPlakettPotlas(TComponent* AOwner) : TfraPotlas(AOwner, Side::Sticker) {}

TfraPlakettPotlas::~TfraPlakettPotlas() {
  delete dmPlakettPotlas;
  dmPlakettPotlas = nullptr;
  // Cleared only if it still names this frame, so another frame's pointer is kept.
  if (fraPlakettPotlas == this) fraPlakettPotlas = nullptr;
}
