/*
 * Drives the issuing of one certificate from the job frame: it fills the frame, checks the
 * entries, saves and prints. Init loads the code tables on the first call and resets the frame,
 * with a vehicle and its logs if one is given, on later ones. Choosing a log then lists its sheets
 * and lays out the subjective checks and the measurement grid. Certificate, GridRows, Logs,
 * LogSheets and ReservedSheetNo carry the state between these calls, and grid row r belongs to
 * GridRows[r - 1] throughout. RunSave checks the right and the subjective rating, lets Save write
 * everything inside nested transaction levels, and prints only after Save returned 0.
 */
#include "issuing/dm_TanusitvanyKiadas.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/frm_InfoWin.h"
#include "dbclient/DbDescError.h"
#include "dbclient/DbTransLevel.h"
#include "base/ClassicText.h"
#include "foundation/QorUtils.h"
#include "invoices/Dm_bill.h"
#include "invoices/IssueReceipt.h"
#include "issuing/dm_StatEc.h"
#include "issuing/fra_TanusitvanyKiadas.h"
#include "platform/vcl/Dialogs.h"
#include "process/ProcessFrame.h"
#include "process/SheetOffer.h"
#include "process/TechGrid.h"
#include "process/frm_DolgozoKereses.h"
#include "stock/CertificateStock.h"

// The constructor does not set this pointer; the destructor clears it, but only while it still
// points to the object being destroyed.
TdmTanusitvanyKiadas* dmTanusitvanyKiadas = nullptr;

namespace {

using namespace ecknaplo;
using namespace tanbase;

constexpr const char* kCaption = "Tanúsítvány kiadás";
constexpr int kRightPlateSearch = 23;
constexpr int kRightChassisSearch = 24;
// Guards saving as well as printing: UpdateActions applies it to the print action and RunSave asks
// for it on both paths.
constexpr int kRightPrint = 25;

// Gives the frame or throws error 8 naming the calling function. Helpers that use
// fraTanusitvanyKiadas directly, such as CheckRow and SaveSteps, have no such check and rely on a
// caller that came through here first.
TfraTanusitvanyKiadas& Frame(const char* function) {
  if (!fraTanusitvanyKiadas) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("fraTanusitvanyKiadas"));
  return *fraTanusitvanyKiadas;
}

void Message(const char* title, const AnsiString& text) { InfoMessage(kCaption, title, text); }

}  // namespace

TdmTanusitvanyKiadas::TdmTanusitvanyKiadas(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmTanusitvanyKiadas");
  TanusitvanyActionList = NewJobActionList(this, "TanusitvanyActionList");
  using D = TdmTanusitvanyKiadas;
  const JobActionMaker<D> action(this, TanusitvanyActionList);
  aRendszamKeres = action("aRendszamKeres", "Rendszám keresése", "Gépjármű keresése rendszám szerint", 14,
                          &D::aRendszamKeresExecute);
  aAlvazszamKeres = action("aAlvazszamKeres", "Alvázszám keresése", "gépjármű keresése alvázszám szerint", 12,
                           &D::aAlvazszamKeresExecute);
  aMent = action("aMent", "&Mentés", "Tanúsítvány mentése mentése", 4, &D::aMentExecute);
  aKeresTanusitvany = action("aKeresTanusitvany", "Tanúsítvány k&eresése", "Tanúsítvány keresése", 13, nullptr);
  aNyomtat = action("aNyomtat", "Mentés-Ny&omtatás", "Nyomtatás", 10, &D::aNyomtatExecute);
  aIgazololapKeres = action("aIgazololapKeres", "...", "Igazolólap keresése", -1, &D::aIgazololapKeresExecute);
  aUgyintKeres = action("aUgyintKeres", "...", "Ügyintéző keresése", -1, &D::aUgyintKeresExecute);
  aTanadKeres = action("aTanadKeres", "...", "Tanúsítványadó keresése", -1, &D::aTanadKeresExecute);
  aMegsem = action("aMegsem", "Mégsem", "Kilépés mentés nélkül", 0, &D::aMegsemExecute);
  // Stays hidden until Init runs with firstLoad false, which shows it and hides the two vehicle
  // searches instead.
  aMegsem->SetVisible(false);
  Certificate = new TTanusitvanyBase(this);
}

TdmTanusitvanyKiadas::~TdmTanusitvanyKiadas() {
  if (dmTanusitvanyKiadas == this) dmTanusitvanyKiadas = nullptr;
}

// --- set-up and display ---

void TdmTanusitvanyKiadas::ResetFrame() { procframe::ClearJobFrame(Frame("TdmTanusitvanyKiadas::Init")); }

// Has two modes. With firstLoad it fills the rating and colour tables with their combos and
// returns the status of a failed load; otherwise it empties the frame and, given a vehicleId,
// loads that vehicle and its logs, throwing when that fails. The values pointer is kept, not
// copied, so the host's record has to outlive its use by FillGrid and Save; null switches both the
// factory column and the write-back off.
int TdmTanusitvanyKiadas::Init(bool firstLoad, const char* vehicleId, int worksheetNo, int kmReading,
                               HostMeasurementValues* values) {
  MeasurementValues = values;
  TdmShared& shared = Shared("TdmTanusitvanyKiadas::Init");
  aAlvazszamKeres->SetEnabled(shared.HasRight(kRightChassisSearch));
  aRendszamKeres->SetEnabled(shared.HasRight(kRightPlateSearch));
  shared.EnableByRight(aNyomtat, kRightPrint);
  TfraTanusitvanyKiadas& f = Frame("TdmTanusitvanyKiadas::Init");
  f.laKelt->SetCaption(DateText(shared.GetServerTime()));
  f.laErv->SetCaption("__.__.__");
  aMent->SetVisible(false);
  aKeresTanusitvany->SetVisible(false);
  ResetFrame();
  Certificate->RecheckStaff();

  if (firstLoad) {
    f.cbFelulvizsgalatMinositese->Items().Clear();
    f.cbPlakettSzin->Items().Clear();
    // A failed load leaves Init at once, so the colour table is not read and the actions and
    // displayed data are not refreshed.
    if (const int st = LoadRows(Ratings, REC_Minosites, "TdmTanusitvanyKiadas::Init")) return st;
    FillCombo(f.cbFelulvizsgalatMinositese, Ratings, &Minosites::MIN_NEV);
    if (const int st = LoadRows(StickerColours, REC_Plakett_szin, "TdmTanusitvanyKiadas::Init")) return st;
    FillCombo(f.cbPlakettSzin, StickerColours, &Plakett_szin::PLASZ_NEV);
  } else {
    // The combos keep the entries of the first load and only go back to their first one; log and
    // sheet lists depend on the vehicle and are emptied.
    f.cbFelulvizsgalatMinositese->SetItemIndex(0);
    f.cbPlakettSzin->SetItemIndex(0);
    f.cbNaplo->Items().Clear();
    f.cbIgazololapSzam->Items().Clear();
    ClearGrid();
    LoadStation();
    aAlvazszamKeres->SetVisible(false);
    aRendszamKeres->SetVisible(false);
    aMegsem->SetVisible(true);
    // Without a vehicleId the frame just stays blank, which is how RunSave prepares it after
    // printing.
    if (vehicleId) {
      // Only a missing row is "not found"; a failed read is thrown as its own status.
      if (DbDescError::ThrowIfFailed(Certificate->SetVehicle(vehicleId), QOR_POS("TdmTanusitvanyKiadas::Init")) != 0)
        throw QorExceptBaseArg(17, QOR_POS("TdmTanusitvanyKiadas::Init"),
                               StrVector("GEPJARMU") << AnsiString(vehicleId));
      // ClearGrid has emptied Logs above, so they are read again for the vehicle just set.
      DbDescError::ThrowIfFailed(LoadLogs(), QOR_POS("TdmTanusitvanyKiadas::Init"));
      ShowCertificateData();
      UpdateActions(true);
      shared.Editing = true;
      procframe::ShowJobNumbers(f, worksheetNo, kmReading);
    }
  }
  UpdateActions(true);
  ShowCertificateData();
  return 0;
}

// Forgets the vehicle and all that was loaded for it. GridRows goes together with the grid and
// LogSheets with the sheet combo, because later code pairs them by row number and by text;
// clearing only one side would leave stale matches.
void TdmTanusitvanyKiadas::ClearGrid() {
  ForgetVehicle(*Certificate);
  GridRows.clear();
  Logs.clear();
  LogSheets.clear();
  SubjectiveChecks.clear();
  TfraTanusitvanyKiadas& f = Frame("TdmTanusitvanyKiadas::ClearGrid");
  f.cbIgazololapSzam->Items().Clear();
  TStringGrid* g = f.sgTechnikaiAdatok;
  g->SetCells(0, 0, "");
  g->SetColCount(0);
  g->SetRowCount(0);
}

void TdmTanusitvanyKiadas::ShowCertificateData() {
  TfraTanusitvanyKiadas& f = Frame("TdmTanusitvanyKiadas::ShowCertificateData");
  const TTanusitvanyBase& p = *Certificate;
  procframe::ShowJobData(f, p);
  ShowStickerColour(f.cbPlakettSzin, p, StickerColours);
}

int TdmTanusitvanyKiadas::LoadStation() { return Certificate->LoadStation(); }

// The combo is emptied before the read, so a failed load offers no old logs. SaveSteps finds the
// chosen log by looking up the combo's text in Logs, so both must come from the same load.
int TdmTanusitvanyKiadas::LoadLogs() {
  TfraTanusitvanyKiadas& f = Frame("TdmTanusitvanyKiadas::LoadLogs");
  f.cbNaplo->Items().Clear();
  if (const int st = LoadOfferedLogs(*Certificate, Logs)) return st;
  FillCombo(f.cbNaplo, Logs, &Naplo::NAP_SZAM);
  return 0;
}

int TdmTanusitvanyKiadas::LoadLogSheets(std::vector<Keszlet_Leiro>& out) { return Certificate->ListLogSheets(out); }

// SetLog has to come first: the sheet list, the validity and the kind are all worked out from
// Certificate after it.
void TdmTanusitvanyKiadas::OnLogChosen(AnsiString logNumber) {
  TfraTanusitvanyKiadas& f = Frame("TdmTanusitvanyKiadas::OnLogChosen");
  Certificate->SetLog(logNumber);
  ListSheets();

  ShowValidity(*Certificate, logNumber, f.laKelt, f.laErv, f.cbPlakettSzin, StickerColours, kCaption);
  // Every NAT_ID other than kId1, an empty one included, gives Key(2). The checks and the grid get
  // the same kind, so they belong to the same form.
  const AnsiString kind = HostText(Certificate->Log.NAT_ID) == kId1 ? Key(1) : Key(2);
  LoadSubjectiveChecks(kind);
  FillGrid(kind);
}

void TdmTanusitvanyKiadas::ListSheets() {
  TfraTanusitvanyKiadas& f = Frame("TdmTanusitvanyKiadas::ListSheets");
  f.cbIgazololapSzam->Items().Clear();
  ListFreeSheets(*Certificate, LogSheets, "TdmTanusitvanyKiadas::ListSheets");
  FillCombo(f.cbIgazololapSzam, LogSheets, &Keszlet_Leiro::KEL_EGYAZON);
}

// Gives a position in Ratings, not a MIN_ID, and -1 when there is no frame. Callers must test for
// a negative result before they index Ratings with it.
int TdmTanusitvanyKiadas::SelectedRating() const {
  return fraTanusitvanyKiadas ? SelectedPosition(fraTanusitvanyKiadas->cbFelulvizsgalatMinositese, Ratings) : -1;
}

// Works out whether the inputs allow saving and printing; with apply false it only answers and
// leaves the actions alone. The result is true when at least one of the two is allowed.
bool TdmTanusitvanyKiadas::UpdateActions(bool apply) {
  if (!fraTanusitvanyKiadas) return false;
  TfraTanusitvanyKiadas& f = *fraTanusitvanyKiadas;
  const bool empty = IsGridEmpty(true);
  const bool complete = IsGridComplete(true);
  const int rating = SelectedRating();
  bool save = false, print = false;
  // The third entry of the rating list needs no other input at all.
  if (rating == 2) {
    save = print = true;
  } else {
    bool header = true;
    for (const AnsiString& text : {f.ebUgyintezo->Text(), f.ebFelulvizsgalatVegzo->Text(), f.cbNaplo->Text(),
                                   f.cbIgazololapSzam->Text(), f.meMunkalapszam->Text(), f.meKMOraallas->Text(),
                                   f.cbPlakettSzin->Text()})
      if (!Filled(text)) {
        header = false;
        break;
      }
    // For rating id kId3 filled header fields are enough to save and print, provided the grid is
    // still empty.
    if (header && rating >= 0 && empty && HostText(Ratings[static_cast<size_t>(rating)].MIN_ID) == kId3) {
      save = print = true;
    } else {
      // A half-filled grid blocks saving, an empty one does not, but printing needs a complete
      // one. With all seven header texts filled, an empty grid and a rating other than kId3, save
      // is true and print is false.
      save = header && (empty || complete);
      print = save && complete;
    }
  }
  if (apply) {
    // Save and print are the host's right 25 too, whatever the inputs allow.
    aMent->SetEnabled(save);
    Shared("TdmTanusitvanyKiadas::UpdateActions").EnableByRight(aNyomtat, kRightPrint, print);
  }
  return save || print;
}

// --- technical-data grid ---

AnsiString TdmTanusitvanyKiadas::RowTypeId(int row) const {
  // Row 0 is not a data row. With 12 entries, row 12 reads index 11, while rows 0 and 13 give an
  // empty id.
  if (row < 1 || static_cast<size_t>(row) > GridRows.size()) return "";
  return HostText(GridRows[static_cast<size_t>(row - 1)].MTIP_ID);
}

bool TdmTanusitvanyKiadas::IsGasOnly() const { return IsKey(HostText(Certificate->Vehicle.HA_ID), {4, 5}); }
// Wider than IsGasOnly: ids 6 and 7 count when the grid is built but not in the completeness check
// or the limit mode.
bool TdmTanusitvanyKiadas::IsGasFuelled() const { return IsKey(HostText(Certificate->Vehicle.HA_ID), {4, 5, 6, 7}); }

int TdmTanusitvanyKiadas::FillGrid(AnsiString kind) {
  TStringGrid* g = Frame("TdmTanusitvanyKiadas::FillGrid").sgTechnikaiAdatok;
  // The grid must be built before the factory column can be filled; a failed build returns before
  // that. WriteBackFactoryValue carries the same column back to the host's record during a save.
  if (const int st = techgrid::Build(g, GridRows, kind, IsGasFuelled(), "TdmTanusitvanyKiadas::FillGrid")) return st;
  if (MeasurementValues) techgrid::FillFactoryColumn(g, *MeasurementValues, kind == kId1);
  return 0;
}

bool TdmTanusitvanyKiadas::IsGridEmpty(bool) {
  const TStringGrid* g = Frame("TdmTanusitvanyKiadas::IsGridEmpty").sgTechnikaiAdatok;
  // Row 0 and column 0 are skipped, so a grid without data rows, as ClearGrid leaves it, counts as
  // empty.
  for (int r = 1; r < g->RowCount(); ++r)
    for (int c = 1; c < g->ColCount(); ++c)
      if (Filled(g->Cells(c, r))) return false;
  return true;
}

bool TdmTanusitvanyKiadas::IsGridComplete(bool) {
  const TStringGrid* g = Frame("TdmTanusitvanyKiadas::IsGridComplete").sgTechnikaiAdatok;
  const AnsiString sheet = Trim(ReservedSheetNo);
  // The first letter of the reserved sheet number decides: "d123" and "D123" both mean diesel, and
  // with no sheet reserved the grid is checked as not diesel. A new reservation can therefore
  // change the answer for the same cells.
  const bool diesel = !sheet.empty() && classic::ToUpper(sheet[0]) == 'D';
  return techgrid::Complete(g, diesel, IsGasOnly(), [this](int r) {
    const AnsiString id = RowTypeId(r);
    // Type kId1 counts as numeric whatever IsNumericParam answers for it.
    return Certificate->IsNumericParam(id) || id == kId1;
  });
}

// --- sheet reservation, sticker stock, subjective checks ---

bool TdmTanusitvanyKiadas::ReserveSheet(AnsiString sheetNo, AnsiString* owner, SheetNews* news) {
  const char* const function = "TdmTanusitvanyKiadas::ReserveSheet";
  // ReservedSheetNo is shared with ReleaseSheet and OnFrameClose, which give the sheet back, and
  // with IsGridComplete, which reads its first letter.
  return tanbase::ReserveSheet(*Certificate, ReservedSheetNo, sheetNo, Frame(function).cbNaplo->Text(), owner,
                               function, news);
}

int TdmTanusitvanyKiadas::ReleaseSheet() { return tanbase::ReleaseSheet(*Certificate, ReservedSheetNo); }

int TdmTanusitvanyKiadas::OnFrameClose(TControl*) { return ReleaseSheetOnClose(*Certificate, ReservedSheetNo); }

void TdmTanusitvanyKiadas::CheckStickerStock() {
  WarnWhenStickersOut(Frame("TdmTanusitvanyKiadas::CheckStickerStock").cbPlakettSzin, StickerColours, kCaption);
}

bool TdmTanusitvanyKiadas::CheckSubjectiveRating() {
  const TListItems& items = Frame("TdmTanusitvanyKiadas::CheckSubjectiveRating").lvSzemrevetelezes->Items();
  bool allPassed = true;
  for (int i = 0; i < items.Count(); ++i) {
    const int state = items[i]->SubItemImages(0);
    // Images 1 and 2 count as passed, any other as not passed. One item with image 0 is enough to
    // refuse ratings 1 and 2, while an empty list refuses nothing.
    if (state != 1 && state != 2) allPassed = false;
  }
  if (allPassed) return true;
  const int rating = SelectedRating();
  // No rating chosen: no passing rating to refuse (the save itself refuses to go on).
  if (rating < 0 || !IsKey(HostText(Ratings[static_cast<size_t>(rating)].MIN_ID), {1, 2})) return true;
  Message("Hiba", "Csak akkor adható megfelelő minősítés, ha a szubjektív vizsgálat teljes mértékben sikeres volt.");
  return false;
}

int TdmTanusitvanyKiadas::LoadSubjectiveChecks(AnsiString kind) {
  // SubjectiveChecks and the list view are filled together here; the save hands both to
  // InsertCheckRows, so neither may be reloaded alone.
  return LoadCheckList(Frame("TdmTanusitvanyKiadas::LoadSubjectiveChecks").lvSzemrevetelezes, SubjectiveChecks, kind,
                       "TdmTanusitvanyKiadas::LoadSubjectiveChecks");
}

int TdmTanusitvanyKiadas::PrintCertificateReceipt(AnsiString certificateId) {
  return tanbase::PrintCertificateReceipt(certificateId, kCaption);
}

int TdmTanusitvanyKiadas::ShowInfo(AnsiString caption, AnsiString heading, AnsiString text, bool okVisible,
                                   bool yesVisible, bool cancelVisible, int width, int height) {
  return InfoWindow(caption, heading, text, okVisible, yesVisible, cancelVisible, width, height);
}

// --- validation ---

bool TdmTanusitvanyKiadas::CheckMeasuredValues() {
  // An incomplete grid gives false without any message, so Save then stops silently unless the
  // rating position is 2.
  if (!IsGridComplete(true)) return false;
  const TStringGrid* g = Frame("TdmTanusitvanyKiadas::CheckMeasuredValues").sgTechnikaiAdatok;
  if (g->ColCount() <= 2) return false;
  const uint8_t mode = LimitMode(g, IsGasOnly());
  const int rating = SelectedRating();
  // No rating chosen: there is nothing to save as passing, and nothing is checked.
  if (rating < 0 || !IsKey(HostText(Ratings[static_cast<size_t>(rating)].MIN_ID), {1, 2})) return true;
  // The row count handed over comes from GridRows because CheckRow indexes that vector without a
  // range check of its own.
  return WalkLimitRows(
      g, GridRows.size(), [&](int r) { return CheckRow(r, mode); }, [](const char* text) { Message("Hiba", text); });
}

// Checks one grid row; true means it is within its limits or needs no check. The type id picks the
// comparison: minimum, maximum or exact. Needs the frame to exist and r between 1 and
// GridRows.size().
bool TdmTanusitvanyKiadas::CheckRow(int r, uint8_t mode) {
  const TfraTanusitvanyKiadas& f = *fraTanusitvanyKiadas;
  const LimitCells cells = ReadLimitCells(f.sgTechnikaiAdatok, r);
  const AnsiString &factory = cells.factory, &limit = cells.limit, &measured = cells.measured, &gas = cells.gas;
  const Meres_tipus& type = GridRows[static_cast<size_t>(r - 1)];
  const AnsiString id = HostText(type.MTIP_ID);
  // The parameter entry only for a row that is checked: a type without one fails there.
  const auto check = [&](const AnsiString& fac, const AnsiString& lim, uint8_t comparison, bool gasNotAbove,
                         bool noGasLower) {
    return CheckLimitRow(*Certificate, type, cells, mode, fac, lim, comparison, gasNotAbove, noGasLower);
  };
  const auto given = [](const AnsiString& t) { return !t.empty() && t != "---"; };

  if (IsKey(id, {1, 11})) {
    // Vehicles of these two classifications are exempt from this check, even from the 50 degree
    // rule below.
    if (IsKey(HostText(Certificate->Vehicle.BES_ID), {2, 11})) return true;
    if (Filled(factory) && LeadingInt(factory) < 50) {
      Message("Hiba", "A motorhőmérséklet gyári határértéke nem lehet kisebb 50°C-nál.");
      return false;
    }
    // Without a factory value the fixed "50" is used and the limit cell is ignored; with one, both
    // cells go into the check.
    return factory.empty() ? check("", "50", dcmMinimum, false, false) : check(factory, limit, dcmMinimum, false, false);
  }
  // These types are optional: the row passes when both measured cells are empty, but a value in
  // either brings the limit check.
  if (IsKey(id, {4, 12, 19}))
    return measured.empty() && gas.empty() ? true : check(factory, limit, dcmMaximum, false, false);
  if (IsKey(id, {5, 6, 8, 16})) {
    // With the OBD box ticked, types 6 and 16 pass unchecked and type 5 must name the method
    // instead of a number. Type 8 still goes through the limit check.
    if (f.cbOBD->Checked() && id != Key(8)) {
      if (id == Key(5)) {
        // Outer blanks are dropped but case counts: " EOBD " is accepted, "obd" is refused.
        const AnsiString obd = Trim(measured);
        if (obd != "OBD" && obd != "EOBD") {
          Message("Hiba", "Nincs megadva hogy a mérés OBD vagy EOBD méréssel történik!");
          return false;
        }
      }
      return true;
    }
    // The comparison is by text, character by character. 196907 is checked, 196906 is not, and a
    // stored 0 becomes "0", which sorts lower, so that vehicle is not checked either. This is the
    // only call that sets the two gas flags.
    if (std::to_string(Certificate->Vehicle.GJ_FORGALOMBA) > "196906") return check(factory, limit, dcmMaximum, true, true);
    return true;
  }
  if (IsKey(id, {7, 13, 14, 15, 10})) return check(factory, limit, dcmMaximum, false, false);
  // Only two empty cells skip the check here; a "---" still reaches it, unlike for type 9 below,
  // where "---" counts as not given.
  if (IsKey(id, {17, 18})) return factory.empty() && limit.empty() ? true : check(factory, limit, dcmExact, false, false);
  if (id == Key(9)) return given(factory) || given(limit) ? check(factory, limit, dcmExact, false, false) : true;
  return true;
}

// Copies one factory cell into the host's record. The field is chosen by the row's position on the
// petrol or diesel form, not by its type id, so the cases have to follow the order in which the
// grid is built.
void TdmTanusitvanyKiadas::WriteBackFactoryValue(int row, AnsiString text, bool petrolSheet) {
  if (!MeasurementValues) return;
  HostMeasurementValues& v = *MeasurementValues;
  // Only the numeric fields use this reduced text; the text and character fields below take the
  // original.
  const AnsiString value = NumberChars(text);
  // Named, not bound: the lambdas below take them, which clang 14 refuses for structured bindings.
  const DashRange range = SplitAtDash(value);
  const AnsiString &low = range.low, &high = range.high;
  // Without an upper part the high field keeps its old content: 700-900 writes both fields of a
  // pair, 700 alone only the low one.
  const bool takeHigh = range.hasHigh;
  // The type of the number goes to PutHostValue along with the offset, so each call has to pass
  // the type its field holds; that is the reason for the int32_t casts.
  const auto put = [&](size_t offset, auto number) { PutHostValue(v, offset, number); };
  const auto intPair = [&](size_t lo, size_t hi) {
    put(lo, static_cast<int32_t>(StrToInt(low)));
    if (takeHigh) put(hi, static_cast<int32_t>(StrToInt(high)));
  };
  const auto text30 = [&](char* field) {
    // Clears 31 bytes and copies at most 30, so the text stays terminated; a text of 35 characters
    // loses its last five.
    std::memset(field, 0, 31);
    std::memcpy(field, text.data(), text.size() < 30 ? text.size() : 30);
  };
  // The conversions below read "," as the decimal separator themselves.
  using H = HostMeasurementValues;
  // StrToInt throws EConvertError on an empty or non-numeric text. It is caught below so that one
  // unreadable factory value does not stop the save.
  try {
    if (petrolSheet) {
      switch (row) {
        case 1: put(offsetof(H, value0), static_cast<int32_t>(StrToInt(value))); break;
        case 2: text30(v.aText12); break;
        case 3: text30(v.aText43); break;
        case 4: intPair(offsetof(H, low4), offsetof(H, high8)); break;
        case 5: {
          const std::locale& loc = qorutils::DefaultLocale();
          // The station's settings read "," as the decimal separator.
          put(offsetof(H, aLow74), qorutils::ToDouble(PointsForCommas(low), &loc, true));
          if (takeHigh) put(offsetof(H, aHigh82), qorutils::ToDouble(PointsForCommas(high), &loc, true));
          break;
        }
        case 6: put(offsetof(H, aValue98), LeadingNumber(value)); break;
        case 7:
          put(offsetof(H, aLow106), static_cast<int32_t>(StrToInt(low)));
          // The upper part is cut to a whole number, whereas the lower part has to be one already,
          // or the conversion fails and neither field is written.
          if (takeHigh) put(offsetof(H, aHigh110), static_cast<int32_t>(LeadingNumber(high)));
          break;
        case 8: put(offsetof(H, aValue122), LeadingNumber(value)); break;
        case 9:
          // Row 9 is zeroed first, so "---" leaves zeros there; row 10 skips this step and keeps
          // its old values on "---".
          put(offsetof(H, aLow184), 0.0);
          put(offsetof(H, aHigh192), 0.0);
          [[fallthrough]];
        case 10: {
          if (value == "---") break;
          const size_t lo = row == 9 ? offsetof(H, aLow184) : offsetof(H, aLow200);
          const size_t hi = row == 9 ? offsetof(H, aHigh192) : offsetof(H, aHigh208);
          put(lo, LeadingNumber(low));
          if (takeHigh) put(hi, LeadingNumber(high));
          break;
        }
        default: break;
      }
    } else {
      switch (row) {
        case 1: put(offsetof(H, value0), static_cast<int32_t>(StrToInt(value))); break;
        case 2: intPair(offsetof(H, low4), offsetof(H, high8)); break;
        case 3: intPair(offsetof(H, bLow130), offsetof(H, bHigh134)); break;
        case 4:
        case 5: {
          const size_t at = row == 4 ? offsetof(H, bValue138) : offsetof(H, bValue146);
          // Zero goes in first so that a text that fails to convert does not leave the previous
          // value in place.
          put(at, 0.0);
          put(at, CommaToDouble(value));
          break;
        }
        case 6: put(offsetof(H, bValue174), LeadingNumber(value)); break;
        case 7: v.bChar182 = text.empty() ? '\0' : text[0]; break;
        case 8: v.bChar183 = text.empty() ? '\0' : text[0]; break;
        default: break;
      }
    }
  } catch (const EConvertError&) {
    // The row's write-back ends here; what was written stays.
  }
}

// --- save ---

int TdmTanusitvanyKiadas::InsertGridRows(const AnsiString& tanId, bool withSheet, bool petrolSheet) {
  // Stores each grid row as a result row for the measured value with two limit rows under it, kind
  // 1 from the factory column and kind 2 from the limit column. The first status other than 0 ends
  // the loop and is returned; undoing the earlier rows is left to the caller's transaction level.
  const char* const function = "TdmTanusitvanyKiadas::Save";
  const TStringGrid* g = fraTanusitvanyKiadas->sgTechnikaiAdatok;
  // An empty cell is stored as "---", so no blank value reaches the result and limit tables.
  const auto orMissing = [](const AnsiString& text, bool missing) {
    return missing || !Filled(text) ? AnsiString("---") : text;
  };
  int status = 0;
  for (size_t i = 0; status == 0 && i < GridRows.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    const AnsiString typeId = HostText(GridRows[i].MTIP_ID);
    const AnsiString factory = g->Cells(1, r), trimmed = Trim(factory);
    // With a sheet a factory limit of "---" makes the row's other values "---" too.
    const bool noFactory = withSheet && trimmed == "---";
    // Receives the id of the new result row, which both limit rows refer to, so that row has to be
    // inserted first.
    AnsiString meeId;
    // The measured value is stored as entered even when noFactory holds; the limit and the value
    // in column 4 become "---" then.
    status = InsertResultRow(typeId, tanId, orMissing(g->Cells(3, r), false), 0, &meeId, function);
    if (status == 0) {
      // This changes the host's memory, which a database rollback does not reach; the snapshot
      // taken in Save covers that.
      if (!trimmed.empty() && !noFactory) WriteBackFactoryValue(r, trimmed, petrolSheet);
      status = InsertLimitRow(meeId, 1, orMissing(factory, trimmed.empty() || noFactory), function);
    }
    if (status == 0) status = InsertLimitRow(meeId, 2, orMissing(g->Cells(2, r), noFactory), function);
    // Five columns mean that column 4 exists; its value becomes a second result row of the same
    // type, marked 1 instead of 0.
    if (status == 0 && g->ColCount() == 5)
      status = InsertResultRow(typeId, tanId, orMissing(g->Cells(4, r), noFactory), 1, nullptr, function);
  }
  return status;
}

int TdmTanusitvanyKiadas::InsertSubjectiveChecks(const AnsiString& tanId) {
  return InsertCheckRows(tanId, SubjectiveChecks, fraTanusitvanyKiadas->lvSzemrevetelezes->Items(),
                         "TdmTanusitvanyKiadas::Save");
}

// Steps 7 to 13 of the save inside its own level; the status of the first failing step
// (kSheetGone with *news set when the sheet went elsewhere).
int TdmTanusitvanyKiadas::SaveSteps(int p, SheetNews* news) {
  TfraTanusitvanyKiadas& f = *fraTanusitvanyKiadas;
  TdmShared& shared = Shared("TdmTanusitvanyKiadas::Save");
  TTanusitvanyBase& c = *Certificate;
  // p must be a valid position, which Save has checked. It splits the save in two: without a sheet
  // a new certificate goes into the replacement log; with one, the sheet's certificate is filled
  // and stock and bill follow.
  const bool withoutSheet = HostText(Ratings[static_cast<size_t>(p)].MIN_ID) == kId3;

  const int ratingPos = FindRow(Ratings, &Minosites::MIN_NEV, f.cbFelulvizsgalatMinositese->Text());
  const AnsiString ratingId = ratingPos < 0 ? AnsiString() : HostText(Ratings[static_cast<size_t>(ratingPos)].MIN_ID);
  const int sheetPos = FindRow(LogSheets, &Keszlet_Leiro::KEL_EGYAZON, f.cbIgazololapSzam->Text());
  const AnsiString article = sheetPos < 0 ? AnsiString() : HostText(LogSheets[static_cast<size_t>(sheetPos)].CIK_ID);
  const int colourPos = FindRow(StickerColours, &Plakett_szin::PLASZ_NEV, f.cbPlakettSzin->Text());
  const AnsiString colourId =
      colourPos < 0 ? AnsiString() : HostText(StickerColours[static_cast<size_t>(colourPos)].PLASZ_ID);
  // Counts from the server's clock, not from the workstation's.
  const int validity = TdmShared::DateToInt(AddYears(shared.GetServerTime(), c.Validity.years));
  // Both branches share this and differ only in log and sheet type. It must run after the branch
  // has inserted or loaded the certificate.
  const auto fill = [&](const AnsiString& napId, const AnsiString& sheetType) {
    return c.FillCertificate(colourId, napId, ratingId, f.meKMOraallas->Text(), f.meMunkalapszam->Text(), sheetType,
                             validity, "", false);
  };

  int status = 0;
  if (withoutSheet) {
    // Without a sheet the certificate is printed on the form the grid was laid out for: the
    // chosen log's, or with no log the one of the vehicle's fuel.
    const AnsiString formOf = Filled(HostText(c.Log.NAT_ID)) ? HostText(c.Log.NAT_ID) : c.FuelSheetType;
    // A chosen sheet's article wins. With none, kId1 stays kId1 and anything else, an empty type
    // included, becomes Key(2).
    const AnsiString sheetType = !article.empty() ? article : formOf == kId1 ? kId1 : Key(2);
    // Any failure here is turned into 2, for which Save has its own message.
    if (c.InsertCertificate() != 0) return 2;
    Naplo log{};
    status = c.OpenReplacementLog(log);
    if (status == 0) status = fill(HostText(log.NAP_ID), sheetType);
    const AnsiString tanId = HostText(c.Certificate.TAN_ID);
    if (status == 0) status = InsertGridRows(tanId, false, sheetType == kId1);
    if (status == 0) status = InsertSubjectiveChecks(tanId);
  } else {
    // Read under the save's lock: a sheet issued or marked elsewhere meanwhile is not given out.
    if (const int st = CheckSheetToIssue(c, f.cbIgazololapSzam->Text(), f.cbNaplo->Text(), news)) return st;
    // Indexing is possible because Save has already refused a sheet rating whose sheet text is not
    // found in LogSheets.
    status = LoadSheetCertificate(c, LogSheets[static_cast<size_t>(sheetPos)], news);
    const int logPos = FindRow(Logs, &Naplo::NAP_SZAM, f.cbNaplo->Text());
    const Naplo log = logPos < 0 ? Naplo{} : Logs[static_cast<size_t>(logPos)];
    if (status == 0) status = fill(HostText(log.NAP_ID), article);
    const AnsiString tanId = HostText(c.Certificate.TAN_ID);
    if (status == 0) {
      const AnsiString logType = HostText(log.NAT_ID);
      // A log type other than the two known ones, or a colour not found, is passed on as an empty
      // text.
      status = GiveOutCertificateStock(
          tanId, logType == kId1 ? Key(1) : logType == kId2 ? Key(2) : AnsiString(), f.cbIgazololapSzam->Text(),
          colourPos < 0 ? AnsiString() : StickerArticle(StickerColours[static_cast<size_t>(colourPos)]), kCaption,
          QOR_POS("TdmTanusitvanyKiadas::Save"));
    }
    if (status == 0) status = InsertSubjectiveChecks(tanId);
    // The form follows the sheet's article here, while the stock step above goes by the log's
    // type.
    if (status == 0) status = InsertGridRows(tanId, true, article == kId1);
    // Only a certificate with a sheet gets a bill, and only after its other rows are stored.
    if (status == 0) status = CreateBill(tanId, false);
  }
  // Runs before the commit, and its result becomes the status, so a failing link rolls the whole
  // save back.
  if (status == 0 && SaveLink) status = SaveLink(&c.Certificate);
  return status;
}

int TdmTanusitvanyKiadas::Save() {
  // The outer level spans the checks and the inner one the writes. The inner function gives 0 when
  // saved, -1 when a check refused, else the failing status.
  TfraTanusitvanyKiadas& f = Frame("TdmTanusitvanyKiadas::Save");
  // The host's record as it was: a save that is not committed leaves it so.
  const HostValuesSnapshot snapshot(MeasurementValues);
  return RunJobSave(snapshot, kCaption, [&]() -> int {
    TdmShared& shared = Shared("TdmTanusitvanyKiadas::Save");
    DbHandler& db = SharedDb("TdmTanusitvanyKiadas::Save");
    // Every level below is ended on every path: a return or an exception rolls it back.
    DbTransLevel outer(db, "TdmTanusitvanyKiadas::Save");
    // True only when this save opened the transaction itself. When it joined another one, its
    // commit is not final, so the snapshot is not marked as committed below.
    const bool own = outer.Status() == 0 && !db.Joined();
    if (!StaffMayWork(*Certificate, kCaption)) return -1;
    const int p = SelectedRating();
    if (p < 0) {
      Message("Hiba", "Nincs kiválasztva a felülvizsgálat minősítése!");
      return -1;
    }
    const bool withSheet = HostText(Ratings[static_cast<size_t>(p)].MIN_ID) != kId3;
    if (withSheet && FindRow(LogSheets, &Keszlet_Leiro::KEL_EGYAZON, f.cbIgazololapSzam->Text()) < 0) {
      Message("Hiba", "Nincs kiválasztva igazolólap!");
      return -1;
    }
    // Rating position 2 goes on even with an incomplete grid or values outside their limits.
    if (!CheckMeasuredValues() && p != 2) return -1;

    std::vector<Lockstruct> locks = SaveLocks();
    int status = 0;
    SheetNews news = SheetNews::Free;
    {
      // The locks are taken with this level, before SaveSteps reads the sheet again. The block
      // ends the level before any message box opens.
      DbTransLevel level(db, "Tanúsitvany mentése", &locks);
      status = level.Status();
      if (status == 0) status = SaveSteps(p, &news);
      // A refused commit counts as a failed save, so its status replaces the 0.
      if (status == 0)
        status = level.End(true);
      else
        level.End(false);
    }
    // When the sheet was lost to someone else, SheetGone reports it at the end, so the general
    // message is left out.
    if (status != 0 && news == SheetNews::Free) {
      const AnsiString text = status == 1   ? AnsiString("A megfelelő színű plakett nincs készleten, a tanúsítvány nem menthető!")
                              : status == 2 ? AnsiString("A tanúsítvány létrehozása nem sikerült!")
                                            : "Sikertelen mentés (" + std::to_string(status) + ")";
      Message("Figyelem", text);
    }
    if (f.VertScrollBar.Visible) f.VertScrollBar.Position = 0;
    // Also runs after a failed inner level, which has been ended with false by then. Its own
    // status is used only if the save had succeeded, so the first error is not overwritten.
    const int end = outer.End(true);
    if (status == 0 && end != 0) {
      // The outermost commit was refused: nothing is stored.
      status = end;
      Message("Figyelem", "Sikertelen mentés (" + std::to_string(status) + ")");
    }
    if (status == 0 && own) snapshot.Committed();
    // After a failure the sheet stays reserved and Editing stays set, so the user can correct the
    // inputs and try again.
    if (status == 0) {
      // Handed on once the commit is visible: whoever waits for the sheet reads it used.
      ReleaseSheet();
      shared.Editing = false;
    }
    // Told once the transaction is over; the inputs stay.
    SheetGone(news, f.cbNaplo, f.cbIgazololapSzam, "TdmTanusitvanyKiadas::Save");
    return status;
  });
}

// --- actions ---

void TdmTanusitvanyKiadas::RunSave(bool print) {
  const char* const function = "TdmTanusitvanyKiadas::RunSave";
  // The only save the window offers is save-and-print; the hidden save asks its right too.
  if (!Shared(function).RightHolds(print ? aNyomtat : aMent, kRightPrint)) return;
  // The subjective check comes first and stops Save when it refuses. The second function does the
  // printing and uses the TAN_ID that Save left in Certificate.
  const bool saved = SaveWithActionsHeld(
      TanusitvanyActionList, [this] { return CheckSubjectiveRating() && Save() == 0; },
      [&] {
        const AnsiString tanId = HostText(Certificate->Certificate.TAN_ID);
        if (print) {
          if (!dmStatEc) throw QorExceptBaseArg(8, QOR_POS("TdmTanusitvanyKiadas::aNyomtatExecute"), StrVector("dmStatEc"));
          dmStatEc->PrintCertificate(tanId, true);
        }
        PrintCertificateReceipt(tanId);
      },
      function);
  if (!saved) return;
  // Keeps the same certificate from being saved twice; after printing, the Init call below works
  // out both actions anew.
  aMent->SetEnabled(false);
  if (print) aNyomtat->SetEnabled(false);
  if (TCustomForm* form = TdmShared::GetParentForm(fraTanusitvanyKiadas)) form->SetModalResult(mrOk);
  // Blanks the frame for the next vehicle and, through the null values, lets go of the host's
  // measurement record.
  if (print) Init(false, nullptr, 0, 0, nullptr);
}

void TdmTanusitvanyKiadas::aMentExecute(TObject*) { RunSave(false); }
void TdmTanusitvanyKiadas::aNyomtatExecute(TObject*) { RunSave(true); }
void TdmTanusitvanyKiadas::aIgazololapKeresExecute(TObject*) {}

// Only sets the result of the surrounding form; a reserved sheet is given back in OnFrameClose.
void TdmTanusitvanyKiadas::aMegsemExecute(TObject*) {
  if (TCustomForm* form = TdmShared::GetParentForm(fraTanusitvanyKiadas)) form->SetModalResult(mrCancel);
}

void TdmTanusitvanyKiadas::aRendszamKeresExecute(TObject*) { VehicleSearch(KEY_Gepjarmu_GJ_RENDSZAM); }
void TdmTanusitvanyKiadas::aAlvazszamKeresExecute(TObject*) { VehicleSearch(KEY_Gepjarmu_GJ_ALVAZSZAM); }

void TdmTanusitvanyKiadas::VehicleSearch(int searchKey) {
  const char* const function = "TdmTanusitvanyKiadas::VehicleSearch";
  SearchVehicle(Frame(function), searchKey, function);
}

void TdmTanusitvanyKiadas::VehicleTaken(int searchKey) {
  // After a chassis search the OBD box and its panel stay as they were.
  if (searchKey != KEY_Gepjarmu_GJ_RENDSZAM) return;
  TfraTanusitvanyKiadas& f = Frame("TdmTanusitvanyKiadas::VehicleSearch");
  // A tick left over from the previous vehicle would let CheckRow pass types 6 and 16 unchecked.
  f.cbOBD->SetChecked(false);
  f.pOBD->SetVisible(IsKey(HostText(Certificate->Vehicle.KVO_ID), {10, 13}));
}

void TdmTanusitvanyKiadas::aUgyintKeresExecute(TObject*) { PickJobStaff(true, "TdmTanusitvanyKiadas::PickStaff"); }
void TdmTanusitvanyKiadas::aTanadKeresExecute(TObject*) { PickJobStaff(false, "TdmTanusitvanyKiadas::PickStaff"); }
