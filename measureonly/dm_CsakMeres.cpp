#include "measureonly/dm_CsakMeres.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/frm_InfoWin.h"
#include "foundation/QorUtils.h"
#include "issuing/dm_StatEc.h"
#include "platform/vcl/Dialogs.h"
#include "measureonly/fra_CsakMeres.h"
#include "process/ProcessShared.h"
#include "process/frm_DolgozoKereses.h"

TdmCsakMeres* dmCsakMeres = nullptr;

using tanbase::HostText;
using tanbase::SetHostText;

namespace {

using namespace ecknaplo;

// The fixed code key of n ("00000000000000000000005" for 5).
AnsiString Key(int n) { return tanbase::FormatInt("%023lld", n); }

bool IsKey(const AnsiString& id, std::initializer_list<int> keys) {
  for (int n : keys)
    if (id == Key(n)) return true;
  return false;
}

bool Filled(const AnsiString& text) { return !Trim(text).empty(); }

// A combo item's object as a position in the module's list; -1 for none.
int ItemPosition(const TComboBox* combo, int index) {
  if (index < 0 || index >= combo->Items().Count()) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(combo->Items().Objects(index)));
}
TObject* PositionObject(size_t pos) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(pos)); }

// Fills a combo from rows: each name with its row's position as the object.
template <class Row, size_t N>
void FillCombo(TComboBox* combo, const std::vector<Row>& rows, char (Row::*name)[N]) {
  for (size_t i = 0; i < rows.size(); ++i) combo->Items().AddObject(HostText(rows[i].*name), PositionObject(i));
}

// The id of the row the selected item refers to; "" for none.
template <class Row, size_t N>
AnsiString SelectedRowId(const TComboBox* combo, const std::vector<Row>& rows, char (Row::*id)[N]) {
  const int pos = ItemPosition(combo, combo->ItemIndex());
  if (pos < 0 || static_cast<size_t>(pos) >= rows.size()) return "";
  return HostText(rows[static_cast<size_t>(pos)].*id);
}

// Selects the item that refers to the row at pos (none for -1).
void SelectPosition(TComboBox* combo, int pos) {
  combo->SetItemIndex(pos < 0 ? -1 : combo->Items().IndexOfObject(PositionObject(static_cast<size_t>(pos))));
}

// The position of the first row whose field equals text, locale-aware; -1 for none.
template <class Row, size_t N>
int FindRow(const std::vector<Row>& rows, char (Row::*field)[N], const AnsiString& text) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (AnsiCompareStr(HostText(rows[i].*field), text) == 0) return static_cast<int>(i);
  return -1;
}

// A code list of database 22 into rows; "no rows" counts as success.
template <class Row>
int LoadRows(std::vector<Row>& rows, int recType) {
  rows.clear();
  const int status = tanbase::SharedDb("TdmCsakMeres::Init").GetAllRec(kDbNumber, rows, recType);
  return status == 10002 ? 0 : status;
}

// The VCL's general float text: 15 significant digits with the decimal comma.
AnsiString FloatText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  AnsiString text = buffer;
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

AnsiString PointsForCommas(AnsiString text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return text;
}

// A decimal number with the comma as separator, the whole text (blanks around it allowed);
// EConvertError otherwise.
double CommaToDouble(const AnsiString& text) {
  const AnsiString t = Trim(text);
  if (t.empty() || t.find('.') != AnsiString::npos) throw EConvertError("'" + text + "' is not a valid floating point value");
  const AnsiString c = PointsForCommas(t);
  char* end = nullptr;
  const double v = std::strtod(c.c_str(), &end);
  if (end != c.c_str() + c.size()) throw EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

// Stores a value at a field of the packed host record.
template <class T>
void Put(HostMeasurementValues& v, size_t offset, T value) {
  std::memcpy(reinterpret_cast<char*>(&v) + offset, &value, sizeof value);
}

TDateTime AddYears(TDateTime date, int years) {
  uint16_t y, m, d;
  DecodeDate(date, y, m, d);
  const int year = y + years;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (m == 2 && d == 29 && !leap) d = 28;
  TDateTime result = 0;
  if (!TryEncodeDate(year, m, d, result)) return date;
  return result;
}

AnsiString DateText(TDateTime date) { return FormatDateTime("yyyy.mm.dd", date); }

TfraCsakMeres& Frame(const char* function) {
  if (!fraCsakMeres) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("fraCsakMeres"));
  return *fraCsakMeres;
}

using tanbase::InfoWindow;

// An error or warning with only the OK button, 600 x 300.
void Message(const char* caption, const char* title, const AnsiString& text) {
  InfoWindow(caption, title, text, true, false, false, 600, 300);
}

const char* const kMeasuredValueMessages[18] = {
    "",
    "A gyári intervallum rosszul van megadva! ( %s )",
    "A felügyeleti intervallum rosszul van megadva! ( %s )",
    "Hibás a mért érték! ( %s )",
    "Hibás a gáz mért érték! ( %s )",
    "Hibás ellenőrzés típus! ( %s )",
    "A mért érték kisebb, mint a megadott határérték! ( %s )",
    "A mért érték nagyobb, mint a megadott határérték! ( %s )",
    "A mért gáz érték kisebb, mint a megadott határérték! ( %s )",
    "A mért gáz érték nagyobb, mint a megadott határérték! ( %s )",
    "Túl nagy a gáz érték! ( %s )",
    "Túl kicsi a gáz érték! ( %s )",
    "A gáz érték nem azonos a megadott határértékkel! ( %s )",
    "Túl nagy a mért érték! ( %s )",
    "Túl kicsi a mért érték! ( %s )",
    "A mért érték nem azonos a megadott határértékkel! ( %s )",
    "Hibás mező! ( %s )",
    "Nincs megadva határérték! ( %s )",
};

// The 8-digit edits of a job: the number as an unsigned decimal, or a refusal when it does
// not fit.
bool FitsEdit(int value, const char* what, AnsiString& text) {
  text = std::to_string(static_cast<uint32_t>(value));
  if (text.size() <= 8) return true;
  Message("Csak mérés", "Hiba",
          AnsiString(what) + " (" + text + ") nem fér el a legfeljebb 8 számjegyű mezőben, a munka nem nyitható meg!");
  return false;
}

constexpr int kRightChassisSearch = 33;
constexpr int kRightPlateSearch = 32;

}  // namespace

char* LongToText(long value, char* buffer, int radix) {
  const std::string text = qorutils::NumToString(value, radix);
  const size_t n = text.size() < 19 ? text.size() : 19;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

bool MeasuredValueMessage(Meres_tipus row, int status, int width, int height) {
  if (status == 0) return true;
  AnsiString text;
  if (status > 0 && status <= 17) {
    text = kMeasuredValueMessages[status];
    text.replace(text.find("%s"), 2, HostText(row.MTIP_NEV));
  }
  InfoWindow("Tanúsítvány kiadás", "Hiba", text, true, false, false, width, height);
  return false;
}

TdmCsakMeres::TdmCsakMeres(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmCsakMeres");
  CsakMeresActionList = new TActionList(this);
  CsakMeresActionList->SetName("CsakMeresActionList");
  if (dmShared) CsakMeresActionList->Images = dmShared->ilSharedToolbar;
  const auto action = [this](const char* name, const char* caption, const char* hint, int image, bool visible,
                             void (TdmCsakMeres::*handler)(TObject*)) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetHint(hint);
    a->SetImageIndex(image);
    a->SetVisible(visible);
    a->SetActionList(CsakMeresActionList);
    a->OnExecute = [this, handler](TObject* s) { (this->*handler)(s); };
    return a;
  };
  aMegsem = action("aMegsem", "Mégsem", "", 0, false, &TdmCsakMeres::aMegsemExecute);
  aRendszamKereses = action("aRendszamKereses", "Rendszám keresése", "Rendszám keresése", 14, true,
                            &TdmCsakMeres::aRendszamKeresesExecute);
  aAlvazszamKereses = action("aAlvazszamKereses", "Alvázszám keresése", "Alvázszám keresése", 12, true,
                             &TdmCsakMeres::aAlvazszamKeresesExecute);
  aUgyintKeres = action("aUgyintKeres", "...", "Ügyintéző keresése", -1, true, &TdmCsakMeres::aUgyintKeresExecute);
  aMent = action("aMent", "Mentés", "Mentés", 4, false, &TdmCsakMeres::aMentExecute);
  aNyomtat = action("aNyomtat", "Mentés-Nyomtatás", "Nyomtatás", 10, true, &TdmCsakMeres::aNyomtatExecute);
  aTanadKeres = action("aTanadKeres", "...", "Tanúsítványadó", -1, true, &TdmCsakMeres::aTanadKeresExecute);
  Process = new TTanusitvanyBase(this);
}

TdmCsakMeres::~TdmCsakMeres() = default;

// --- set-up and display ---

void TdmCsakMeres::ResetFrame() {
  TfraCsakMeres& f = Frame("TdmCsakMeres::Init");
  for (TLabel* l : {f.lFHNeve, f.lFHCime, f.lTULNeve, f.lTULCime, f.lRendszam, f.lGyartmany, f.lTipusKivitel,
                    f.lAlvazszam, f.lHajtoanyag, f.lGyartmanyKodszam, f.lTipusKodszam, f.lMotorTipusJel,
                    f.lMotorKivitelKeverek, f.lGyartasiEv, f.lJarmufajta, f.lKornyOsztaly, f.lHasznalatModja})
    l->SetCaption("");
  ShowWindowDates(false);
  for (TCustomEdit* e : {static_cast<TCustomEdit*>(f.meMunkalapszam), static_cast<TCustomEdit*>(f.meKMOraallas),
                         static_cast<TCustomEdit*>(f.meForgHelyEv), static_cast<TCustomEdit*>(f.ebFelulvizsgalatVegzo),
                         static_cast<TCustomEdit*>(f.ebUgyintezo)})
    e->SetText("");
  f.lvSzemrevetelezes->Items().Clear();
  TStringGrid* g = f.sgTechnikaiAdatok;
  g->SetColCount(1);
  g->SetRowCount(2);
  g->SetFixedRows(1);
  g->SetCells(0, 0, "");
  g->SetCells(0, 1, "");
  f.cbOBD->SetChecked(false);
  f.pOBD->SetVisible(false);
  f.cbFelulvizsgalatMinositese->Items().Clear();
  f.cbPlakettSzin->Items().Clear();
}

// laKelt the server's date; laErv that date plus the validity years, or blanks.
void TdmCsakMeres::ShowWindowDates(bool valid) {
  TfraCsakMeres& f = Frame("TdmCsakMeres::ShowWindowDates");
  const TDateTime today = tanbase::Shared("TdmCsakMeres::ShowWindowDates").GetServerTime();
  f.laKelt->SetCaption(DateText(today));
  f.laErv->SetCaption(valid ? DateText(AddYears(today, Process->Validity.years)) : AnsiString("__.__.__"));
}

int TdmCsakMeres::Init(bool firstLoad, const char* vehicleId, int worksheetNo, int odometer,
                       HostMeasurementValues* values) {
  HostValues = values;
  TdmShared& shared = tanbase::Shared("TdmCsakMeres::Init");
  aAlvazszamKereses->SetEnabled(shared.HasRight(kRightChassisSearch));
  aRendszamKereses->SetEnabled(shared.HasRight(kRightPlateSearch));
  ResetFrame();
  TfraCsakMeres& f = *fraCsakMeres;

  if (const int st = LoadRows(Ratings, REC_Minosites)) return st;
  FillCombo(f.cbFelulvizsgalatMinositese, Ratings, &Minosites::MIN_NEV);
  if (const int st = LoadRows(StickerColours, REC_Plakett_szin)) return st;
  FillCombo(f.cbPlakettSzin, StickerColours, &Plakett_szin::PLASZ_NEV);
  f.cbFelulvizsgalatMinositese->SetItemIndex(0);
  f.cbPlakettSzin->SetItemIndex(0);
  f.cbFormatum->Items().Clear();
  if (const int st = LoadRows(Formats, REC_Igazololap_tipus)) return st;
  FillCombo(f.cbFormatum, Formats, &Igazololap_tipus::IGT_NEV);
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
      if (!FitsEdit(worksheetNo, "A munkalapszám", worksheetText) ||
          !FitsEdit(odometer, "A kilométeróra-állás", odometerText))
        return -1;
      if (const int st = Process->SetVehicle(vehicleId)) return st;
      ShowCertificateData();
      UpdateActionState(true);
      shared.Editing = true;
      for (auto [edit, text] : {std::pair{f.meMunkalapszam, worksheetText}, std::pair{f.meKMOraallas, odometerText}}) {
        edit->Color = clBtnFace;
        edit->SetText(text);
        edit->ReadOnly = true;
        edit->TabStop = false;
      }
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
  const auto address = [](const Cimek& a) {
    return HostText(a.CIM_IRSZAM) + " " + HostText(a.CIM_TELEPULES) + ", " + HostText(a.CIM_KOZTER) + " " +
           HostText(a.CIM_HAZSZAM);
  };
  const Gepjarmu& v = p.Vehicle;
  f.lFHNeve->SetCaption(HostText(p.Site.PAR_NEV));
  f.lFHCime->SetCaption(address(p.SiteAddress));
  f.lTULNeve->SetCaption(HostText(p.Owner.UF_NEV));
  f.lTULCime->SetCaption(address(p.OwnerAddress));
  f.lRendszam->SetCaption(HostText(v.GJ_RENDSZAM));
  f.lGyartmany->SetCaption(HostText(v.GJ_GYARTMANY));
  f.lTipusKivitel->SetCaption(HostText(v.GJ_TIPUS) + " " + HostText(v.GJ_MODELL));
  f.lAlvazszam->SetCaption(HostText(v.GJ_ALVAZSZAM));
  f.lHajtoanyag->SetCaption(HostText(p.Fuel.HA_NEV));
  f.lGyartmanyKodszam->SetCaption(HostText(v.GJ_GYARTMANYKOD));
  f.lTipusKodszam->SetCaption(HostText(v.GJ_TIPUSKOD));
  f.lMotorTipusJel->SetCaption(HostText(v.GJ_MOTORKOD));
  f.lMotorKivitelKeverek->SetCaption(HostText(p.Mixture.MKK_NEV));
  f.lGyartasiEv->SetCaption(std::to_string(v.GJ_GYARTASIEV));
  f.meForgHelyEv->SetText(std::to_string(v.GJ_FORGALOMBA));
  f.lJarmufajta->SetCaption(HostText(p.VehicleKind.GJF_NEV));
  f.lKornyOsztaly->SetCaption(HostText(p.EnvClass.KVO_NEV));
  f.lHasznalatModja->SetCaption(HostText(p.Usage.SZH_NEV));
  f.ebUgyintezo->SetText(HostText(p.Clerk.DOL_NEV));
  f.ebFelulvizsgalatVegzo->SetText(HostText(p.Certifier.DOL_NEV));

  const AnsiString fuel = HostText(v.HA_ID), envClass = HostText(v.KVO_ID);
  const bool free = (fuel == Key(5) && IsKey(envClass, {8, 9})) || (fuel == Key(8) && envClass == Key(9));
  f.cbPlakettSzin->SetEnabled(free);
  if (free)
    f.cbPlakettSzin->SetItemIndex(-1);
  else
    SelectPosition(f.cbPlakettSzin, FindRow(StickerColours, &Plakett_szin::PLASZ_ID, p.Validity.colourId));
}

void TdmCsakMeres::ClearInput() {
  TTanusitvanyBase& p = *Process;
  p.Vehicle = {};
  p.Owner = {};
  p.OwnerAddress = {};
  p.Fuel = {};
  p.Mixture = {};
  p.VehicleKind = {};
  p.EnvClass = {};
  p.Usage = {};
  TfraCsakMeres& f = Frame("TdmCsakMeres::ClearInput");
  f.meMunkalapszam->SetText("");
  f.meKMOraallas->SetText("");
  SubjectiveChecks.clear();
}

int TdmCsakMeres::LoadSubjectiveChecks(AnsiString formatId) {
  TListView* list = Frame("TdmCsakMeres::LoadSubjectiveChecks").lvSzemrevetelezes;
  SubjectiveChecks.clear();
  list->Items().Clear();
  std::vector<Szubj_vizs_tip> all;
  const int st = tanbase::SharedDb("TdmCsakMeres::LoadSubjectiveChecks").GetAllRec(kDbNumber, all, REC_Szubj_vizs_tip);
  if (st != 0 && st != 10002) return st;
  for (const Szubj_vizs_tip& check : all) {
    if (HostText(check.IGT_ID) != formatId) continue;
    SubjectiveChecks.push_back(check);
    TListItem* item = list->Items().Add();
    item->SetCaption(HostText(check.SVT_NEV));
    item->ImageIndex = -1;
    item->SubItems().Add("");
    item->SetSubItemImages(0, 0);
  }
  if (list->Items().Count() > 0) {
    list->Items()[0]->SetSelected(true);
    list->Items()[0]->SetFocused(true);
  }
  return 0;
}

// --- technical-data grid ---

AnsiString TdmCsakMeres::RowTypeId(int row) const {
  if (row < 1 || static_cast<size_t>(row) > MeasurementTypes.size()) return "";
  return HostText(MeasurementTypes[static_cast<size_t>(row - 1)].MTIP_ID);
}

bool TdmCsakMeres::IsGasOnly() const { return IsKey(HostText(Process->Vehicle.HA_ID), {4, 5}); }
bool TdmCsakMeres::IsGasFuelled() const { return IsKey(HostText(Process->Vehicle.HA_ID), {4, 5, 6, 7}); }

int TdmCsakMeres::BuildGrid(AnsiString formatId) {
  TStringGrid* g = Frame("TdmCsakMeres::BuildGrid").sgTechnikaiAdatok;
  MeasurementTypes.clear();
  g->SetColCount(5);
  g->SetRowCount(2);
  g->SetFixedRows(1);
  const int widths[5] = {250, 80, 80, 80, 80};
  for (int c = 0; c < 5; ++c) g->SetColWidths(c, widths[c]);
  g->SetCells(0, 0, "Technológiai adatok, környezetvédelmi jellemzők");
  g->SetCells(0, 1, "");
  g->SetCells(1, 0, "Gyári határérték");
  g->SetCells(2, 0, "Határérték");
  g->SetCells(3, 0, "Mért érték");
  if (IsGasFuelled())
    g->SetCells(4, 0, "Mért érték (gáz)");
  else
    g->SetColCount(4);
  g->SetFixedCols(1);

  std::vector<Meres_tipus> all;
  const int st = tanbase::SharedDb("TdmCsakMeres::BuildGrid").GetAllRec(kDbNumber, all, REC_Meres_tipus);
  if (st != 0 && st != 10002) return st;
  std::map<std::string, Meres_tipus> byId;  // byte-wise order; the last row of an id wins
  for (const Meres_tipus& t : all) byId[HostText(t.MTIP_ID)] = t;
  for (const auto& [id, t] : byId)
    if (HostText(t.IGT_ID) == formatId) MeasurementTypes.push_back(t);

  g->SetRowCount(static_cast<int>(MeasurementTypes.size()) + 1);
  for (size_t i = 0; i < MeasurementTypes.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    g->SetCells(0, r, HostText(MeasurementTypes[i].MTIP_NEV));
    for (int c = 1; c < g->ColCount(); ++c) g->SetCells(c, r, "");
  }
  if (HostValues) {
    const int pos = FindRow(Formats, &Igazololap_tipus::IGT_ID, formatId);
    FillFactoryColumn(pos >= 0 && tanbase::UsesPetrolValueSet(Formats[static_cast<size_t>(pos)]));
  }
  return 0;
}

// Column 1 from the host's record: the petrol set for a format on petrol sheets, else the other.
void TdmCsakMeres::FillFactoryColumn(bool petrolSet) {
  TStringGrid* g = fraCsakMeres->sgTechnikaiAdatok;
  const HostMeasurementValues& v = *HostValues;
  const auto intPair = [&](int row, int32_t a, int32_t b) {
    if (a != 0 || b != 0) g->SetCells(1, row, std::to_string(a) + "-" + std::to_string(b));
  };
  const auto floatPair = [&](int row, double a, double b, bool decimalFirst) {
    if (a == 0 && b == 0) return;
    AnsiString first = FloatText(a);
    if (decimalFirst && first.find(',') == AnsiString::npos) first += ",0";
    g->SetCells(1, row, first + "-" + FloatText(b));
  };
  const auto single = [&](int row, double a) {
    if (a != 0) g->SetCells(1, row, FloatText(a));
  };
  const auto character = [&](int row, char c) {
    if (c != 0) g->SetCells(1, row, AnsiString(1, c));
  };
  if (v.value0 != 0) g->SetCells(1, 1, std::to_string(v.value0));
  if (petrolSet) {
    intPair(4, v.low4, v.high8);
    g->SetCells(1, 2, HostText(v.aText12));
    g->SetCells(1, 3, HostText(v.aText43));
    floatPair(5, v.aLow74, v.aHigh82, false);
    single(6, v.aValue98);
    intPair(7, v.aLow106, v.aHigh110);
    single(8, v.aValue122);
    floatPair(9, v.aLow184, v.aHigh192, true);
    floatPair(10, v.aLow200, v.aHigh208, false);
  } else {
    intPair(2, v.low4, v.high8);
    intPair(3, v.bLow130, v.bHigh134);
    single(4, v.bValue138);
    single(5, v.bValue146);
    single(6, v.bValue174);
    character(7, v.bChar182);
    character(8, v.bChar183);
  }
}

bool TdmCsakMeres::IsGridEmpty() {
  const TStringGrid* g = Frame("TdmCsakMeres::IsGridEmpty").sgTechnikaiAdatok;
  for (int r = 1; r < g->RowCount(); ++r)
    for (int c = 1; c < g->ColCount(); ++c)
      if (!g->Cells(c, r).empty()) return false;
  return true;
}

bool TdmCsakMeres::IsDieselFormat() const {
  if (!fraCsakMeres) return false;
  const AnsiString name = fraCsakMeres->cbFormatum->Text();
  return !name.empty() && std::toupper(static_cast<unsigned char>(name[0])) == 'D';
}

bool TdmCsakMeres::IsGridComplete() {
  const TStringGrid* g = Frame("TdmCsakMeres::IsGridComplete").sgTechnikaiAdatok;
  const bool diesel = IsDieselFormat();
  const bool gasOnly = IsGasOnly();
  const int cols = g->ColCount();
  bool complete = true;
  bool alternativeFound = false;
  bool alternativeDone = false;  // row 9 of a format other than diesel was complete
  for (int r = 1; r < g->RowCount(); ++r) {
    const AnsiString id = RowTypeId(r);
    if (alternativeDone || !(Process->IsNumericParam(id) || id == tanbase::kId1)) continue;
    const bool alternativeRow = diesel && (r == 8 || r == 9);
    for (int c = 1; c < cols; ++c) {
      if (!alternativeRow) {
        if (c == 2 && !Filled(g->Cells(2, r)) && !Filled(g->Cells(1, r))) complete = false;
        if (c == 3 && !gasOnly && !Filled(g->Cells(3, r))) complete = false;
        if (c == 4 && !Filled(g->Cells(4, r))) complete = false;
      }
      if (!diesel) {
        if (!complete && r < 9) return false;
        if (r == 9 && c == cols - 1) {
          if (complete)
            alternativeDone = true;
          else
            complete = true;  // row 10 is tested as the alternative
        }
      }
    }
    if (alternativeRow) {
      const bool done = (Filled(g->Cells(1, r)) || Filled(g->Cells(2, r))) && Filled(g->Cells(3, r)) &&
                        (cols < 5 || Filled(g->Cells(4, r)));
      if (done) alternativeFound = true;
    }
  }
  return diesel ? complete && alternativeFound : complete;
}

bool TdmCsakMeres::UpdateActionState(bool apply) {
  if (!fraCsakMeres) return false;
  TfraCsakMeres& f = *fraCsakMeres;
  bool save = true;
  for (const AnsiString& text : {f.ebUgyintezo->Text(), f.ebFelulvizsgalatVegzo->Text(), f.meMunkalapszam->Text(),
                                 f.meKMOraallas->Text(), f.cbPlakettSzin->Text()})
    if (!Filled(text)) save = false;
  const bool complete = IsGridComplete();
  save = save && (IsGridEmpty() || complete);
  bool print = save && complete;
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
  return fraCsakMeres ? SelectedRowId(fraCsakMeres->cbFelulvizsgalatMinositese, Ratings, &Minosites::MIN_ID) : "";
}

const Igazololap_tipus* TdmCsakMeres::SelectedFormat() const {
  if (!fraCsakMeres) return nullptr;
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
  if (f.cbFormatum->ItemIndex() < 0) return;
  const Igazololap_tipus* format = SelectedFormat();
  if (!format) return;
  const AnsiString formatId = HostText(format->IGT_ID);
  LoadSubjectiveChecks(formatId);
  BuildGrid(formatId);

  const Gepjarmu& v = Process->Vehicle;
  const int year = tanbase::LeadingInt(std::to_string(v.GJ_FORGALOMBA).substr(0, 4));
  AnsiString usage = HostText(v.SZH_ID);
  if (tanbase::LeadingInt(usage) > 2) usage = tanbase::kId2;
  TdmShared& shared = tanbase::Shared("TdmCsakMeres::ApplySheetFormat");
  const bool found = shared.FindValidity(year, HostText(v.HA_ID), HostText(v.KVO_ID), usage, formatId,
                                         HostText(v.MKK_ID), &Process->Validity);
  if (!found) {
    Message("Csak mérés", "Figyelem", "Az autóadatok alapján a plakettszín és az évjárat nem meghatározható!");
    f.cbPlakettSzin->SetItemIndex(-1);
  }
  ShowWindowDates(found);
  SelectPosition(f.cbPlakettSzin, FindRow(StickerColours, &Plakett_szin::PLASZ_ID, Process->Validity.colourId));
}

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
  if (!IsKey(SelectedRatingId(), {1, 2})) return true;
  const TStringGrid* g = Frame("TdmCsakMeres::CheckLimits").sgTechnikaiAdatok;
  if (g->ColCount() < 3) return false;
  const uint8_t mode = IsGasOnly() ? dmGas : g->ColCount() == 5 ? dmBoth : dmMeasured;
  try {
    for (int r = 1; r < g->RowCount() && static_cast<size_t>(r) <= MeasurementTypes.size(); ++r)
      if (!CheckRowLimits(r, mode)) return false;
  } catch (const QorExceptBase& e) {
    Message("Tanúsítvány kiadás", "Hiba", e.what());
    return false;
  }
  return true;
}

bool TdmCsakMeres::CheckRowLimits(int r, uint8_t mode) {
  const TfraCsakMeres& f = *fraCsakMeres;
  const TStringGrid* g = f.sgTechnikaiAdatok;
  const AnsiString factory = g->Cells(1, r), limit = g->Cells(2, r), measured = g->Cells(3, r);
  const AnsiString gas = g->ColCount() == 5 ? g->Cells(4, r) : AnsiString();
  const Meres_tipus& type = MeasurementTypes[static_cast<size_t>(r - 1)];
  const AnsiString id = HostText(type.MTIP_ID);
  const auto check = [&](const AnsiString& fac, const AnsiString& lim, uint8_t comparison, bool gasNotAbove,
                         bool skipGasLower) {
    // The parameter item only for a row that is checked: a type without one fails here.
    const TMeresItem& item = Process->GetMeresItem(id);
    const int status =
        Process->Checker.CheckRow(fac, lim, measured, gas, item, mode, comparison, gasNotAbove, skipGasLower);
    return MeasuredValueMessage(type, status, 600, 300);
  };
  const bool anyValue = !measured.empty() || !gas.empty();

  if (IsKey(id, {1, 11})) {
    if (IsKey(HostText(Process->Vehicle.BES_ID), {2, 11})) return true;
    if (Filled(factory) && std::atol(factory.c_str()) < 50) {
      Message("Tanúsítvány kiadás", "Hiba", "A motorhőmérséklet gyári határértéke nem lehet kisebb 50°C-nál.");
      return false;
    }
    return factory.empty() ? check("", "50", dcmMinimum, false, false)
                           : check(factory, limit, dcmMinimum, false, false);
  }
  if (IsKey(id, {4, 12, 19})) return anyValue ? check(factory, limit, dcmMaximum, false, false) : true;
  if (IsKey(id, {5, 6, 8, 16})) {
    if (f.cbOBD->Checked() && id != Key(8)) {
      // The measured cell of the row of type 5, where the format has that row.
      for (size_t i = 0; i < MeasurementTypes.size(); ++i) {
        if (HostText(MeasurementTypes[i].MTIP_ID) != Key(5)) continue;
        const AnsiString obd = Trim(g->Cells(3, static_cast<int>(i) + 1));
        if (obd != "OBD" && obd != "EOBD") {
          Message("Tanúsítvány kiadás", "Hiba", "Nincs megadva hogy a mérés OBD vagy EOBD méréssel történik!");
          return false;
        }
        break;
      }
      return true;
    }
    if (std::to_string(Process->Vehicle.GJ_FORGALOMBA) > "196906") return check(factory, limit, dcmMaximum, true, true);
    return true;
  }
  if (IsKey(id, {7, 13, 14, 15})) return check(factory, limit, dcmMaximum, false, false);
  if (IsKey(id, {17, 18})) return anyValue ? check(factory, limit, dcmExact, false, false) : true;
  return true;
}

// --- save ---

void TdmCsakMeres::WriteBackFactoryValue(int row, AnsiString text, bool layout1) {
  if (!HostValues) return;
  HostMeasurementValues& v = *HostValues;
  AnsiString t = text;
  if (!(layout1 ? row == 2 || row == 3 : row == 7 || row == 8)) {
    t.clear();
    for (char c : text)
      if (std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '-') t += c;
  }
  const size_t dash = t.find('-');
  const AnsiString first = dash == AnsiString::npos ? AnsiString() : t.substr(0, dash);
  const AnsiString second = dash == AnsiString::npos ? t : t.substr(dash + 1);
  const bool convertSecond = dash == AnsiString::npos || dash + 1 < t.size();
  const auto intRange = [&](size_t low, size_t high) {
    Put<int32_t>(v, low, StrToInt(first));
    if (convertSecond) Put<int32_t>(v, high, StrToInt(second));
  };
  const auto commaRange = [&](size_t low, size_t high) {
    Put<double>(v, low, 0.0);
    Put<double>(v, high, 0.0);
    if (t == "---") return;
    Put<double>(v, low, CommaToDouble(first));
    if (convertSecond) Put<double>(v, high, CommaToDouble(second));
  };
  const auto pointNumber = [&](size_t at) { Put<double>(v, at, std::strtod(PointsForCommas(t).c_str(), nullptr)); };
  const auto textField = [&](char* field, size_t width) {
    std::memset(field, 0, width);
    std::memcpy(field, t.data(), t.size() < width - 1 ? t.size() : width - 1);
  };
  try {
    if (layout1) {
      switch (row) {
        case 1: Put<int32_t>(v, offsetof(HostMeasurementValues, value0), StrToInt(t)); break;
        case 2: textField(v.aText12, sizeof v.aText12); break;
        case 3: textField(v.aText43, sizeof v.aText43); break;
        case 4: intRange(offsetof(HostMeasurementValues, low4), offsetof(HostMeasurementValues, high8)); break;
        case 5: {
          const std::locale& loc = qorutils::DefaultLocale();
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
          Put<double>(v, at, 0.0);
          Put<double>(v, at, CommaToDouble(t));
          break;
        }
        case 6: pointNumber(offsetof(HostMeasurementValues, bValue174)); break;
        case 7: v.bChar182 = t.empty() ? '\0' : t[0]; break;
        case 8: v.bChar183 = t.empty() ? '\0' : t[0]; break;
        default: break;
      }
    }
  } catch (const EConvertError&) {
    // The row's write-back ends; what was stored before stays.
  }
}

int TdmCsakMeres::InsertResultRows(const AnsiString& tanId, bool layout1, bool writeBack) {
  TdmShared& shared = tanbase::Shared("TdmCsakMeres::SaveMeasurement");
  DbHandler& db = tanbase::SharedDb("TdmCsakMeres::SaveMeasurement");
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
    const auto result = [&](const AnsiString& value, char onGas) {
      Meresi_eredmeny m{};
      SetHostText(m.MEE_ID, shared.GetNextId(kDbNumber, std::to_string(REC_Meresi_eredmeny)));
      SetHostText(m.MTIP_ID, typeId);
      SetHostText(m.TAN_ID, tanId);
      SetHostText(m.MEE_EREDMENY, value);
      m.MEE_SIKERES = 1;
      m.MEE_GAZ = onGas;
      const int st = db.NewRec(kDbNumber, &m, REC_Meresi_eredmeny);
      return std::pair{st, HostText(m.MEE_ID)};
    };
    const auto limitRow = [&](const AnsiString& meeId, int kind, const AnsiString& value) {
      Gyari_adat a{};
      SetHostText(a.GYA_ID, shared.GetNextId(kDbNumber, std::to_string(REC_Gyari_adat)));
      SetHostText(a.ADF_ID, Key(kind));
      SetHostText(a.MEE_ID, meeId);
      SetHostText(a.GYA_ERTEK, value);
      return db.NewRec(kDbNumber, &a, REC_Gyari_adat);
    };
    const auto [st, meeId] = result(orMissing(measured, false), 0);
    if (st) return st;
    if (!F.empty() && !missing && writeBack) WriteBackFactoryValue(r, F, layout1);
    if (const int s = limitRow(meeId, 1, orMissing(factory, missing || F.empty()))) return s;
    if (const int s = limitRow(meeId, 2, orMissing(limit, missing))) return s;
    if (g->ColCount() == 5)
      if (const int s = result(orMissing(gas, missing), 1).first) return s;
  }
  return 0;
}

int TdmCsakMeres::SaveMeasurement() {
  TfraCsakMeres& f = Frame("TdmCsakMeres::SaveMeasurement");
  // The host's record as it was: a save that is not committed leaves it so.
  const bool hasValues = HostValues != nullptr;
  HostMeasurementValues before{};
  if (hasValues) before = *HostValues;
  const auto restoreValues = [&] {
    if (hasValues) *HostValues = before;
  };
  try {
    TdmShared& shared = tanbase::Shared("TdmCsakMeres::SaveMeasurement");
    if (Process->CheckClerk(HostText(Process->Clerk.DOL_ID)) != 0) {
      Message("Tanúsítvány kiadás", "Hiba", "A kiválasztott ügyintézőnek nincs jogosultsága a folyamat elvégzéséhez!");
      return -1;
    }
    if (Process->CheckCertifier(HostText(Process->Certifier.DOL_ID)) != 0) {
      Message("Tanúsítvány kiadás", "Hiba",
              "A kiválasztott tanúsítványadónak nincs jogosultsága a folyamat elvégzéséhez!");
      return -1;
    }
    if (!CheckLimits()) return -1;

    DbHandler& db = tanbase::SharedDb("TdmCsakMeres::SaveMeasurement");
    int status = db.BeginTransaction("Csak kiadás mentése");
    try {
      if (status == 0) status = Process->InsertCertificate();
      Naplo log{};
      if (status == 0) status = Process->OpenReplacementLog(log);
      const Igazololap_tipus* format = SelectedFormat();
      // Without a format (a rating that needs no grid) there is no article and no write-back.
      if (status == 0) {
        const int pos = FindRow(Ratings, &Minosites::MIN_NEV, f.cbFelulvizsgalatMinositese->Text());
        const AnsiString ratingId = pos < 0 ? AnsiString() : HostText(Ratings[static_cast<size_t>(pos)].MIN_ID);
        const AnsiString article = format ? HostText(format->CIK_ID) : AnsiString();
        const int validity = TdmShared::DateToInt(AddYears(shared.GetServerTime(), Process->Validity.years));
        status = Process->FillCertificate(SelectedColourId(), HostText(log.NAP_ID), ratingId, f.meKMOraallas->Text(),
                                          f.meMunkalapszam->Text(), article, validity, "", false);
      }
      const AnsiString tanId = HostText(Process->Certificate.TAN_ID);
      if (status == 0) status = InsertResultRows(tanId, format && tanbase::UsesPetrolValueSet(*format), format != nullptr);
      const TListItems& items = f.lvSzemrevetelezes->Items();
      for (size_t i = 0; status == 0 && i < SubjectiveChecks.size(); ++i) {
        Szubjektiv s{};
        SetHostText(s.SUB_ID, shared.GetNextId(kDbNumber, std::to_string(REC_Szubjektiv)));
        SetHostText(s.TAN_ID, tanId);
        SetHostText(s.SVT_ID, HostText(SubjectiveChecks[i].SVT_ID));
        s.SUB_STATUSZ = static_cast<int>(i) < items.Count() ? items[static_cast<int>(i)]->SubItemImages(0) : 2;
        status = db.NewRec(kDbNumber, &s, REC_Szubjektiv);
      }
      if (status == 0 && SaveLink) status = SaveLink(&Process->Certificate);
    } catch (...) {
      db.EndTransaction(0);
      throw;
    }
    if (status == 0)
      status = db.EndTransaction(1);  // a refused commit is a failed save
    else
      db.EndTransaction(0);
    if (status != 0) {
      restoreValues();
      Message("Csak mérés", "Hiba", "Sikertelen mentés (" + std::to_string(status) + ")");
    }
    shared.Editing = false;
    if (f.VertScrollBar.Visible) f.VertScrollBar.Position = 0;
    return status;
  } catch (const QorExceptBase& e) {
    restoreValues();
    Message("Tanúsítvány kiadás", "Figyelem", e.what());
    return e.GetCode() != 0 ? e.GetCode() : -1;
  } catch (...) {
    restoreValues();
    throw;
  }
}

// --- actions ---

void TdmCsakMeres::RunSave(bool print) {
  TdmShared& shared = tanbase::Shared("TdmCsakMeres::RunSave");
  QorActionStates states;
  shared.SaveActionStates(CsakMeresActionList, states);
  shared.DisableActions(states);
  bool saved = false;
  try {
    saved = (!print || CheckLimits()) && CheckQualifiedRating() && SaveMeasurement() == 0;
    if (saved && print) {
      if (!dmStatEc) throw QorExceptBaseArg(8, QOR_POS("TdmCsakMeres::aNyomtatExecute"), StrVector("dmStatEc"));
      dmStatEc->PrintCertificate(HostText(Process->Certificate.TAN_ID), true);
    }
  } catch (...) {
    if (!saved) {
      shared.RestoreSavedActionStates(states);
      throw;
    }
    // The job is saved: the print's failure is shown and the window still closes.
    try {
      throw;
    } catch (const QorExceptBase& e) {
      shared.ShowQorError(e, "Tanúsítvány nyomtatás", true);
    } catch (int status) {
      shared.MsgBox("Tanúsítvány nyomtatás", DbHandler::ErrorText(status), MB_ICONERROR);
    }
  }
  shared.RestoreSavedActionStates(states);
  if (!saved) return;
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
  ApplySheetFormat();
  UpdateActionState(true);
  tanbase::Shared("TdmCsakMeres::VehicleSearch").Editing = true;
  if (f.meMunkalapszam->CanFocus()) f.meMunkalapszam->SetFocus();
}

void TdmCsakMeres::PickStaff(bool clerk) {
  if (!frmDolgozoKereses)
    throw QorExceptBaseArg(8, QOR_POS("TdmCsakMeres::PickStaff"), StrVector("frmDolgozoKereses"));
  frmDolgozoKereses->Prepare(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, clerk ? tanbase::kClerkKind : tanbase::kCertifierKind);
  if (frmDolgozoKereses->ShowModal() != mrOk) return;
  const AnsiString id = frmDolgozoKereses->GetSelectedId();
  if (clerk)
    Process->SetClerk(id);
  else
    Process->SetCertifier(id);
  ShowCertificateData();
}

void TdmCsakMeres::aUgyintKeresExecute(TObject*) { PickStaff(true); }
void TdmCsakMeres::aTanadKeresExecute(TObject*) { PickStaff(false); }
