/*
 * Runs a measurement-only certificate job on the frame fraCsakMeres, from choosing the vehicle to
 * the saved and printed certificate. Init comes first, as it loads the ratings, sticker colours
 * and formats that later selections are looked up in. The vehicle comes from the host through Init
 * or from VehicleSearch, and ApplySheetFormat then builds the check list and the grid for the
 * chosen format. Process carries vehicle, staff, validity and certificate between the steps, while
 * grid row r belongs to MeasurementTypes[r - 1]. RunSave makes the checks and calls
 * SaveMeasurement, which writes within one transaction level and passes factory values back to the
 * host's record.
 */
#include "measureonly/dm_CsakMeres.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/frm_InfoWin.h"
#include "dbclient/DbTransLevel.h"
#include "base/ClassicText.h"
#include "foundation/QorUtils.h"
#include "issuing/dm_StatEc.h"
#include "platform/vcl/Dialogs.h"
#include "measureonly/fra_CsakMeres.h"
#include "process/ProcessFrame.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"
#include "process/TechGrid.h"
#include "process/frm_DolgozoKereses.h"

TdmCsakMeres* dmCsakMeres = nullptr;

using tanbase::HostText;
using tanbase::SetHostText;

namespace {

using namespace ecknaplo;

using namespace tanbase;  // the shared screen helpers

template <class T>
void Put(HostMeasurementValues& v, size_t offset, T value) {
  PutHostValue(v, offset, value);
}

// Throws when the frame is missing, so callers may use the reference without a test; function
// names the caller in the exception.
TfraCsakMeres& Frame(const char* function) {
  if (!fraCsakMeres) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("fraCsakMeres"));
  return *fraCsakMeres;
}

void Message(const char* caption, const char* title, const AnsiString& text) { InfoMessage(caption, title, text); }

// The 8-digit edits of a job: the number as an unsigned decimal, or a refusal when it does
// not fit.
bool FitsEdit(int value, const char* what, AnsiString& text) {
  // The cast turns a negative number into a ten-digit one, so it is refused as well: -1 becomes
  // 4294967295. 99999999 still fits, 100000000 does not.
  text = std::to_string(static_cast<uint32_t>(value));
  if (text.size() <= 8) return true;
  Message("Csak mérés", "Hiba",
          AnsiString(what) + " (" + text + ") nem fér el a legfeljebb 8 számjegyű mezőben, a munka nem nyitható meg!");
  return false;
}

constexpr int kRightChassisSearch = 33;
constexpr int kRightPlateSearch = 32;

}  // namespace

// The buffer must hold at least 20 bytes: up to 19 characters and the terminator. A longer text,
// possible with a small radix, loses its last digits.
char* LongToText(long value, char* buffer, int radix) {
  const std::string text = qorutils::NumToString(value, radix);
  const size_t n = text.size() < 19 ? text.size() : 19;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

TdmCsakMeres::TdmCsakMeres(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmCsakMeres");
  CsakMeresActionList = NewJobActionList(this, "CsakMeresActionList");
  const JobActionMaker<TdmCsakMeres> action(this, CsakMeresActionList);
  aMegsem = action("aMegsem", "Mégsem", "", 0, &TdmCsakMeres::aMegsemExecute);
  // Stays hidden for a job started by a search; Init shows it when the host opens the job.
  aMegsem->SetVisible(false);
  aRendszamKereses =
      action("aRendszamKereses", "Rendszám keresése", "Rendszám keresése", 14, &TdmCsakMeres::aRendszamKeresesExecute);
  aAlvazszamKereses = action("aAlvazszamKereses", "Alvázszám keresése", "Alvázszám keresése", 12,
                             &TdmCsakMeres::aAlvazszamKeresesExecute);
  aUgyintKeres = action("aUgyintKeres", "...", "Ügyintéző keresése", -1, &TdmCsakMeres::aUgyintKeresExecute);
  aMent = action("aMent", "Mentés", "Mentés", 4, &TdmCsakMeres::aMentExecute);
  // Hidden, yet UpdateActionState still sets whether it is enabled.
  aMent->SetVisible(false);
  aNyomtat = action("aNyomtat", "Mentés-Nyomtatás", "Nyomtatás", 10, &TdmCsakMeres::aNyomtatExecute);
  aTanadKeres = action("aTanadKeres", "...", "Tanúsítványadó", -1, &TdmCsakMeres::aTanadKeresExecute);
  Process = new TTanusitvanyBase(this);
}

TdmCsakMeres::~TdmCsakMeres() = default;

// --- set-up and display ---

void TdmCsakMeres::ResetFrame() {
  TfraCsakMeres& f = Frame("TdmCsakMeres::Init");
  procframe::ClearJobFrame(f);
  ShowWindowDates(false);
  f.cbFelulvizsgalatMinositese->Items().Clear();
  f.cbPlakettSzin->Items().Clear();
}

// laKelt the server's date; laErv that date plus the validity years, or blanks.
void TdmCsakMeres::ShowWindowDates(bool valid) {
  TfraCsakMeres& f = Frame("TdmCsakMeres::ShowWindowDates");
  // The date comes from the server, so the clock of the workstation has no influence on the dates
  // shown.
  const TDateTime today = tanbase::Shared("TdmCsakMeres::ShowWindowDates").GetServerTime();
  f.laKelt->SetCaption(DateText(today));
  f.laErv->SetCaption(valid ? DateText(AddYears(today, Process->Validity.years)) : AnsiString("__.__.__"));
}

// Returns 0 when the frame is ready, the status of a failed load or of SetVehicle, or -1 when a
// number does not fit its edit. With firstLoad the user searches for the vehicle; without it the
// host's vehicle is taken and the searches are hidden. The values pointer is kept and not copied,
// so the host's record must outlive the job; null means there is nothing to show or write back.
int TdmCsakMeres::Init(bool firstLoad, const char* vehicleId, int worksheetNo, int odometer,
                       HostMeasurementValues* values) {
  HostValues = values;
  TdmShared& shared = tanbase::Shared("TdmCsakMeres::Init");
  aAlvazszamKereses->SetEnabled(shared.HasRight(kRightChassisSearch));
  aRendszamKereses->SetEnabled(shared.HasRight(kRightPlateSearch));
  ResetFrame();
  // ResetFrame has already thrown if there is no frame, so the plain dereference holds here.
  TfraCsakMeres& f = *fraCsakMeres;

  if (const int st = LoadRows(Ratings, REC_Minosites, "TdmCsakMeres::Init")) return st;
  FillCombo(f.cbFelulvizsgalatMinositese, Ratings, &Minosites::MIN_NEV);
  if (const int st = LoadRows(StickerColours, REC_Plakett_szin, "TdmCsakMeres::Init")) return st;
  FillCombo(f.cbPlakettSzin, StickerColours, &Plakett_szin::PLASZ_NEV);
  f.cbFelulvizsgalatMinositese->SetItemIndex(0);
  f.cbPlakettSzin->SetItemIndex(0);
  f.cbFormatum->Items().Clear();
  if (const int st = LoadRows(Formats, REC_Igazololap_tipus, "TdmCsakMeres::Init")) return st;
  FillCombo(f.cbFormatum, Formats, &Igazololap_tipus::IGT_NEV);
  // Rating and colour start on their first item, but the format starts unselected, which keeps
  // printing disabled until one is chosen.
  f.cbFormatum->SetItemIndex(-1);

  ClearInput();
  Process->LoadStation();
  Process->RecheckStaff();

  if (!firstLoad) {
    aAlvazszamKereses->SetVisible(false);
    aRendszamKereses->SetVisible(false);
    aMegsem->SetVisible(true);
    if (vehicleId) {
      AnsiString worksheetText, odometerText;
      // Both numbers are tested before SetVehicle, so a refusal leaves no vehicle loaded. The
      // second test is skipped when the first fails, which gives one message at most.
      if (!FitsEdit(worksheetNo, "A munkalapszám", worksheetText) ||
          !FitsEdit(odometer, "A kilométeróra-állás", odometerText))
        return -1;
      if (const int st = Process->SetVehicle(vehicleId)) return st;
      ShowCertificateData();
      UpdateActionState(true);
      shared.Editing = true;
      // The host's worksheet number and odometer are fixed for the job: greyed, read-only and left
      // out of the tab order.
      for (auto [edit, text] : {std::pair{f.meMunkalapszam, worksheetText}, std::pair{f.meKMOraallas, odometerText}}) {
        edit->Color = clBtnFace;
        edit->SetText(text);
        edit->ReadOnly = true;
        edit->TabStop = false;
      }
      // The focus skips the worksheet edit, which has just been locked, and goes to the control
      // after it.
      if (TCustomForm* form = TdmShared::GetParentForm(&f))
        if (TWinControl* next = TdmShared::NextTabControl(f.meMunkalapszam)) form->SetActiveControl(next);
    }
  }
  UpdateActionState(true);
  ShowCertificateData();
  return 0;
}

void TdmCsakMeres::ShowCertificateData() {
  TfraCsakMeres& f = Frame("TdmCsakMeres::ShowCertificateData");
  const TTanusitvanyBase& p = *Process;
  procframe::ShowJobData(f, p);
  const Gepjarmu& v = p.Vehicle;
  const AnsiString fuel = HostText(v.HA_ID), envClass = HostText(v.KVO_ID);
  // The colour is the user's choice for fuel 5 with class 8 or 9, and for fuel 8 with class 9;
  // otherwise it follows from the validity. Fuel 8 with class 8, for example, locks the combo on
  // Validity.colourId. A free combo starts empty, and since UpdateActionState wants a colour, an
  // ordinary save waits for the choice.
  const bool free = (fuel == Key(5) && IsKey(envClass, {8, 9})) || (fuel == Key(8) && envClass == Key(9));
  f.cbPlakettSzin->SetEnabled(free);
  if (free)
    f.cbPlakettSzin->SetItemIndex(-1);
  else
    SelectPosition(f.cbPlakettSzin, FindRow(StickerColours, &Plakett_szin::PLASZ_ID, p.Validity.colourId));
}

// Drops the vehicle together with the typed numbers and the loaded checks, so nothing of the
// previous job is carried into the next one.
void TdmCsakMeres::ClearInput() {
  ForgetVehicle(*Process);
  TfraCsakMeres& f = Frame("TdmCsakMeres::ClearInput");
  f.meMunkalapszam->SetText("");
  f.meKMOraallas->SetText("");
  SubjectiveChecks.clear();
}

int TdmCsakMeres::LoadSubjectiveChecks(AnsiString formatId) {
  return LoadCheckList(Frame("TdmCsakMeres::LoadSubjectiveChecks").lvSzemrevetelezes, SubjectiveChecks, formatId,
                       "TdmCsakMeres::LoadSubjectiveChecks");
}

// --- technical-data grid ---

AnsiString TdmCsakMeres::RowTypeId(int row) const {
  // Grid row 0 has no type, so row 1 reads MeasurementTypes[0]. A row outside 1 to the number of
  // types gives an empty id instead of an invalid access.
  if (row < 1 || static_cast<size_t>(row) > MeasurementTypes.size()) return "";
  return HostText(MeasurementTypes[static_cast<size_t>(row - 1)].MTIP_ID);
}

// Fuel keys 4 and 5 count here; IsGasFuelled adds 6 and 7, so a vehicle that passes this test
// passes that one too.
bool TdmCsakMeres::IsGasOnly() const { return IsKey(HostText(Process->Vehicle.HA_ID), {4, 5}); }
bool TdmCsakMeres::IsGasFuelled() const { return IsKey(HostText(Process->Vehicle.HA_ID), {4, 5, 6, 7}); }

int TdmCsakMeres::BuildGrid(AnsiString formatId) {
  TStringGrid* g = Frame("TdmCsakMeres::BuildGrid").sgTechnikaiAdatok;
  if (const int st = techgrid::Build(g, MeasurementTypes, formatId, IsGasFuelled(), "TdmCsakMeres::BuildGrid")) return st;
  // Without a host record the factory column stays as techgrid::Build left it. A format id not
  // found in Formats selects the layout without the petrol value set.
  if (HostValues) {
    const int pos = FindRow(Formats, &Igazololap_tipus::IGT_ID, formatId);
    techgrid::FillFactoryColumn(g, *HostValues, pos >= 0 && tanbase::UsesPetrolValueSet(Formats[static_cast<size_t>(pos)]));
  }
  return 0;
}

// Looks at the cells right of column 0 and below row 0, untrimmed: a single space already makes
// the grid non-empty. A grid without such cells counts as empty.
bool TdmCsakMeres::IsGridEmpty() {
  const TStringGrid* g = Frame("TdmCsakMeres::IsGridEmpty").sgTechnikaiAdatok;
  for (int r = 1; r < g->RowCount(); ++r)
    for (int c = 1; c < g->ColCount(); ++c)
      if (!g->Cells(c, r).empty()) return false;
  return true;
}

// The first letter of the format's name decides, in either case, so renaming a format in the
// database can change the answer. No frame or no chosen format means false.
bool TdmCsakMeres::IsDieselFormat() const {
  if (!fraCsakMeres) return false;
  const AnsiString name = fraCsakMeres->cbFormatum->Text();
  return !name.empty() && classic::ToUpper(name[0]) == 'D';
}

bool TdmCsakMeres::IsGridComplete() {
  const TStringGrid* g = Frame("TdmCsakMeres::IsGridComplete").sgTechnikaiAdatok;
  // The predicate accepts the rows whose type Process reports as numeric, and type 1 in any case.
  return techgrid::Complete(g, IsDieselFormat(), IsGasOnly(), [this](int r) {
    const AnsiString id = RowTypeId(r);
    return Process->IsNumericParam(id) || id == tanbase::kId1;
  });
}

// With apply false the actions stay untouched and only the answer is given: whether a save or a
// print would be possible. All five texts have to be filled for an ordinary save.
bool TdmCsakMeres::UpdateActionState(bool apply) {
  if (!fraCsakMeres) return false;
  TfraCsakMeres& f = *fraCsakMeres;
  bool save = true;
  for (const AnsiString& text : {f.ebUgyintezo->Text(), f.ebFelulvizsgalatVegzo->Text(), f.meMunkalapszam->Text(),
                                 f.meKMOraallas->Text(), f.cbPlakettSzin->Text()})
    if (!Filled(text)) save = false;
  const bool complete = IsGridComplete();
  // A wholly empty grid may be saved and a complete one may be saved and printed, but a
  // half-filled one blocks both. With all texts filled, an empty grid and rating 1, save is true
  // and print is false.
  save = save && (IsGridEmpty() || complete);
  bool print = save && complete;
  // Rating 3 allows printing whatever the grid and the texts hold, provided a format is chosen.
  if (f.cbFelulvizsgalatMinositese->ItemIndex() >= 0 && SelectedRatingId() == tanbase::kId3) print = true;
  // Without a chosen format the certificate could not be printed anywhere: no save either.
  if (!SelectedFormat()) print = false;
  if (apply) {
    aMent->SetEnabled(save);
    aNyomtat->SetEnabled(print);
  }
  return print || save;
}

// --- selections ---

AnsiString TdmCsakMeres::SelectedRatingId() const {
  // An empty id stands for a missing frame, so callers that compare it with a key need no test of
  // their own.
  return fraCsakMeres ? SelectedRowId(fraCsakMeres->cbFelulvizsgalatMinositese, Ratings, &Minosites::MIN_ID) : "";
}

const Igazololap_tipus* TdmCsakMeres::SelectedFormat() const {
  if (!fraCsakMeres) return nullptr;
  // The lookup goes by the shown name and not by ItemIndex, because the sorted combo need not
  // follow the order of Formats. The returned pointer points into that vector and is valid only
  // until Init loads it again.
  const int pos = FindRow(Formats, &Igazololap_tipus::IGT_NEV, fraCsakMeres->cbFormatum->Text());
  return pos < 0 ? nullptr : &Formats[static_cast<size_t>(pos)];
}

AnsiString TdmCsakMeres::SelectedColourId() const {
  return fraCsakMeres ? SelectedRowId(fraCsakMeres->cbPlakettSzin, StickerColours, &Plakett_szin::PLASZ_ID) : "";
}

// --- format and validation ---

int TdmCsakMeres::ShowInfoWindow(AnsiString caption, AnsiString title, AnsiString text, bool ok, bool yes,
                                 bool cancel, int width, int height) {
  return InfoWindow(caption, title, text, ok, yes, cancel, width, height);
}

void TdmCsakMeres::ApplySheetFormat() {
  TfraCsakMeres& f = Frame("TdmCsakMeres::ApplySheetFormat");
  // No selection is a normal state after a search that found several sheet types; the grid and the
  // validity then wait for the choice.
  if (f.cbFormatum->ItemIndex() < 0) return;
  const Igazololap_tipus* format = SelectedFormat();
  if (!format) return;
  const AnsiString formatId = HostText(format->IGT_ID);
  LoadSubjectiveChecks(formatId);
  BuildGrid(formatId);

  const Gepjarmu& v = Process->Vehicle;
  // The year is the first four digits of the stored number, so one that begins with 2005 gives
  // 2005.
  const int year = tanbase::LeadingInt(std::to_string(v.GJ_FORGALOMBA).substr(0, 4));
  AnsiString usage = HostText(v.SZH_ID);
  // Usages above 2 share the validity rule of usage 2: 3 is looked up as 2, while 1 stays 1.
  if (tanbase::LeadingInt(usage) > 2) usage = tanbase::kId2;
  TdmShared& shared = tanbase::Shared("TdmCsakMeres::ApplySheetFormat");
  // The result goes into Process->Validity, from which the shown expiry, the sticker colour and
  // the validity written by SaveMeasurement are all taken.
  const bool found = shared.FindValidity(year, HostText(v.HA_ID), HostText(v.KVO_ID), usage, formatId,
                                         HostText(v.MKK_ID), &Process->Validity);
  if (!found) {
    Message("Csak mérés", "Figyelem", "Az autóadatok alapján a plakettszín és az évjárat nem meghatározható!");
    f.cbPlakettSzin->SetItemIndex(-1);
  }
  ShowWindowDates(found);
  SelectPosition(f.cbPlakettSzin, FindRow(StickerColours, &Plakett_szin::PLASZ_ID, Process->Validity.colourId));
}

// Ratings 1 and 2 require every check to carry image 1 or 2; one other image is enough to refuse
// them. Other ratings pass whatever the list shows, and an empty list passes too.
bool TdmCsakMeres::CheckQualifiedRating() {
  const TListItems& items = Frame("TdmCsakMeres::CheckQualifiedRating").lvSzemrevetelezes->Items();
  bool allPassed = true;
  for (int i = 0; i < items.Count(); ++i) {
    const int status = items[i]->SubItemImages(0);
    if (status != 1 && status != 2) allPassed = false;
  }
  if (allPassed) return true;
  if (!IsKey(SelectedRatingId(), {1, 2})) return true;
  Message("Csak mérés", "Hiba",
          "Csak akkor adható megfelelő minősítés, ha a szubjektív vizsgálat teljes mértékben sikeres volt.");
  return false;
}

bool TdmCsakMeres::CheckLimits() {
  // Limits matter only for ratings 1 and 2; with another rating, values beyond the limits may be
  // saved.
  if (!IsKey(SelectedRatingId(), {1, 2})) return true;
  const TStringGrid* g = Frame("TdmCsakMeres::CheckLimits").sgTechnikaiAdatok;
  // VehicleSearch sets the column count to 0, so ratings 1 and 2 cannot pass before a grid has
  // been built again.
  if (g->ColCount() < 3) return false;
  const uint8_t mode = LimitMode(g, IsGasOnly());
  return WalkLimitRows(
      g, MeasurementTypes.size(), [&](int r) { return CheckRowLimits(r, mode); },
      [](const char* text) { Message("Tanúsítvány kiadás", "Hiba", text); });
}

// False refuses the save. r must lie between 1 and the number of types, since the type is read at
// r - 1 without a range test, and the frame must exist, which CheckLimits has ensured. The type id
// selects the comparison; an id in none of the branches passes.
bool TdmCsakMeres::CheckRowLimits(int r, uint8_t mode) {
  const TfraCsakMeres& f = *fraCsakMeres;
  const TStringGrid* g = f.sgTechnikaiAdatok;
  const LimitCells cells = ReadLimitCells(g, r);
  const AnsiString &factory = cells.factory, &limit = cells.limit, &measured = cells.measured, &gas = cells.gas;
  const Meres_tipus& type = MeasurementTypes[static_cast<size_t>(r - 1)];
  const AnsiString id = HostText(type.MTIP_ID);
  // The parameter item only for a row that is checked: a type without one fails there.
  const auto check = [&](const AnsiString& fac, const AnsiString& lim, uint8_t comparison, bool gasNotAbove,
                         bool skipGasLower) {
    return CheckLimitRow(*Process, type, cells, mode, fac, lim, comparison, gasNotAbove, skipGasLower);
  };
  const bool anyValue = !measured.empty() || !gas.empty();

  if (IsKey(id, {1, 11})) {
    // Vehicles with BES_ID 2 or 11 are exempt from the temperature row, its factory value
    // included.
    if (IsKey(HostText(Process->Vehicle.BES_ID), {2, 11})) return true;
    if (Filled(factory) && std::atol(factory.c_str()) < 50) {
      Message("Tanúsítvány kiadás", "Hiba", "A motorhőmérséklet gyári határértéke nem lehet kisebb 50°C-nál.");
      return false;
    }
    // Without a factory value the lower limit is 50. With one, for instance 80, the row's own
    // factory and limit cells are compared; a factory value of 45 was refused above.
    return factory.empty() ? check("", "50", dcmMinimum, false, false)
                           : check(factory, limit, dcmMinimum, false, false);
  }
  // These rows are optional: with both the measured and the gas cell empty they pass, but one
  // filled cell brings the maximum check.
  if (IsKey(id, {4, 12, 19})) return anyValue ? check(factory, limit, dcmMaximum, false, false) : true;
  if (IsKey(id, {5, 6, 8, 16})) {
    // With the OBD box ticked, types 5, 6 and 16 are not compared with limits; instead the
    // measured cell of type 5 must name the method. Type 8 is still compared.
    if (f.cbOBD->Checked() && id != Key(8)) {
      // The measured cell of the row of type 5, where the format has that row.
      for (size_t i = 0; i < MeasurementTypes.size(); ++i) {
        if (HostText(MeasurementTypes[i].MTIP_ID) != Key(5)) continue;
        // Column 3 holds the measured value, and index i stands on grid row i + 1. The trimmed
        // text must match exactly, so "obd" in small letters is refused.
        const AnsiString obd = Trim(g->Cells(3, static_cast<int>(i) + 1));
        if (obd != "OBD" && obd != "EOBD") {
          Message("Tanúsítvány kiadás", "Hiba", "Nincs megadva hogy a mérés OBD vagy EOBD méréssel történik!");
          return false;
        }
        break;
      }
      return true;
    }
    // The comparison is one of texts: 196907 is checked, 196906 and 195001 pass without a
    // comparison. For six-digit numbers this gives the same order as comparing the values.
    if (std::to_string(Process->Vehicle.GJ_FORGALOMBA) > "196906") return check(factory, limit, dcmMaximum, true, true);
    return true;
  }
  if (IsKey(id, {7, 13, 14, 15})) return check(factory, limit, dcmMaximum, false, false);
  // Optional like types 4, 12 and 19, but a value that is given must match exactly instead of
  // staying below a maximum.
  if (IsKey(id, {17, 18})) return anyValue ? check(factory, limit, dcmExact, false, false) : true;
  return true;
}

// --- save ---

void TdmCsakMeres::WriteBackFactoryValue(int row, AnsiString text, bool layout1) {
  if (!HostValues) return;
  HostMeasurementValues& v = *HostValues;
  // The two text rows are kept as typed; the others keep only their number characters.
  const bool textRow = layout1 ? row == 2 || row == 3 : row == 7 || row == 8;
  const AnsiString t = textRow ? text : NumberChars(text);
  const DashRange range = SplitAtDash(t);
  const AnsiString& first = range.low;
  const AnsiString& second = range.high;
  // Without a dash the whole text is converted, even an empty one.
  const bool convertSecond = t.find('-') == AnsiString::npos || range.hasHigh;
  const auto intRange = [&](size_t low, size_t high) {
    // The low number is stored before the second text is converted, so a failure there leaves the
    // new low beside the old high.
    Put<int32_t>(v, low, StrToInt(first));
    if (convertSecond) Put<int32_t>(v, high, StrToInt(second));
  };
  const auto commaRange = [&](size_t low, size_t high) {
    // Both fields are zeroed first, so a failed conversion leaves 0 in them and not the number of
    // an earlier job.
    Put<double>(v, low, 0.0);
    Put<double>(v, high, 0.0);
    if (t == "---") return;
    Put<double>(v, low, CommaToDouble(first));
    if (convertSecond) Put<double>(v, high, CommaToDouble(second));
  };
  const auto pointNumber = [&](size_t at) { Put<double>(v, at, LeadingNumber(t)); };
  const auto textField = [&](char* field, size_t width) {
    // The whole field is cleared and at most width - 1 characters are copied, so it ends with a
    // zero byte: a field of 10 bytes keeps 9 characters.
    std::memset(field, 0, width);
    std::memcpy(field, t.data(), t.size() < width - 1 ? t.size() : width - 1);
  };
  try {
    if (layout1) {
      // The cases are grid rows and not type ids, so they rely on the order in which the format
      // lists its types. A change in that order would send values to the wrong fields.
      switch (row) {
        case 1: Put<int32_t>(v, offsetof(HostMeasurementValues, value0), StrToInt(t)); break;
        case 2: textField(v.aText12, sizeof v.aText12); break;
        case 3: textField(v.aText43, sizeof v.aText43); break;
        case 4: intRange(offsetof(HostMeasurementValues, low4), offsetof(HostMeasurementValues, high8)); break;
        case 5: {
          const std::locale& loc = qorutils::DefaultLocale();
          // Unlike commaRange, this row does not zero its fields first; an old number stays until
          // its conversion has succeeded.
          Put<double>(v, offsetof(HostMeasurementValues, aLow74), qorutils::ToDouble(PointsForCommas(first), &loc, true));
          if (convertSecond)
            Put<double>(v, offsetof(HostMeasurementValues, aHigh82),
                        qorutils::ToDouble(PointsForCommas(second), &loc, true));
          break;
        }
        case 6: pointNumber(offsetof(HostMeasurementValues, aValue98)); break;
        case 7: intRange(offsetof(HostMeasurementValues, aLow106), offsetof(HostMeasurementValues, aHigh110)); break;
        case 8: pointNumber(offsetof(HostMeasurementValues, aValue122)); break;
        case 9: commaRange(offsetof(HostMeasurementValues, aLow184), offsetof(HostMeasurementValues, aHigh192)); break;
        case 10: commaRange(offsetof(HostMeasurementValues, aLow200), offsetof(HostMeasurementValues, aHigh208)); break;
        default: break;
      }
    } else {
      switch (row) {
        case 1: Put<int32_t>(v, offsetof(HostMeasurementValues, value0), StrToInt(t)); break;
        case 2: intRange(offsetof(HostMeasurementValues, low4), offsetof(HostMeasurementValues, high8)); break;
        case 3: intRange(offsetof(HostMeasurementValues, bLow130), offsetof(HostMeasurementValues, bHigh134)); break;
        case 4:
        case 5: {
          const size_t at = row == 4 ? offsetof(HostMeasurementValues, bValue138) : offsetof(HostMeasurementValues, bValue146);
          // Zeroed first, so a text that cannot be converted leaves 0. Rows 4 and 5 differ only in
          // the field they fill.
          Put<double>(v, at, 0.0);
          Put<double>(v, at, CommaToDouble(t));
          break;
        }
        case 6: pointNumber(offsetof(HostMeasurementValues, bValue174)); break;
        // Only the first character of the text is kept.
        case 7: v.bChar182 = t.empty() ? '\0' : t[0]; break;
        case 8: v.bChar183 = t.empty() ? '\0' : t[0]; break;
        default: break;
      }
    }
  } catch (const EConvertError&) {
    // The row's write-back ends; what was stored before stays.
  }
}

// Writes, for each type, the measured result, its factory and limit rows, and the gas result when
// the grid has five columns. Stops at the first failing insert and returns its status, which makes
// SaveMeasurement roll everything back.
int TdmCsakMeres::InsertResultRows(const AnsiString& tanId, bool layout1, bool writeBack) {
  const char* const function = "TdmCsakMeres::SaveMeasurement";
  const TStringGrid* g = fraCsakMeres->sgTechnikaiAdatok;
  const auto orMissing = [](const AnsiString& text, bool missing) {
    return missing || !Filled(text) ? AnsiString("---") : text;
  };
  for (size_t i = 0; i < MeasurementTypes.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    const AnsiString factory = g->Cells(1, r), limit = g->Cells(2, r), measured = g->Cells(3, r), gas = g->Cells(4, r);
    const AnsiString F = Trim(factory);
    const bool missing = F == "---";
    const AnsiString typeId = HostText(MeasurementTypes[i].MTIP_ID);
    AnsiString meeId;
    // The measured value is stored even when the factory cell is "---". The new row's id comes
    // back in meeId, which the two limit rows below refer to, so this insert must come first.
    if (const int st = InsertResultRow(typeId, tanId, orMissing(measured, false), 0, &meeId, function)) return st;
    // Only a real factory value reaches the host's record; an empty cell or "---" leaves the field
    // there alone.
    if (!F.empty() && !missing && writeBack) WriteBackFactoryValue(r, F, layout1);
    if (const int s = InsertLimitRow(meeId, 1, orMissing(factory, missing || F.empty()), function)) return s;
    // A factory cell of "---" blanks the limit and the gas value as well: with limit 50 typed
    // beside it, "---" is still what gets stored.
    if (const int s = InsertLimitRow(meeId, 2, orMissing(limit, missing), function)) return s;
    if (g->ColCount() == 5)
      if (const int s = InsertResultRow(typeId, tanId, orMissing(gas, missing), 1, nullptr, function)) return s;
  }
  return 0;
}

int TdmCsakMeres::SaveMeasurement() {
  TfraCsakMeres& f = Frame("TdmCsakMeres::SaveMeasurement");
  // The host's record as it was: a save that is not committed leaves it so.
  const HostValuesSnapshot snapshot(HostValues);
  return RunJobSave(snapshot, "Tanúsítvány kiadás", [&]() -> int {
    TdmShared& shared = tanbase::Shared("TdmCsakMeres::SaveMeasurement");
    // Both refusals return -1 before the level is opened, so nothing has been written yet.
    if (!StaffMayWork(*Process, "Tanúsítvány kiadás")) return -1;
    if (!CheckLimits()) return -1;

    DbHandler& db = tanbase::SharedDb("TdmCsakMeres::SaveMeasurement");
    int status = 0;
    {
      // Ended on every path: a return or an exception rolls it back.
      DbTransLevel level(db, "Csak kiadás mentése");
      status = level.Status();
      // A level that joined an outer one is not final when it ends here, so only an own level may
      // later mark the host's values as committed.
      const bool own = status == 0 && !db.Joined();
      // From here each step runs only while status is 0, so the first failure is kept and decides
      // between commit and rollback.
      if (status == 0) status = Process->InsertCertificate();
      Naplo log{};
      // The log comes before FillCertificate, which stores its NAP_ID in the certificate.
      if (status == 0) status = Process->OpenReplacementLog(log);
      const Igazololap_tipus* format = SelectedFormat();
      // Without a format (a rating that needs no grid) there is no article and no write-back.
      if (status == 0) {
        const int pos = FindRow(Ratings, &Minosites::MIN_NEV, f.cbFelulvizsgalatMinositese->Text());
        const AnsiString ratingId = pos < 0 ? AnsiString() : HostText(Ratings[static_cast<size_t>(pos)].MIN_ID);
        const AnsiString article = format ? HostText(format->CIK_ID) : AnsiString();
        // Counted from the server's date with the same number of years as the expiry shown in
        // laErv.
        const int validity = TdmShared::DateToInt(AddYears(shared.GetServerTime(), Process->Validity.years));
        status = Process->FillCertificate(SelectedColourId(), HostText(log.NAP_ID), ratingId, f.meKMOraallas->Text(),
                                          f.meMunkalapszam->Text(), article, validity, "", false);
      }
      // Read after the certificate steps; the result and check rows below are all tied to this id.
      const AnsiString tanId = HostText(Process->Certificate.TAN_ID);
      if (status == 0) status = InsertResultRows(tanId, format && tanbase::UsesPetrolValueSet(*format), format != nullptr);
      if (status == 0)
        status = InsertCheckRows(tanId, SubjectiveChecks, f.lvSzemrevetelezes->Items(), "TdmCsakMeres::SaveMeasurement");
      // The optional callback runs inside the level, so a status other than 0 from it undoes the
      // certificate too.
      if (status == 0 && SaveLink) status = SaveLink(&Process->Certificate);
      if (status == 0)
        status = level.End(true);  // a refused commit is a failed save
      else
        level.End(false);
      if (status == 0 && own) snapshot.Committed();
    }
    // The level has been closed by now, so no transaction stays open while the message box waits
    // for the user.
    if (status != 0) {
      snapshot.Restore(status);
      Message("Csak mérés", "Hiba", "Sikertelen mentés (" + std::to_string(status) + ")");
    }
    shared.Editing = false;
    if (f.VertScrollBar.Visible) f.VertScrollBar.Position = 0;
    return status;
  });
}

// --- actions ---

void TdmCsakMeres::RunSave(bool print) {
  // The conditions run from left to right, and the save starts only when the checks before it
  // passed. A plain save has its limits checked too, since SaveMeasurement calls CheckLimits
  // itself.
  const bool saved = SaveWithActionsHeld(
      CsakMeresActionList,
      [&] { return (!print || CheckLimits()) && CheckQualifiedRating() && SaveMeasurement() == 0; },
      [&] {
        if (!print) return;
        if (!dmStatEc) throw QorExceptBaseArg(8, QOR_POS("TdmCsakMeres::aNyomtatExecute"), StrVector("dmStatEc"));
        // Prints by the TAN_ID that the save left in Process->Certificate.
        dmStatEc->PrintCertificate(HostText(Process->Certificate.TAN_ID), true);
      },
      "TdmCsakMeres::RunSave");
  // After a refusal or a failed save the form stays open, so the input can be corrected and saved
  // again.
  if (!saved) return;
  // Both actions are switched off after a success so the same job cannot be saved twice; mrOk then
  // closes a modal parent form.
  aMent->SetEnabled(false);
  aNyomtat->SetEnabled(false);
  if (TCustomForm* form = TdmShared::GetParentForm(fraCsakMeres)) form->SetModalResult(mrOk);
}

void TdmCsakMeres::aMentExecute(TObject*) { RunSave(false); }
void TdmCsakMeres::aNyomtatExecute(TObject*) { RunSave(true); }

void TdmCsakMeres::aMegsemExecute(TObject*) {
  if (TCustomForm* form = TdmShared::GetParentForm(fraCsakMeres)) form->SetModalResult(mrCancel);
}

void TdmCsakMeres::aRendszamKeresesExecute(TObject*) { VehicleSearch(ecknaplo::KEY_Gepjarmu_GJ_RENDSZAM); }
void TdmCsakMeres::aAlvazszamKeresesExecute(TObject*) { VehicleSearch(ecknaplo::KEY_Gepjarmu_GJ_ALVAZSZAM); }

void TdmCsakMeres::VehicleSearch(int searchKey) {
  TfraCsakMeres& f = Frame("TdmCsakMeres::VehicleSearch");
  // The old input and grid go before the selection, so a search that ends without a vehicle leaves
  // none of the previous vehicle's values on the frame.
  ClearInput();
  TStringGrid* g = f.sgTechnikaiAdatok;
  g->SetCells(0, 0, "");
  g->SetColCount(0);
  g->SetRowCount(0);
  Process->SelectVehicle(searchKey, false);
  if (!Process->CheckSelectedVehicle(HostText(Process->Vehicle.GJ_ID))) return;
  std::vector<AnsiString> types;
  Process->GetSheetTypesForFuel(&types, Process->Vehicle);
  if (types.empty()) return;
  // One possible sheet type settles the format, so the combo is set and locked; with several, the
  // user has to choose. The OBD panel is shown for environment classes 10 and 13 and starts
  // unticked.
  if (types.size() == 1) {
    f.cbOBD->SetChecked(false);
    f.pOBD->SetVisible(IsKey(HostText(Process->Vehicle.KVO_ID), {10, 13}));
    // The item that refers to the format of that sheet type (the combo is sorted).
    SelectPosition(f.cbFormatum, FindRow(Formats, &Igazololap_tipus::IGT_ID, types.front()));
    f.cbFormatum->SetEnabled(false);
  } else {
    f.cbFormatum->SetItemIndex(-1);
    f.cbFormatum->SetEnabled(true);
  }
  ShowCertificateData();
  // Follows ShowCertificateData because it looks up the validity for this vehicle and then sets
  // the expiry and the colour from the new result.
  ApplySheetFormat();
  UpdateActionState(true);
  tanbase::Shared("TdmCsakMeres::VehicleSearch").Editing = true;
  // SetFocus raises an exception on a control that cannot take the focus, for instance on a hidden
  // frame, hence the test.
  if (f.meMunkalapszam->CanFocus()) f.meMunkalapszam->SetFocus();
}

void TdmCsakMeres::PickStaff(bool clerk) {
  // The frame is refreshed only when somebody was picked; otherwise the names shown stay as they
  // are.
  if (tanbase::PickStaff(*Process, clerk, "TdmCsakMeres::PickStaff")) ShowCertificateData();
}

void TdmCsakMeres::aUgyintKeresExecute(TObject*) { PickStaff(true); }
void TdmCsakMeres::aTanadKeresExecute(TObject*) { PickStaff(false); }
