/*
 * Drives the replacement window for both sides, sheet and sticker; the Side given to the
 * constructor selects the frame, the rules and the branches. Init or a vehicle search loads a
 * vehicle into CertBase, then the mask, colour, logs and grid are derived from it, and CheckInput
 * turns the window's contents into enabled buttons. RunSave calls Save, which reads the window,
 * runs potlas::SaveReplacement and, through a hook inside that transaction, StoreMeasurementMap.
 * The loaded lists (Colours, Reasons, Logs, LogSheets, MeasurementTypes) are shared state: the
 * combos and grid rows are built from them, and the save looks the chosen texts up in them again.
 */
#include "replacement/dm_Potlas.h"

#include <cmath>

#include "core/SharedDataModule.h"
#include "base/ClassicText.h"
#include "foundation/QorExcept.h"
#include "invoices/dm_EcBizPrint.h"
#include "issuing/dm_StatEc.h"
#include "platform/vcl/Dialogs.h"
#include "process/ProcessFrame.h"
#include "process/ProcessUi.h"
#include "process/SheetOffer.h"
#include "replacement/fra_Potlas.h"
#include "stock/RaktarDataModule.h"

TdmIglapPotlas* dmIglapPotlas = nullptr;
TdmPlakettPotlas* dmPlakettPotlas = nullptr;

using namespace ecknaplo;
using namespace tanbase;
using potlas::Side;

namespace {

constexpr const char* kCaption = "Tanúsítvány kiadás";

// The server connection of a handler as the data map opens it: archiving joins its transaction.
int Connection(const DbHandler& db) { return static_cast<int>(reinterpret_cast<intptr_t>(db.GetHandle())); }

// The edit text without the mask's literal characters: the positions the user fills.
AnsiString WithoutLiterals(const QorCustomMaskEdit* edit) {
  // Walks mask and text together; pos counts displayed characters, so case marks and backslashes
  // do not advance it. With mask "B-00-0000000;0;_" the text "B-12-3456___" gives "123456", and an
  // untouched field gives "". Under "C-00-0000000;0;_" the first letter is typed by the user and
  // is kept: "B-12-3456789" gives "B123456789".
  const AnsiString mask = edit->EditMask();
  const AnsiString text = edit->EditText();
  AnsiString out;
  size_t pos = 0;
  bool escaped = false;
  for (size_t i = 0; i < mask.size() && mask[i] != ';'; ++i) {
    const char m = mask[i];
    if (!escaped && (m == '<' || m == '>')) continue;
    if (!escaped && m == '\\') {
      escaped = true;
      continue;
    }
    // An escaped character is literal even if it is one of the mask letters.
    const bool literal = escaped || AnsiString("LlAaCc09#").find(m) == AnsiString::npos;
    escaped = false;
    if (pos < text.size() && !literal) out += text[pos] == '_' ? ' ' : text[pos];
    ++pos;
  }
  return TrimRight(out);
}

}  // namespace

// Builds the actions under names that depend on the side, and creates the certificate component
// the other methods work on. Save and cancel start hidden; Init shows cancel when it is not the
// first load.
TdmPotlas::TdmPotlas(TComponent* AOwner, potlas::Side side) : TDataModule(AOwner), Side(side) {
  const bool sheet = side == Side::Sheet;
  SetName(sheet ? "dmIglapPotlas" : "dmPlakettPotlas");
  ActionList = NewJobActionList(this, sheet ? "IgLapPotlasActionList" : "PlakettPotlasActionList");
  using D = TdmPotlas;
  const JobActionMaker<D> action(this, ActionList);
  aRendszamKereses = action("aRendszamKereses", "Rendszám keresése", "Rendszám keresése", 14,
                            &D::aRendszamKeresesExecute);
  aAlvazszamKereses = action("aAlvazszamKereses", "Alvázszám keresése", "Alvázszám keresése", 12,
                             &D::aAlvazszamKeresesExecute);
  aUgyintKeres = action("aUgyintKeres", "...", "Ügyintéző keresése", -1, &D::aUgyintKeresExecute);
  aMent = action("aMent", "Mentés", "Mentés", 4, &D::aMentExecute);
  aMent->SetVisible(false);
  aNyomtat = action("aNyomtat", "Mentés-Nyomtatás", "Nyomtatás", 10, &D::aNyomtatExecute);
  aMegsem = action("aMegsem", "Mégsem", "Kilépés mentés nélkül", 0, &D::aMegsemExecute);
  aMegsem->SetVisible(false);
  CertBase = new TTanusitvanyBase(this);
  // Archiving without write mode: the save wrote the rows and the stock itself.
  Archive = [](QorMuszMap& map, std::map<std::string, std::string>& params, std::string* errText) {
    int32_t headerId = 0;
    return map.MoveToBlob(params, &headerId, errText, false);
  };
}

TdmPotlas::~TdmPotlas() = default;

TdmIglapPotlas::TdmIglapPotlas(TComponent* AOwner) : TdmPotlas(AOwner, Side::Sheet) {}
TdmIglapPotlas::~TdmIglapPotlas() {
  // Clears the global only if it points to this object, so destroying another instance leaves the
  // current one reachable.
  if (dmIglapPotlas == this) dmIglapPotlas = nullptr;
}
TdmPlakettPotlas::TdmPlakettPotlas(TComponent* AOwner) : TdmPotlas(AOwner, Side::Sticker) {}
TdmPlakettPotlas::~TdmPlakettPotlas() {
  if (dmPlakettPotlas == this) dmPlakettPotlas = nullptr;
}

// Looks the frame up on each call instead of keeping it, so a missing frame ends in an exception
// naming the calling function rather than a null access.
TfraPotlas& TdmPotlas::Frame(const char* function) const {
  TfraPotlas* f = Side == Side::Sheet ? static_cast<TfraPotlas*>(fraIglapPotlas)
                                      : static_cast<TfraPotlas*>(fraPlakettPotlas);
  if (!f) throw QorExceptBaseArg(8, QOR_POS(function), StrVector(Side == Side::Sheet ? "fraIglapPotlas" : "fraPlakettPotlas"));
  return *f;
}

void TdmPotlas::Message(const char* heading, const AnsiString& text) { InfoMessage(kCaption, heading, text); }

// --- set-up ---

int TdmPotlas::Init(bool firstLoad, const char* vehicleId, int worksheetNo, int kmReading) {
  const char* const fn = "TdmPotlas::Init";
  const potlas::SideRules& rules = potlas::Rules(Side);
  const bool sheet = Side == Side::Sheet;
  TdmShared& shared = Shared(fn);
  TfraPotlas& f = Frame(fn);
  aAlvazszamKereses->SetEnabled(shared.HasRight(rules.chassisRight));
  aRendszamKereses->SetEnabled(shared.HasRight(rules.plateRight));
  shared.EnableByRight(aNyomtat, rules.chassisRight);
  // The dates start from the server's clock, not the workstation's.
  const TDateTime now = shared.GetServerTime();
  f.laKelt->SetCaption(DateText(now));
  f.dtErvenyesseg->SetDate(now);
  procframe::ClearJobLabels(f);
  for (TCustomEdit* e : {static_cast<TCustomEdit*>(f.meMunkalapszam), static_cast<TCustomEdit*>(f.meRegIglSzam),
                         static_cast<TCustomEdit*>(f.ebUgyintezo), static_cast<TCustomEdit*>(f.meKMOraallas),
                         static_cast<TCustomEdit*>(f.meForgHelyEv)})
    e->SetText("");
  // Makes both fields editable again, whatever state an earlier use of the window left them in.
  for (QorCustomMaskEdit* e : {f.meMunkalapszam, f.meKMOraallas}) {
    e->ReadOnly = false;
    e->TabStop = true;
    e->Color = procframe::kInputColour;
  }
  if (sheet) {
    f.cbNaplo->Items().Clear();
    f.cbIgazololapSzam->Items().Clear();
  }
  procframe::EmptyJobGrid(f.sgTechnikaiAdatok);

  f.cbPlakettSzin->Items().Clear();
  if (const int st = LoadRows(Colours, REC_Plakett_szin, fn)) return st;
  FillCombo(f.cbPlakettSzin, Colours, &Plakett_szin::PLASZ_NEV);
  f.cbPlakettSzin->SetItemIndex(0);
  f.cbPotlasOka->Items().Clear();
  if (const int st = LoadRows(Reasons, REC_Pla_potlas_ok, fn)) return st;
  // The first reason is removed from Reasons itself, not just from the combo, so the save's lookup
  // by name sees the same list the user was offered.
  if (!rules.offersFirstReason) {
    std::vector<Pla_potlas_ok> kept;
    for (const Pla_potlas_ok& r : Reasons)
      if (HostText(r.PPO_ID) != Key(1)) kept.push_back(r);
    Reasons = kept;
  }
  FillCombo(f.cbPotlasOka, Reasons, &Pla_potlas_ok::PPO_NEV);
  f.cbPotlasOka->SetItemIndex(0);

  // Runs after the combos are filled: on the sticker side it takes back the reason preselected
  // above, so the user has to choose one. It also forgets the vehicle, so SetVehicle must come
  // later.
  ClearInput();
  CertBase->LoadStation();
  f.cbOBD->SetChecked(false);
  f.pOBD->SetVisible(false);
  CertBase->RecheckStaff();

  // Opened for a given job: the vehicle comes from the caller, so the two searches are hidden and
  // cancel is offered.
  if (!firstLoad) {
    aMegsem->SetVisible(true);
    aAlvazszamKereses->SetVisible(false);
    aRendszamKereses->SetVisible(false);
    if (vehicleId) {
      if (const int st = CertBase->SetVehicle(vehicleId)) return st;
      // The mask is set before ShowCertificateData, which may replace it with the one that leaves
      // the first letter free.
      SetOldSheetMask();
      if (sheet) LoadLogs();
      ShowCertificateData();
      CheckInput(true);
      shared.Editing = true;
      procframe::ShowJobNumbers(f, worksheetNo, kmReading);
    }
  }
  // Checks again, because the worksheet number and km reading were put in after the check above.
  CheckInput(true);
  ShowCertificateData();
  if (!sheet && !firstLoad) {
    // A failed open leaves whatever log the component holds.
    CertBase->OpenReplacementLog(CertBase->Log);
    f.ebPotlasiNaploszam->SetText(HostText(CertBase->Log.NAP_SZAM));
  }
  return 0;
}

// Empties what belongs to the previous vehicle. The sheet side drops its logs, sheets and grid;
// the sticker side its old sheet number, reason and km reading. A sheet still reserved is not
// released here.
void TdmPotlas::ClearInput() {
  ForgetVehicle(*CertBase);
  TfraPotlas& f = Frame("TdmPotlas::ClearInput");
  f.ebUgyintezo->SetText("");
  if (Side == Side::Sheet) {
    f.cbNaplo->Items().Clear();
    f.cbIgazololapSzam->Items().Clear();
    TStringGrid* g = f.sgTechnikaiAdatok;
    g->SetCells(0, 0, "");
    g->SetColCount(0);
    g->SetRowCount(0);
  } else {
    f.meRegIglSzam->SetText("");
    f.cbPotlasOka->SetItemIndex(-1);
    f.meKMOraallas->SetText("");
  }
}

void TdmPotlas::ShowCertificateData() {
  TfraPotlas& f = Frame("TdmPotlas::ShowCertificateData");
  CertBase->LoadStation();
  procframe::ShowVehicleData(f, *CertBase);
  const AnsiString fuel = HostText(CertBase->Vehicle.HA_ID), envClass = HostText(CertBase->Vehicle.KVO_ID);
  // Fuel 5 with class 8 or 9, and fuel 8 with class 9, leave the colour to the user, and the old
  // sheet's first letter too. For other vehicles the colour follows from CertBase->Validity and
  // the combo is locked.
  const bool free = (fuel == Key(5) && IsKey(envClass, {8, 9})) || (fuel == Key(8) && envClass == Key(9));
  f.cbPlakettSzin->SetEnabled(free);
  if (free) {
    f.meRegIglSzam->SetEditMask("C-00-0000000;0;_");
  } else {
    SelectValidityColour();
  }
}

// Selects by position, so the combo must keep the order of Colours. Without a match the position
// is -1.
void TdmPotlas::SelectValidityColour() {
  TfraPotlas& f = Frame("TdmPotlas::SelectValidityColour");
  int pos = -1;
  for (size_t i = 0; i < Colours.size() && pos < 0; ++i)
    if (AnsiCompareStr(HostText(Colours[i].PLASZ_ID), CertBase->Validity.colourId) == 0) pos = static_cast<int>(i);
  SelectPosition(f.cbPlakettSzin, pos);
}

// Fixes the first letter of the old sheet number where the vehicle determines it. The sheet side
// goes by FuelSheetType. The sticker side asks for the possible types: two or more give the C
// mask, where the user types the letter, and a single one gives B or D. If the query fails or
// finds none, the present mask stays.
void TdmPotlas::SetOldSheetMask() {
  QorCustomMaskEdit* e = Frame("TdmPotlas::SetOldSheetMask").meRegIglSzam;
  if (Side == Side::Sheet) {
    e->SetText("");
    e->SetEditMask(CertBase->FuelSheetType == Key(1) ? "B-00-0000000;0;_" : "D-00-0000000;0;_");
    return;
  }
  std::vector<AnsiString> types;
  if (CertBase->GetSheetTypesForFuel(&types, CertBase->Vehicle) != 0 || types.empty()) return;
  e->SetEditMask(types.size() >= 2 ? "C-00-0000000;0;_" : types[0] == Key(1) ? "B-00-0000000;0;_" : "D-00-0000000;0;_");
}

// --- input check and grid ---

bool TdmPotlas::CheckInput(bool apply) {
  // Collects the window's state for potlas::CheckInput and acts on its verdict. With apply false
  // the buttons stay as they are, but the message boxes and the date reset still happen. The
  // result is true if either saving or printing is allowed.
  TfraPotlas& f = Frame("TdmPotlas::CheckInput");
  potlas::InputState in;
  in.gridEmpty = IsGridEmpty();
  in.gridComplete = IsGridComplete();
  const AnsiString old = WithoutLiterals(f.meRegIglSzam);
  if (Side == Side::Sheet)
    in.required = {f.ebUgyintezo->Text(), f.cbPotlasOka->Text(), f.cbNaplo->Text(), f.cbIgazololapSzam->Text(), old,
                   f.cbPlakettSzin->Text(), f.meMunkalapszam->Text(), f.meKMOraallas->Text()};
  else
    in.required = {f.ebUgyintezo->Text(), f.cbPotlasOka->Text(), f.ebPotlasiNaploszam->Text(), old,
                   f.meKMOraallas->Text(), f.cbPlakettSzin->Text(), f.meMunkalapszam->Text(),
                   HostText(CertBase->Vehicle.GJ_ID)};
  in.oldSheetEditText = f.meRegIglSzam->EditText();
  in.validity = f.dtErvenyesseg->Date();
  in.now = Now();
  const potlas::InputVerdict v = potlas::CheckInput(in);
  // Only a visible frame reports the letter, so the checks run while the window is being set up do
  // not raise a box.
  if (v.badFirstLetter && f.Visible()) {
    Shared("TdmPotlas::CheckInput").MsgBox("Hiba!", potlas::kBadFirstLetter, MB_OK);
    if (f.meRegIglSzam->CanFocus()) f.meRegIglSzam->SetFocus();
  }
  if (v.validityTooLate) {
    AnsiString text = potlas::kValidityTooLate;
    text.replace(text.find("%s"), 2, v.limitText);
    // The caption is the sheet window's on both sides.
    InfoWindow("Igazolólap pótlás", "Hiba", text, true, false, false, 600, 300);
    f.dtErvenyesseg->SetDate(Now());
  }
  if (apply) {
    aMent->SetEnabled(v.save);
    Shared("TdmPotlas::CheckInput").EnableByRight(aNyomtat, potlas::Rules(Side).chassisRight, v.print);
  }
  return v.save || v.print;
}

// Skips row 0 and column 0, which hold the headings; a grid without data cells counts as empty. A
// cell holding just a space is empty only on the side whose rules trim.
bool TdmPotlas::IsGridEmpty() {
  const TStringGrid* g = Frame("TdmPotlas::IsGridEmpty").sgTechnikaiAdatok;
  const bool trims = potlas::Rules(Side).trimsEmptyCells;
  for (int r = 1; r < g->RowCount(); ++r)
    for (int c = 1; c < g->ColCount(); ++c)
      if (!(trims ? Trim(g->Cells(c, r)) : g->Cells(c, r)).empty()) return false;
  return true;
}

// Decides whether the measurements suffice, with different rules for diesel. A blank cell counts
// as missing only if its column is required and its row's type is numeric; the measured value in
// column 2 is not required for fuels 4 and 5. Row numbers are positions in MeasurementTypes plus
// one, so the rules for rows 8 and 9 depend on the order BuildTechnicalGrid gives that list.
bool TdmPotlas::IsGridComplete() {
  TfraPotlas& f = Frame("TdmPotlas::IsGridComplete");
  const TStringGrid* g = f.sgTechnikaiAdatok;
  // A D at the start of the reserved new sheet, or of the old sheet number on the sticker side,
  // selects the diesel rules.
  const AnsiString reference = Side == Side::Sheet ? ReservedSheet : f.meRegIglSzam->EditText();
  const bool diesel = !reference.empty() && classic::ToUpper(reference[0]) == 'D';
  const bool gasOnly = IsKey(HostText(CertBase->Vehicle.HA_ID), {4, 5});
  const auto missing = [&](int c, int r) {
    const bool required = c == 1 || c == 3 || (c == 2 && !gasOnly);
    if (!required || !Trim(g->Cells(c, r)).empty()) return false;
    const AnsiString id = r >= 1 && static_cast<size_t>(r) <= MeasurementTypes.size()
                              ? HostText(MeasurementTypes[static_cast<size_t>(r - 1)].MTIP_ID)
                              : AnsiString();
    return CertBase->IsNumericParam(id);
  };
  const auto rowMissing = [&](int r) {
    for (int c = 1; c < g->ColCount(); ++c)
      if (missing(c, r)) return true;
    return false;
  };
  // Diesel needs the other rows complete and at least one of rows 8 and 9 with both limit and
  // measured value. Row 8 filled and row 9 blank passes; a limit alone in each of them does not.
  if (diesel) {
    for (int r = 1; r < g->RowCount(); ++r)
      if (r != 8 && r != 9 && rowMissing(r)) return false;
    const auto both = [&](int r) {
      return r < g->RowCount() && !Trim(g->Cells(1, r)).empty() && !Trim(g->Cells(2, r)).empty();
    };
    return both(8) || both(9);
  }
  // A gap in rows 1 to 8 fails at once. With 12 rows, a complete row 9 ends the check before rows
  // 10 to 12 are looked at, while a gap in row 9 is tolerated but makes those rows count.
  for (int r = 1; r < g->RowCount(); ++r) {
    const bool gap = rowMissing(r);
    if (r == 9) {
      if (!gap) return true;  // a complete row 9 makes the rest optional
      continue;
    }
    if (gap) return false;
  }
  return true;
}

// Rebuilds the grid for one sheet kind, with a row for each measurement type of that kind.
// MeasurementTypes[k] belongs to grid row k + 1; IsGridComplete, CheckLimits and the save rely on
// that pairing, so list and rows must change together.
int TdmPotlas::BuildTechnicalGrid(AnsiString sheetKind) {
  const char* const fn = "TdmPotlas::BuildTechnicalGrid";
  TStringGrid* g = Frame(fn).sgTechnikaiAdatok;
  MeasurementTypes.clear();
  g->SetColCount(4);
  // The grid may have been shrunk to nothing before; a fixed row needs at least one more row
  // beside it.
  g->SetRowCount(2);
  g->SetFixedRows(1);
  g->SetColWidths(0, 250);
  for (int c = 1; c < 4; ++c) g->SetColWidths(c, 80);
  g->SetCells(0, 0, "Technológiai adatok, környezetvédelmi jellemzők");
  g->SetCells(1, 0, "Gyári határérték");
  g->SetCells(2, 0, "Mért érték");
  g->SetCells(0, 1, "");
  if (potlas::HasGasColumn(HostText(CertBase->Vehicle.HA_ID)))
    g->SetCells(3, 0, "Mért érték (gáz)");
  else
    g->SetColCount(3);
  g->SetFixedCols(1);
  std::vector<Meres_tipus> all;
  const int st = SharedDb(fn).GetAllRec(kDbNumber, all, REC_Meres_tipus);
  // 10002 is let through like success, and the grid is then built from whatever rows were read.
  if (st != 0 && st != 10002) return st;
  // The map sorts the types by id as text and keeps the last of any that share an id, which fixes
  // the row order regardless of how the server returns them.
  std::map<AnsiString, Meres_tipus> byId;
  for (const Meres_tipus& t : all) byId[HostText(t.MTIP_ID)] = t;
  for (const auto& [id, t] : byId)
    if (HostText(t.IGT_ID) == sheetKind) MeasurementTypes.push_back(t);
  g->SetRowCount(static_cast<int>(MeasurementTypes.size()) + 1);
  for (size_t k = 0; k < MeasurementTypes.size(); ++k) {
    const int r = static_cast<int>(k) + 1;
    g->SetCells(0, r, HostText(MeasurementTypes[k].MTIP_NEV));
    // Blanks the value cells, so a rebuilt grid does not show the previous sheet's measurements.
    for (int c = 1; c < g->ColCount(); ++c) g->SetCells(c, r, "");
  }
  return 0;
}

// Hands the grid, its types in row order and the vehicle's data to potlas::CheckLimits. A failure
// without a message stops the save without a box of its own.
bool TdmPotlas::CheckLimits() {
  TfraPotlas& f = Frame("TdmPotlas::CheckLimits");
  potlas::LimitContext ctx;
  ctx.classificationId = HostText(CertBase->Vehicle.BES_ID);
  ctx.fuelId = HostText(CertBase->Vehicle.HA_ID);
  ctx.firstRegistrationYear = CertBase->Vehicle.GJ_FORGALOMBA;
  ctx.obd = f.cbOBD->Checked();
  std::vector<potlas::GridType> types;
  for (const Meres_tipus& t : MeasurementTypes) types.push_back({HostText(t.MTIP_ID), HostText(t.MTIP_NEV)});
  const potlas::LimitVerdict v =
      potlas::CheckLimits(Side, *f.sgTechnikaiAdatok, types, ctx, CertBase->Checker,
                          [this](const AnsiString& id) -> const TMeresItem& { return CertBase->GetMeresItem(id); });
  if (!v.pass && !v.message.empty()) Message("Hiba", v.message);
  return v.pass;
}

// Does its work only once no placeholder is left in the number; until then only the buttons are
// refreshed. A full number has 12 characters: "B-12-3456789" gives kind 1 and the grid for it, and
// a leading D gives kind 2. For another length the kind stays empty and the grid is left cleared.
void TdmPotlas::OldSheetNumberChanged() {
  TfraPotlas& f = Frame("TdmPotlas::OldSheetNumberChanged");
  const AnsiString t = Trim(f.meRegIglSzam->EditText());
  if (t.find('_') == AnsiString::npos) {
    TStringGrid* g = f.sgTechnikaiAdatok;
    g->SetCells(0, 0, "");
    g->SetColCount(0);
    g->SetRowCount(0);
    AnsiString kind;
    if (t.size() == 12) {
      if (t[0] == 'B' || t[0] == 'D') {
        kind = Key(t[0] == 'B' ? 1 : 2);
      } else {
        Shared("TdmPotlas::OldSheetNumberChanged")
            .MsgBox("Hiba!", "Az igazolólap számnak 'B' vagy 'D' betűvel kell kezdődnie!", MB_ICONERROR);
        f.cbPlakettSzin->SetItemIndex(-1);
        // Leaves before the validity lookup and the button check, with the colour deselected.
        return;
      }
      BuildTechnicalGrid(kind);
    }
    const Gepjarmu& v = CertBase->Vehicle;
    AnsiString usage = HostText(v.SZH_ID);
    // Usages above 2 are looked up as 2: an id of 5 becomes Key(2), while 1 and 2 go in unchanged.
    if (std::atoi(usage.c_str()) > 2) usage = Key(2);
    if (!Shared("TdmPotlas::OldSheetNumberChanged")
             .FindValidity(v.GJ_GYARTASIEV, HostText(v.HA_ID), HostText(v.KVO_ID), usage, kind, HostText(v.MKK_ID),
                           &CertBase->Validity)) {
      Shared("TdmPotlas::OldSheetNumberChanged")
          .MsgBox("Plakett szín keresés", "Az autóadatok alapján a plakettszín és az évjárat nem meghatározható!",
                  MB_ICONERROR);
      // Clearing the id makes SelectValidityColour deselect the combo instead of keeping the
      // former colour.
      CertBase->Validity.colourId.clear();
    }
    SelectValidityColour();
    if (Side == Side::Sticker) CheckStickerStock();
  }
  CheckInput(true);
}

// Warns only and blocks nothing; the refusal for lack of stock comes from GiveOut during the save.
// Without a selected colour or a stock module it does nothing.
void TdmPotlas::CheckStickerStock() {
  TfraPotlas& f = Frame("TdmPotlas::CheckStickerStock");
  if (f.cbPlakettSzin->ItemIndex() < 0) return;
  const int pos = FindRow(Colours, &Plakett_szin::PLASZ_NEV, f.cbPlakettSzin->Text());
  if (pos < 0 || !dmRaktar) return;
  double quantity = 0;
  dmRaktar->GetStock(kIssuableStore, HostText(Colours[static_cast<size_t>(pos)].CIKK_ID), &quantity);
  if (quantity == 0) Message("Hiba", "A " + f.cbPlakettSzin->Text() + " színű plakettek elfogytak!");
}

// --- log and sheet ---

int TdmPotlas::LoadLogs() {
  TfraPotlas& f = Frame("TdmPotlas::LoadLogs");
  // The sheets belong to the log chosen before, so they go together with the list of logs. If the
  // query fails, both combos stay empty.
  LogSheets.clear();
  f.cbNaplo->Items().Clear();
  f.cbIgazololapSzam->Items().Clear();
  if (const int st = tanbase::OfferLogs(*CertBase, Logs, "TdmPotlas::LoadLogs")) return st;
  FillCombo(f.cbNaplo, Logs, &Naplo::NAP_SZAM);
  return 0;
}

// SetLog comes first, because the sheet list and the grid's kind are taken from CertBase's log:
// type 1 builds grid kind 1, and any other type kind 2. Choosing a log also locks the colour, even
// where ShowCertificateData had left it free.
void TdmPotlas::SelectLog(AnsiString logNumber) {
  TfraPotlas& f = Frame("TdmPotlas::SelectLog");
  CertBase->SetLog(logNumber);
  ListSheets();
  f.cbPlakettSzin->SetEnabled(false);
  SelectValidityColour();
  BuildTechnicalGrid(HostText(CertBase->Log.NAT_ID) == Key(1) ? Key(1) : Key(2));
}

// Fills list and combo together: the save looks the chosen number up in LogSheets and gives up
// with -1 if it is not there.
void TdmPotlas::ListSheets() {
  TfraPotlas& f = Frame("TdmPotlas::ListSheets");
  LogSheets.clear();
  tanbase::ListFreeSheets(*CertBase, LogSheets, "TdmPotlas::ListSheets");
  f.cbIgazololapSzam->Items().Clear();
  FillCombo(f.cbIgazololapSzam, LogSheets, &Keszlet_Leiro::KEL_EGYAZON);
}

// ReservedSheet is shared by reserving, releasing and closing, and IsGridComplete reads its first
// letter to recognise diesel.
bool TdmPotlas::ReserveSheet(AnsiString sheetNo, AnsiString* owner, SheetNews* news) {
  const char* const fn = "TdmPotlas::ReserveSheet";
  return tanbase::ReserveSheet(*CertBase, ReservedSheet, sheetNo, Frame(fn).cbNaplo->Text(), owner, fn, news);
}

int TdmPotlas::ReleaseSheet() { return tanbase::ReleaseSheet(*CertBase, ReservedSheet); }

// Lets go of the sheet held so far, then tries to reserve one from the combo, with ListSheets as
// the means to refresh the choice. If the log itself turns out to be settled, the logs are loaded
// anew. Returns whether a sheet is now held.
bool TdmPotlas::OfferSheet(bool listFirst) {
  TComboBox* sheets = Frame("TdmPotlas::OfferSheet").cbIgazololapSzam;
  ReleaseSheet();
  SheetNews news = SheetNews::Free;
  const bool held = tanbase::OfferFreeSheet(
      sheets, listFirst, [this, sheets](SheetNews* gone) { return ReserveSheet(sheets->Text(), nullptr, gone); },
      [this] { ListSheets(); }, &news);
  if (news == SheetNews::LogSettled) LogGone();
  return held;
}

void TdmPotlas::LogGone() {
  ReleaseSheet();
  LoadLogs();
}

int TdmPotlas::OnFrameClose(TControl*) { return ReleaseSheetOnClose(*CertBase, ReservedSheet); }

// --- save ---

potlas::SaveInput TdmPotlas::ReadInput() const {
  TfraPotlas& f = Frame("TdmPotlas::Save");
  potlas::SaveInput in;
  if (Side == Side::Sheet) {
    in.newSheet = f.cbIgazololapSzam->Text();
    in.logNumber = f.cbNaplo->Text();
  }
  in.colourName = f.cbPlakettSzin->Text();
  in.reasonName = f.cbPotlasOka->Text();
  in.kmText = WithoutLiterals(f.meKMOraallas);
  in.worksheetText = WithoutLiterals(f.meMunkalapszam);
  in.oldSheetEditText = f.meRegIglSzam->EditText();
  in.oldSheetText = WithoutLiterals(f.meRegIglSzam);
  // The time of day is cut off; only the day is stored.
  in.validity = std::floor(f.dtErvenyesseg->Date());
  const TStringGrid* g = f.sgTechnikaiAdatok;
  in.gasColumn = g->ColCount() == 4;
  // Column 3 is read even if the grid has only three columns; the save ignores that value unless
  // gasColumn is set.
  for (int r = 1; r < g->RowCount(); ++r) in.grid.push_back({g->Cells(1, r), g->Cells(2, r), g->Cells(3, r)});
  return in;
}

// Checks the clerk, the limits and the validity before opening a transaction, so these refusals
// touch no data. Returns 0 only if the replacement was stored or joined an outer transaction
// successfully; RunSave prints and closes the window on that answer.
int TdmPotlas::Save() {
  const char* const fn = "TdmPotlas::Save";
  TfraPotlas& f = Frame(fn);
  TdmShared& shared = Shared(fn);
  const int clerk = CertBase->CheckClerk(HostText(CertBase->Clerk.DOL_ID));
  // 0 means the clerk may do this and 1 that the right is missing; other values are failures of
  // the check itself and are told differently.
  if (clerk != 0 && clerk != 1) {
    TellFailure(clerk, fn);
    return -1;
  }
  if (clerk != 0) {
    Message("Hiba", "A kiválasztott ügyintézőnek nincs jogosultsága a folyamat elvégzéséhez!");
    return -1;
  }
  if (!CheckLimits()) return -1;
  int status = 0;
  const AnsiString refusal = potlas::ValidityRefusal(f.dtErvenyesseg->Date(), shared.GetServerTime());
  if (!refusal.empty()) {
    shared.MsgBox("Hiba!", refusal, 0);
    status = -1;
  } else {
    potlas::SaveLists lists;
    lists.logs = &Logs;
    lists.sheets = &LogSheets;
    lists.reasons = &Reasons;
    lists.colours = &Colours;
    lists.types = &MeasurementTypes;
    potlas::SaveHooks hooks;
    hooks.saveLink = SaveLink;
    hooks.storeMap = [this] { return StoreMeasurementMap(); };
    // A save can fail before it reaches the archiving step, and an earlier attempt's text would
    // then be shown for it.
    ArchiveError.clear();
    // The host's record as it was: a save that is not committed leaves it so.
    const HostValuesSnapshot snapshot(nullptr);
    potlas::SaveResult r;
    try {
      r = potlas::SaveReplacement(Side, *CertBase, ReadInput(), lists, hooks);
    } catch (...) {
      // SaveReplacement turns a QorExceptBase into a status itself; what arrives here is another
      // kind of exception, or one thrown while reading the window. The host's record is put back
      // before it travels on to RunSave.
      snapshot.Restore(0);
      throw;
    }
    if (r.committed) {
      snapshot.Committed();
      // Stored: a failure after the commit is told as it stands.
      if (r.status != 0) shared.MsgBox(r.caption, r.message, 0);
      // Treated as saved from here on: a non-zero status would leave the window open and invite
      // storing the same replacement twice.
      r.status = 0;
    }
    // In a joined transaction status 0 comes without committed, and the snapshot is then neither
    // confirmed nor restored here.
    status = r.status;
    if (status != 0) snapshot.Restore(status);
    if (status == 0) {
      shared.Editing = false;
      // Handed on once the commit is visible: whoever waits for the sheet reads it used. A lock
      // that cannot be let go is told as it stands; the replacement is stored.
      if (Side == Side::Sheet) {
        try {
          ReleaseSheet();
        } catch (const QorExceptBase& e) {
          shared.MsgBox("Hiba", e.what(), 0);
        }
      }
    } else if (Side == Side::Sheet && TellSheetGone(r.gone, f.cbIgazololapSzam->Text(), f.cbNaplo->Text(), fn)) {
      // What was typed stays: the next free sheet of the log, or another log, is offered.
      if (r.gone == SheetNews::Taken)
        OfferSheet(true);
      else
        LogGone();
    } else {
      // Shown now that the transaction has ended: no box waits while it holds its locks.
      if (!ArchiveError.empty()) shared.MsgBox("Hiba!", ArchiveError, MB_ICONERROR);
      if (!r.stockMessage.empty()) shared.MsgBox(r.caption, r.stockMessage, 0);
      if (!r.message.empty()) shared.MsgBox(r.caption, r.message, 0);
    }
    if (status != 0 && snapshot.HostAccepted()) shared.MsgBox("Hiba", kNotSavedAfterHost, 0);
  }
  // Scrolls back to the top whatever the outcome of the transaction or the validity check.
  if (f.VertScrollBar.Visible) f.VertScrollBar.Position = 0;
  return status;
}

int TdmPotlas::StoreMeasurementMap() {
  // Runs as the storeMap hook while the save's transaction is open. A non-zero return makes
  // SaveSteps fail, which rolls the certificate back too. An archiving error is therefore kept in
  // ArchiveError, and Save shows it after the transaction has ended.
  const char* const fn = "TdmPotlas::StoreMeasurementMap";
  TfraPotlas& f = Frame(fn);
  potlas::MapInput in;
  in.kmText = f.meKMOraallas->Text();
  in.worksheetText = f.meMunkalapszam->Text();
  if (Side == Side::Sheet) {
    in.logNumber = f.cbNaplo->Text();
    in.newSheet = f.cbIgazololapSzam->Text();
  } else {
    in.logNumber = f.ebPotlasiNaploszam->Text();
  }
  in.colourText = f.cbPlakettSzin->Text();
  in.validityText = f.dtErvenyesseg->Text();
  in.issuedText = f.laKelt->Caption();
  in.makeText = f.lGyartmany->Caption();
  in.oldSheetEditText = f.meRegIglSzam->EditText();
  in.oldSheetText = WithoutLiterals(f.meRegIglSzam);
  in.reasonName = f.cbPotlasOka->Text();
  in.obd = f.cbOBD->Checked();
  const TStringGrid* g = f.sgTechnikaiAdatok;
  // Takes as many cells per row as the grid has value columns, so a row has two entries without a
  // gas column and three with one.
  for (int r = 1; r < g->RowCount(); ++r) {
    std::vector<AnsiString> cells;
    for (int c = 1; c < g->ColCount(); ++c) cells.push_back(g->Cells(c, r));
    in.grid.push_back(cells);
  }
  QorMuszMap map;
  std::map<std::string, std::string> params;
  std::string error;
  // Stays empty if BuildMap fails, so Save then shows only its general message with the status.
  ArchiveError.clear();
  // No kind or no model: its status alone, without a box.
  if (const int status = potlas::BuildMap(Side, *CertBase, Reasons, in, Connection(SharedDb(fn)), map, params, &error))
    return status;
  if (!Archive) throw QorExceptBaseArg(8, QOR_POS(fn), StrVector("Archive"));
  const int status = Archive(map, params, &error);
  if (status != 0) ArchiveError = error;
  return status;
}

int TdmPotlas::PrintReceipts(AnsiString certificateId) {
  // Without the print module there is nothing to print, and that counts as success.
  if (!dmEcBizPrint) return 0;
  dmEcBizPrint->Open(Shared("TdmPotlas::PrintReceipts").GetDbDescMap());
  std::string error;
  const int result = dmEcBizPrint->PrintForCert(certificateId, &error, false, true);
  if (result != 0) Message("Hiba", error);
  return result;
}

// Runs Save with the window's actions held and, if it returns 0, prints the certificate when asked
// and then the receipts. A stored certificate closes the window with mrOk; after a failure the
// buttons come back so the user can correct the input and try again.
void TdmPotlas::RunSave(bool print) {
  const char* const fn = "TdmPotlas::RunSave";
  TdmShared& shared = Shared(fn);
  // Disabled before the work starts, so a second press cannot begin another save.
  aNyomtat->SetEnabled(false);
  aMent->SetEnabled(false);
  bool saved = false;
  try {
    // A print that fails after the commit is told under "Tanúsítvány nyomtatás"; the
    // certificate stays saved.
    saved = SaveWithActionsHeld(
        ActionList, [this] { return Save() == 0; },
        [&] {
          // Read only after Save, which fills in the certificate the id belongs to.
          const AnsiString tanId = HostText(CertBase->Certificate.TAN_ID);
          if (print) {
            if (!dmStatEc) throw QorExceptBaseArg(8, QOR_POS(fn), StrVector("dmStatEc"));
            dmStatEc->PrintCertificate(tanId, true);
          }
          PrintReceipts(tanId);
        },
        fn);
  } catch (const QorExceptBase& e) {
    // The save itself threw: shown once, the window usable.
    shared.ShowQorError(e, kCaption, true);
  } catch (const std::exception& e) {
    shared.ShowStdError(e, kCaption);
  }
  if (saved) {
    if (TCustomForm* form = TdmShared::GetParentForm(&Frame(fn))) form->SetModalResult(mrOk);
    return;
  }
  shared.EnableByRight(aNyomtat, potlas::Rules(Side).chassisRight);
  aMent->SetEnabled(true);
}

void TdmPotlas::aMentExecute(TObject*) {
  if (Side == Side::Sheet) {
    TfraPotlas& f = Frame("TdmPotlas::aMentExecute");
    // Refuses on the sheet side before the buttons are disabled or the clerk is checked. The
    // comparison is that of ValidityRefusal, which Save applies to both sides.
    if (std::floor(f.dtErvenyesseg->Date()) <= Shared("TdmPotlas::aMentExecute").GetServerTime()) {
      Shared("TdmPotlas::aMentExecute")
          .MsgBox("", "Nem megfelelő érvényességi idő! \r\nAz érvényességi idő nem lehet kisebb és nem lehet egyenlő az aktuális dátummal.", MB_OK);
      return;
    }
  }
  RunSave(false);
}

void TdmPotlas::aNyomtatExecute(TObject*) {
  // The right is tested again at the moment of use, not just when the button was enabled.
  if (Shared("TdmPotlas::aNyomtatExecute").RightHolds(aNyomtat, potlas::Rules(Side).chassisRight)) RunSave(true);
}

void TdmPotlas::aMegsemExecute(TObject*) {
  if (TCustomForm* form = TdmShared::GetParentForm(&Frame("TdmPotlas::aMegsemExecute"))) form->SetModalResult(mrCancel);
}

void TdmPotlas::aRendszamKeresesExecute(TObject*) { VehicleSearch(KEY_Gepjarmu_GJ_RENDSZAM); }
void TdmPotlas::aAlvazszamKeresesExecute(TObject*) { VehicleSearch(KEY_Gepjarmu_GJ_ALVAZSZAM); }

void TdmPotlas::VehicleSearch(int searchKey) {
  TfraPotlas& f = Frame("TdmPotlas::VehicleSearch");
  // The former vehicle is cleared before the search, so a search that yields no vehicle leaves the
  // window empty rather than showing old data.
  f.cbPlakettSzin->SetItemIndex(-1);
  ClearInput();
  if (!TakeSearchedVehicle(*CertBase, searchKey)) return;
  f.cbOBD->SetChecked(false);
  // The OBD panel is offered only for classes 10 and 13, and its tick never carries over from the
  // previous vehicle.
  f.pOBD->SetVisible(IsKey(HostText(CertBase->Vehicle.KVO_ID), {10, 13}));
  // Has to precede ShowCertificateData, whose free-letter mask would otherwise be overwritten.
  SetOldSheetMask();
  if (f.meMunkalapszam->CanFocus()) f.meMunkalapszam->SetFocus();
  ShowCertificateData();
  if (Side == Side::Sheet) LoadLogs();
  CheckInput(true);
  Shared("TdmPotlas::VehicleSearch").Editing = true;
}

void TdmPotlas::aUgyintKeresExecute(TObject*) {
  if (PickStaff(*CertBase, true, "TdmPotlas::aUgyintKeresExecute")) ShowCertificateData();
}
