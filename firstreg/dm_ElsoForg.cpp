/*
 * Runs the certificate job for a vehicle's first registration, from picking a log and sheet to the
 * saved, archived and printed certificate. Init prepares the window; SelectLog lists the sheets
 * and builds the grid, whose row numbers tie together techRows, the host's record, the edit masks
 * and the data map. The vehicle, log and certificate in hand live in tanBase, which the steps
 * share. Save checks the input, writes the rows and archives the map in one transaction, with 0
 * for success; the print action calls it, prints, and resets the window through Init.
 */
#include "firstreg/dm_ElsoForg.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "base/MadeAtLoad.h"
#include "certstore/ArchivedHandOver.h"
#include "core/SharedDataModule.h"
#include "dbclient/DbDescMap.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Mask.h"
#include "dbclient/DbTransLevel.h"
#include "base/ClassicText.h"
#include "firstreg/fra_ElsoForg.h"
#include "firstreg/frm_ElsoForgPrint.h"
#include "invoices/Dm_bill.h"
#include "invoices/IssueReceipt.h"
#include "process/ProcessFrame.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"
#include "process/SheetOffer.h"
#include "stock/CertificateStock.h"

TdmElsoForg* dmElsoForg = nullptr;

namespace {

using namespace tanbase;
using namespace ecknaplo;
using H = HostMeasurementValues;

// The rating that needs no measured values.
constexpr const char* kNoValuesRating = "00000000000000000000003";
// The kinds and measurement groups of the data map.
const std::string kId10 = "00000000000000000000010", kId11 = "00000000000000000000011",
                  kId13 = "00000000000000000000013", kId14 = "00000000000000000000014",
                  kId15 = "00000000000000000000015";

constexpr const char* kCaption = "Tanúsítvány kiadás";
// Rights 23 to 25 set the actions' state when Init runs; 88 to 90 are asked by the update hooks.
// Save-and-print needs both of its rights, 25 and 90.
constexpr int kRightPlateSearch = 23;
constexpr int kRightChassisSearch = 24;
constexpr int kRightPrint = 25;
constexpr int kRightPlateUpdate = 88;
constexpr int kRightChassisUpdate = 89;
constexpr int kRightPrintUpdate = 90;

// Gives the frame or throws, so callers can use the reference without a null test. The name passed
// in is the one the error reports.
TfraElsoForg& Frame(const char* function) {
  if (!fraElsoForg) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("fraElsoForg"));
  return *fraElsoForg;
}

}  // namespace

namespace elsoforg {

// Decides from plain values whether save-and-print may be offered. A text of blanks alone counts
// as missing, and one missing text is enough for false.
bool SaveAndPrintAllowed(const ActionInputs& in, bool gridComplete, bool gridEmpty, const AnsiString& ratingId) {
  for (const AnsiString* text :
       {&in.clerk, &in.certifier, &in.log, &in.sheet, &in.worksheetNo, &in.kmReading, &in.colour})
    if (Trim(*text).empty()) return false;
  // A half-filled grid is refused whatever the rating; the rating without measured values helps
  // just when no cell is filled.
  return gridComplete || (gridEmpty && ratingId == kNoValuesRating);
}

// Links grid rows to the data map's field names. FillMeasurementMap picks entries by position, 0
// to 5 or 6 to 7, so the order must stay. The first number is the grid row within its own layout,
// which is why 1 and 3 occur twice. An entry with the same name for minimum and maximum has a
// single limit.
const std::vector<Quantity>& Quantities() {
  static const std::vector<Quantity> list = {
      {1, "GY_ALAPJARATI_FORDULATSZAM_MIN", "GY_ALAPJARATI_FORDULATSZAM_MAX", "N_ALAPJARATI_FORDULATSZAM",
       "G_ALAPJARATI_FORDULATSZAM", "N_ALAPJARATI_FORDULATSZAM_EID", "G_ALAPJARATI_FORDULATSZAM_EID"},
      {2, "GY_ALAPJARATI_CO_MIN", "GY_ALAPJARATI_CO_MAX", "N_ALAPJARATI_CO", "G_ALAPJARATI_CO", "N_ALAPJARATI_CO_EID",
       "G_ALAPJARATI_CO_EID"},
      {3, "GY_ALAPJARATI_CH_MAX", "GY_ALAPJARATI_CH_MAX", "N_ALAPJARATI_CH", "G_ALAPJARATI_CH", "N_ALAPJARATI_CH_EID",
       "G_ALAPJARATI_CH_EID"},
      {4, "GY_EMELT_URESJARATI_FORDULATSZAM_MIN", "GY_EMELT_URESJARATI_FORDULATSZAM_MAX",
       "N_EMELT_URESJARATI_FORDULATSZAM", "G_EMELT_URESJARATI_FORDULATSZAM", "N_EMELT_URESJARATI_FORDULATSZAM_EID",
       "G_EMELT_URESJARATI_FORDULATSZAM_EID"},
      {5, "GY_EMELT_URESJARATI_CO_MIN", "GY_EMELT_URESJARATI_CO_MAX", "N_EMELT_URESJARATI_CO",
       "G_EMELT_URESJARATI_CO", "N_EMELT_URESJARATI_CO_EID", "G_EMELT_URESJARATI_CO_EID"},
      {6, "GY_LAMBDA_LEGVISZONY_MIN", "GY_LAMBDA_LEGVISZONY_MAX", "N_LAMBDA_LEGVISZONY", "G_LAMBDA_LEGVISZONY",
       "N_LAMBDA_LEGVISZONY_EID", "G_LAMBDA_LEGVISZONY_EID"},
      {1, "GY_LESZABALYOZAS_MIN", "GY_LESZABALYOZAS_MAX", "N_LESZABALYOZAS_0", "G_LESZABALYOZAS_0",
       "N_LESZABALYOZAS_EID", "G_LESZABALYOZAS_EID"},
      {3, "GY_FENYELNYELES_MIN", "GY_FENYELNYELES_MAX", "N_FENYELNYELES_0", "G_FENYELNYELES_0", "N_FENYELNYELES_EID",
       "G_FENYELNYELES_EID"},
  };
  return list;
}

// Cuts the number by digit position: 20240315 gives "2024.03.15". A number that is too short
// leaves the later parts empty, so 0 gives "0..".
AnsiString FirstRegistrationDate(int32_t yyyymmdd) {
  const std::string t = std::to_string(yyyymmdd);
  const auto part = [&](size_t from, size_t n) { return from < t.size() ? t.substr(from, n) : std::string(); };
  return part(0, 4) + "." + part(4, 2) + "." + part(6, 2);
}

namespace {
// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool quantitiesMadeAtLoad = forkfresh::MadeAtLoad([] { Quantities(); });
}  // namespace

}  // namespace elsoforg

TdmElsoForg::TdmElsoForg(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmElsoForg");
  alElsoForg = NewJobActionList(this, "alElsoForg");
  using D = TdmElsoForg;
  const JobActionMaker<D> action(this, alElsoForg);
  aFindRsz = action("aFindRsz", "Rendszám keresése", "Rendszám keresése", 14, &D::aFindRszExecute, &D::aFindRszUpdate);
  aFindAlvsz = action("aFindAlvsz", "Alvázszám keresése", "Alvázszám keresése", 12, &D::aFindAlvszExecute,
                      &D::aFindAlvszUpdate);
  aNyomtat = action("aNyomtat", "Mentés-Nyomtatás", "Nyomtatás", 10, &D::aNyomtatExecute, &D::aNyomtatUpdate);
  aMegsem = action("aMegsem", "Mégsem", "Mégsem", 0, &D::aMegsemExecute, nullptr);
  // Cancelling stays hidden until Init runs for something other than the first load.
  aMegsem->SetVisible(false);
  aUgyintKeres = action("aUgyintKeres", "...", "", -1, &D::aUgyintKeresExecute, nullptr);
  aTanadKeres = action("aTanadKeres", "...", "", -1, &D::aTanadKeresExecute, nullptr);
  tanBase = new TTanusitvanyBase(this);
  // The certificate's rows are the save's own: the archive writes only the map and its header.
  Archive = [](QorMuszMap& map, elsoforg::ParamMap& params, std::string* errText) {
    // The header's id is dropped here; the caller works with the status and the error text.
    int32_t headerId = 0;
    return map.MoveToBlob(params, &headerId, errText, false);
  };
}

// The global is cleared only if it still points here, so destroying one module does not cut off
// another that has taken its place.
TdmElsoForg::~TdmElsoForg() {
  if (dmElsoForg == this) dmElsoForg = nullptr;
}

// Copies one grid text back into the host's record. Rows count from 1 below the heading, and
// petrolSheet picks the layout the number refers to. Without a record nothing happens, and a row
// the layout does not list is ignored.
void TdmElsoForg::StoreHostValue(int row, AnsiString value, bool petrolSheet) {
  if (!hostValues) return;
  H& v = *hostValues;
  const AnsiString text = NumberChars(value);
  // Named, not bound: the lambdas below take them, which clang 14 refuses for structured bindings.
  const DashRange range = SplitAtDash(text);
  const AnsiString &low = range.low, &high = range.high;
  // A text without a dash has a low end alone; the pair writers below then leave the high field
  // untouched.
  const bool hasHigh = range.hasHigh;
  const auto put = [&](size_t offset, auto number) { PutHostValue(v, offset, number); };
  const auto intPair = [&](size_t lo, size_t hi) {
    put(lo, static_cast<int32_t>(StrToInt(low)));
    if (hasHigh) put(hi, static_cast<int32_t>(StrToInt(high)));
  };
  const auto realPair = [&](size_t lo, size_t hi) {
    put(lo, LeadingNumber(low));
    if (hasHigh) put(hi, LeadingNumber(high));
  };
  // The conversions read "," as the decimal separator themselves; nothing process-wide changes.
  try {
    if (petrolSheet) {
      switch (row) {
        case 1:
        case 4: {
          const size_t lo = row == 1 ? offsetof(H, low4) : offsetof(H, aLow106);
          const size_t hi = row == 1 ? offsetof(H, high8) : offsetof(H, aHigh110);
          // Both ends are zeroed first because intPair skips the high end of a text without a
          // dash: "850" then leaves 850 and 0, not the high end of an earlier range. If the text
          // does not convert, the zeros stay.
          put(lo, int32_t{0});
          put(hi, int32_t{0});
          intPair(lo, hi);
          break;
        }
        case 2: realPair(offsetof(H, aLow74), offsetof(H, aHigh82)); break;
        case 3: put(offsetof(H, aValue98), LeadingNumber(text)); break;
        case 5: put(offsetof(H, aValue122), LeadingNumber(text)); break;
        case 6: realPair(offsetof(H, aLow184), offsetof(H, aHigh192)); break;
        default: break;
      }
    } else {
      switch (row) {
        case 1: intPair(offsetof(H, bLow130), offsetof(H, bHigh134)); break;
        case 2: put(offsetof(H, bValue146), CommaToDouble(text)); break;
        case 3: put(offsetof(H, bValue174), LeadingNumber(text)); break;
        default: break;
      }
    }
  } catch (const EConvertError&) {
    // A text that does not convert leaves the rest of the row as it was.
  }
}

// Writes a grid cell into the map as the factory minimum and maximum, then puts the middle of the
// two into the normal and gas fields. Where minName equals maxName the text is not split, both
// ends are the same, and the middle is that value itself.
void TdmElsoForg::StoreFactoryLimits(int col, int row, QorMuszMap* map, AnsiString errText, AnsiString minName,
                                     AnsiString maxName, AnsiString normalName, AnsiString gasName,
                                     AnsiString groupId) {
  if (!map) return;
  const AnsiString text = sgTechnikaiAdatok ? sgTechnikaiAdatok->Cells(col, row) : AnsiString();
  AnsiString low = text, high = text;
  if (minName != maxName) {
    const DashRange range = SplitAtDash(text);
    low = range.low;
    high = range.high;
  }
  map->SetDataByName(minName.c_str(), low, &errText);
  map->SetDataByName(maxName.c_str(), high, &errText);
  map->SetHashmark(minName, true);
  map->SetHashmark(maxName, true);
  for (const AnsiString& name : {normalName, gasName}) {
    int c = 0, r = 0;
    // A field whose column or row the map cannot give is passed over; the other one is still
    // tried.
    if (!map->GetFieldColumn(name, &c) || !map->GetFieldRow(name, &r)) continue;
    const AnsiString mask = map->GetCellMask(groupId, c, r);
    // The value must fit the cell's own mask. Limits of 800 and 900 have the middle 850, written
    // with three decimals; its point becomes a comma just where the mask has a comma at the same
    // position.
    const double middle = (QorMuszMap::ToDouble(low) + QorMuszMap::ToDouble(high)) * 0.5;
    AnsiString s = classic::Fixed(middle, 3);
    for (size_t i = 0; i < s.size() && i < mask.size(); ++i)
      if (s[i] == '.' && mask[i] == ',') s[i] = ',';
    AnsiString value = FormatMaskText(mask, s);
    if (!value.empty() && value.back() == '.') value.pop_back();
    map->SetData(groupId, c, r, value);
  }
}

// Fills the map and the archive parameters from tanBase, the window's texts and the grid, and
// leaves the archiving to Archive. It must run after SaveRows, since the certificate and colour
// ids are read from tanBase.Certificate. A result other than 0 makes Save roll back.
int TdmElsoForg::FillMeasurementMap(QorMuszMap& map, const elsoforg::MapScreen& screen, elsoforg::ParamMap& params,
                                    std::string* errText) {
  using elsoforg::Quantities;
  TTanusitvanyBase& c = *tanBase;
  const auto box = [](const AnsiString& text) {
    Shared("TdmElsoForg::StoreMeasurementMap").MsgBox("Hiba!", text, MB_OK | MB_ICONERROR);
  };
  // Matching codes give letter U and group 10, others letter F and group 11. The same flag later
  // decides which kinds are accepted and which quantities are written.
  const bool codesMatch = c.CheckVehicleCodes(HostText(c.Vehicle.GJ_ID));
  const std::string letter = codesMatch ? "U" : "F";
  const std::string group = codesMatch ? kId10 : kId11;

  std::map<std::string, TextMap> kinds;
  const int kindStatus = map.GetCertificateKindFor(HostText(c.Vehicle.HA_ID), HostText(c.Vehicle.KVO_ID), letter, &kinds);
  // No kind found: the lookup's status, or 10002 where it found none without failing, with no
  // box; the save fails rather than commit a certificate without its archived map.
  if (kinds.empty()) return kindStatus != 0 ? kindStatus : 10002;
  if (kindStatus != 0) {
    box("Nem határozható meg, hogy a jármű milyen tanúsítvány csoportba tartozik!");
    return kindStatus;
  }
  // If several kinds are found, the one with the lowest key is taken, as std::map keeps its keys
  // sorted.
  const TextMap& first = kinds.begin()->second;
  const auto tafId = first.find("TAF_ID");
  // The model is loaded before the fields are set by name further down.
  if (const int st = map.LoadModel(tafId == first.end() ? std::string() : tafId->second, errText)) {
    box(*errText);
    return st;
  }
  std::string serial;
  long counter = 0;
  // A failure to draw a number does not stop the save; SORSZAM is then not set from it.
  const bool numbered = map.GetNextCertificateNumber(&serial, &counter) == 0;
  c.SetInstrumentSerial(&map);

  const auto set = [&](const char* key, const AnsiString& value) { map.SetDataByName(key, value, errText); };
  const auto number = [](int32_t v) { return AnsiString(std::to_string(v)); };
  const Gepjarmu& v = c.Vehicle;
  if (numbered) set("SORSZAM", serial);
  set("HAJTOANYAG_ID", HostText(c.Fuel.HA_ID));
  set("HAJTOANYAG", HostText(c.Fuel.HA_NEV));
  set("KORNYEZETVEDELMI_OSZTALY_ID", HostText(c.EnvClass.KVO_ID));
  set("KORNYEZETVEDELMI_OSZTALY", HostText(c.EnvClass.KVO_NEV));
  set("KORNYEZETVEDELMI_OSZTALY_KOD", number(c.EnvClass.KVO_KOD));
  set("HASZNALAT_MODJA", HostText(c.Usage.SZH_NEV));
  set("HASZNALAT_MODJA_ID", HostText(c.Usage.SZH_ID));
  set("KIVITEL_KEVEREKKEPZES", HostText(c.Mixture.MKK_NEV));
  set("KIVITEL_KEVEREKKEPZES_ID", HostText(c.Mixture.MKK_ID));
  set("KIVITEL_KEVEREKKEPZES_KOD", HostText(c.Mixture.MKK_KOD));
  set("UZEMBESOROLAS", c.ClassificationName);
  set("UZEMBESOROLAS_ID", HostText(v.BES_ID));
  set("JARMUFAJTA", HostText(c.VehicleKind.GJF_NEV));
  set("JARMUFAJTA_ID", HostText(c.VehicleKind.GJF_ID));
  set("RENDSZAM", HostText(v.GJ_RENDSZAM));
  set("ALVAZSZAM", HostText(v.GJ_ALVAZSZAM));
  set("KM_ALLAS", screen.kmReading);
  set("GYARTASI_EV", number(v.GJ_GYARTASIEV));
  set("MOTORSZAM", HostText(v.GJ_MOTORSZAM));
  set("ELSO_FORG_HELYEZES", elsoforg::FirstRegistrationDate(v.GJ_FORGALOMBA));
  set("GYARTMANY", screen.manufacturer);
  set("TIPUS", screen.manufacturer);  // the manufacturer again: what the authority receives
  set("KIVITEL", HostText(v.GJ_TIPUS));
  set("GYARTO_KOD", HostText(v.GJ_GYARTMANYKOD));
  set("TIPUS_KOD", HostText(v.GJ_TIPUSKOD));
  set("MOTORKOD", HostText(v.GJ_MOTORKOD));
  set("MOTOR_TELJESITMENY", HostText(v.GJ_MOTORTELJ));
  set("HENGERURTARTALOM", HostText(v.GJ_HENGERURT));
  set("LEGNAGYOBB_OSSZES_TOMEG", HostText(v.GJ_LEGNTOMEG));
  set("MUNKALAP_SZAM", screen.worksheetNo);
  set("VIZSGALATI_NAPLOSZAM", screen.log);
  set("IGAZOLOLAP_SZAM", screen.sheet);
  set("PLAKETT_SZIN", screen.colour);
  set("PLAKETT_SZIN_ID", HostText(c.Certificate.PLASZ_ID));
  set("ERVENYESSEG_IDO", screen.validity);
  set("TANUSITVANYADO_NEV", HostText(c.Certifier.DOL_NEV));
  set("TANUSITVANYADO_AZON", HostText(c.Certifier.DOL_AZONOSITO));
  set("UGYINTEZO_AZON", HostText(c.Clerk.DOL_AZONOSITO));
  set("UGYINTEZO_NEV", HostText(c.Clerk.DOL_NEV));
  set("DATUM", screen.issued);
  set("TULAJ_NEV", HostText(c.Owner.UF_NEV));
  set("TULAJ_IRSZAM", HostText(c.OwnerAddress.CIM_IRSZAM));
  set("TULAJ_VAROS", HostText(c.OwnerAddress.CIM_TELEPULES));
  set("TULAJ_KOZTERULET", HostText(c.OwnerAddress.CIM_KOZTER));
  set("TULAJ_HAZSZAM", HostText(c.OwnerAddress.CIM_HAZSZAM));

  const std::string kind = map.GetCertificateKind();
  // The range of Quantities to write. With matching codes kind 13 alone is accepted, with the
  // first six entries. Otherwise kinds 10, 14 and 15 take the first six too, and the remaining
  // kinds take entries 6 and 7.
  size_t from = 0, to = 6;
  if (codesMatch) {
    if (kind != kId13) {
      // A two-stroke diesel: no data map, so the save is refused.
      box("Kétütemü dízeles autó nem helyezhető forgalomba!");
      return -1;
    }
  } else if (kind != kId10 && kind != kId14 && kind != kId15) {
    from = 6;
    to = 8;
  }
  for (size_t i = from; i < to; ++i) {
    const elsoforg::Quantity& q = Quantities()[i];
    // Grid column 1 holds the factory data. The row comes from the entry, not from the index:
    // entry 7 reads grid row 3.
    StoreFactoryLimits(1, q.row, &map, *errText, q.minName, q.maxName, q.normalName, q.gasName, group);
    set(q.normalEid, kId1);
    set(q.gasEid, kId1);
  }

  const AnsiString clerk = HostText(c.Clerk.DOL_ID);
  // Emptied first so that no parameter of an earlier call is archived with this map. The kilometre
  // reading, worksheet number and dates go in as the texts shown on the screen.
  params.clear();
  params["CSAK_MERES"] = "3";
  params["ELSOFORG"] = "1";
  params["IGT_ID"] = c.FuelSheetType;
  params["PLASZ_ID"] = HostText(c.Certificate.PLASZ_ID);
  params["PLAKETT_SZIN_ID"] = HostText(c.Certificate.PLASZ_ID);
  params["NAP_ID"] = HostText(c.Log.NAP_ID);
  params["GJ_ID"] = HostText(v.GJ_ID);
  params["MIN_ID"] = kId1;
  params["KM_ORA_ALLAS"] = screen.kmReading;
  params["KIALLITAS"] = screen.issued;
  params["ERVENYESSEG"] = screen.validity;
  params["UGYI_DOL_ID"] = clerk;
  params["UGYINTEZO_ID"] = clerk;
  params["TANA_DOL_ID"] = clerk;  // the clerk's id: what the authority receives
  params["MUNKALAPSZAM"] = screen.worksheetNo;
  params["PPO_ID"] = "";
  params["TAN_ID"] = HostText(c.Certificate.TAN_ID);
  params["IGAZOLOLAPSZAM"] = screen.sheet;
  return 0;
}

int TdmElsoForg::StoreMeasurementMap(const elsoforg::MapScreen& screen) {
  QorMuszMap map;
  map.Open(static_cast<int>(reinterpret_cast<intptr_t>(Shared("TdmElsoForg::StoreMeasurementMap").GetDbDescMap()->GetHandle())));
  elsoforg::ParamMap params;
  std::string errText;
  // A failed fill returns with ArchiveError untouched, so Save adds no box of its own. The text of
  // a failed Archive is kept instead, for Save to show after the transaction.
  if (const int st = FillMeasurementMap(map, screen, params, &errText)) return st;
  const int st = Archive(map, params, &errText);
  if (st != 0) ArchiveError = errText;
  return st;
}

// --- the job ---

TStringGrid* TdmElsoForg::Grid(const char* function) const {
  // A grid set on the module comes first; otherwise the frame's grid is used, and a missing frame
  // throws.
  return sgTechnikaiAdatok ? sgTechnikaiAdatok : Frame(function).sgTechnikaiAdatok;
}

// Prepares the window in one of two ways. The first load fills the rating and colour lists, which
// later calls reuse. Any other call clears the previous job and, given a vehicleId, opens a new
// one; with a null vehicleId the window stays empty, which is how it is reset after printing. A
// list or vehicle that fails to load ends the call with its status.
int TdmElsoForg::Init(bool firstLoad, const char* vehicleId, HostMeasurementValues* values, int kmReading,
                      int worksheetNo) {
  const char* const function = "TdmElsoForg::Init";
  // The pointer is kept, not a copy, so the caller's record must stay alive until another Init
  // replaces it. StoreHostValue writes through it.
  hostValues = values;
  TdmShared& shared = Shared(function);
  aFindAlvsz->SetEnabled(shared.HasRight(kRightChassisSearch));
  aFindRsz->SetEnabled(shared.HasRight(kRightPlateSearch));
  aNyomtat->SetEnabled(shared.HasRight(kRightPrint));
  TfraElsoForg& f = Frame(function);
  f.laKelt->SetCaption(DateText(shared.GetServerTime()));
  f.laErv->SetCaption("__.__.__");
  procframe::ClearJobTexts(f);
  tanBase->RecheckStaff();

  if (firstLoad) {
    f.cbFelulvizsgalatMinositese->Items().Clear();
    f.cbPlakettSzin->Items().Clear();
    if (const int st = LoadRows(ratingList, REC_Minosites, function)) return st;
    FillCombo(f.cbFelulvizsgalatMinositese, ratingList, &Minosites::MIN_NEV);
    if (const int st = LoadRows(colourList, REC_Plakett_szin, function)) return st;
    FillCombo(f.cbPlakettSzin, colourList, &Plakett_szin::PLASZ_NEV);
  } else {
    f.cbFelulvizsgalatMinositese->SetItemIndex(0);
    f.cbPlakettSzin->SetItemIndex(0);
    f.cbNaplo->Items().Clear();
    f.cbIgazololapSzam->Items().Clear();
    ClearGrid();
    tanBase->LoadStation();
    aFindAlvsz->SetVisible(false);
    aFindRsz->SetVisible(false);
    aMegsem->SetVisible(true);
    if (vehicleId) {
      // The vehicle comes first, since the logs and the shown data are taken from tanBase. If it
      // cannot be set, Init ends before Editing is turned on.
      if (const int st = tanBase->SetVehicle(vehicleId)) return st;
      LoadLogs();
      ShowCertificateData();
      UpdateActionState();
      shared.Editing = true;
      procframe::ShowJobNumbers(f, worksheetNo, kmReading);
    }
  }
  // This replaces the state set from right 25 alone near the top: the input rule and right 90 now
  // count as well.
  UpdateActionState();
  ShowCertificateData();
  return 0;
}

// Forgets the vehicle together with the rows, logs and sheets that belong to it, so techRows and
// the grid stay in step. The rating and colour lists are kept, because Init loads them just on the
// first load.
void TdmElsoForg::ClearGrid() {
  ForgetVehicle(*tanBase);
  techRows.clear();
  logList.clear();
  sheetList.clear();
  Frame("TdmElsoForg::ClearGrid").cbIgazololapSzam->Items().Clear();
  TStringGrid* g = Grid("TdmElsoForg::ClearGrid");
  for (int r = 0; r < g->RowCount(); ++r)
    for (int c = 0; c < g->ColCount(); ++c) g->SetCells(c, r, "");
  // With no rows left, the loops of GridIsEmpty and GridIsComplete have nothing to visit, and both
  // answer true.
  g->SetColCount(0);
  g->SetRowCount(0);
}

void TdmElsoForg::ShowCertificateData() {
  TfraElsoForg& f = Frame("TdmElsoForg::ShowCertificateData");
  procframe::ShowJobData(f, *tanBase);
  ShowStickerColour(f.cbPlakettSzin, *tanBase, colourList);
}

void TdmElsoForg::LoadLogs() {
  TfraElsoForg& f = Frame("TdmElsoForg::LoadLogs");
  f.cbNaplo->Items().Clear();
  // After a failed offer both the list and the combo box are empty, so no choice is left over from
  // before.
  if (tanbase::OfferLogs(*tanBase, logList, "TdmElsoForg::LoadLogs") != 0) {
    logList.clear();
    return;
  }
  FillCombo(f.cbNaplo, logList, &Naplo::NAP_SZAM);
}

// Redoes what depends on the chosen log: sheets, validity and grid. SetLog has to come first,
// because the later steps read the log from tanBase. A log of type 1 gives the grid layout of kind
// 1, and any other type that of kind 2.
void TdmElsoForg::SelectLog(AnsiString logNumber) {
  TfraElsoForg& f = Frame("TdmElsoForg::SelectLog");
  tanBase->SetLog(logNumber);
  ListSheets();
  ShowValidity(*tanBase, logNumber, f.laKelt, f.laErv, f.cbPlakettSzin, colourList, kCaption);
  BuildTechnicalGrid(HostText(tanBase->Log.NAT_ID) == kId1 ? Key(1) : Key(2));
}

void TdmElsoForg::ListSheets() {
  TfraElsoForg& f = Frame("TdmElsoForg::ListSheets");
  // Cleared before listing, so the sheets of the log chosen earlier are gone whatever the listing
  // brings.
  sheetList.clear();
  tanbase::ListFreeSheets(*tanBase, sheetList, "TdmElsoForg::ListSheets");
  f.cbIgazololapSzam->Items().Clear();
  FillCombo(f.cbIgazololapSzam, sheetList, &Keszlet_Leiro::KEL_EGYAZON);
}

bool TdmElsoForg::SaveAndPrintRule() {
  // Answers false without a frame, where Frame would throw, so the update hook can run while no
  // window exists.
  if (!fraElsoForg) return false;
  const TfraElsoForg& f = *fraElsoForg;
  // The texts are matched to the fields of ActionInputs by position, so this order must follow the
  // order of its declaration.
  const elsoforg::ActionInputs in{f.ebUgyintezo->Text(),    f.ebFelulvizsgalatVegzo->Text(), f.cbNaplo->Text(),
                                  f.cbIgazololapSzam->Text(), f.meMunkalapszam->Text(),        f.meKMOraallas->Text(),
                                  f.cbPlakettSzin->Text()};
  return elsoforg::SaveAndPrintAllowed(in, GridIsComplete(), GridIsEmpty(),
                                       SelectedRowId(f.cbFelulvizsgalatMinositese, ratingList, &Minosites::MIN_ID));
}

bool TdmElsoForg::PrintGranted() {
  TdmShared& shared = Shared("TdmElsoForg::PrintGranted");
  return shared.HasRight(kRightPrint) && shared.HasRight(kRightPrintUpdate);
}

// The input rule is asked first; while it fails, the rights are not looked up.
void TdmElsoForg::UpdateActionState() { aNyomtat->SetEnabled(SaveAndPrintRule() && PrintGranted()); }

// --- technical-data grid ---

AnsiString TdmElsoForg::RowTypeId(int row) const {
  // Row 0 is the heading, so row 1 belongs to techRows[0]. A row outside the list gives an empty
  // id.
  if (row < 1 || static_cast<size_t>(row) > techRows.size()) return "";
  return HostText(techRows[static_cast<size_t>(row - 1)].MTIP_ID);
}

// Lays out the grid for one sheet kind and shows the host's values in the factory column. Grid row
// r shows techRows[r - 1], and other methods rely on that. If the types cannot be read, the
// headings remain and techRows is empty.
void TdmElsoForg::BuildTechnicalGrid(AnsiString sheetKind) {
  const char* const function = "TdmElsoForg::BuildTechnicalGrid";
  TStringGrid* g = Grid(function);
  techRows.clear();
  // Rows and columns are counted out before any are fixed, since a VCL grid needs more of them
  // than are fixed. The third column is dropped again below unless the vehicle's fuel id is 4 to
  // 7.
  g->SetColCount(3);
  g->SetRowCount(2);
  g->SetFixedRows(1);
  const int widths[3] = {250, 80, 80};
  for (int c = 0; c < 3; ++c) g->SetColWidths(c, widths[c]);
  g->SetCells(0, 0, "Technológiai adatok, környezetvédelmi jellemzők");
  g->SetCells(1, 0, "Gyári adatok");
  g->SetCells(0, 1, "");
  const bool gas = IsKey(HostText(tanBase->Vehicle.HA_ID), {4, 5, 6, 7});
  if (gas)
    g->SetCells(2, 0, "Gázüzem");
  else
    g->SetColCount(2);
  g->SetFixedCols(1);

  std::vector<Meres_tipus> all;
  const int st = SharedDb(function).GetAllRec(ecknaplo::kDbNumber, all, REC_Meres_tipus);
  // 10002 passes as a result without rows; other failures end here.
  if (st != 0 && st != 10002) return;
  // Ids padded to one width, like kId10, sort as text in the order of their numbers. The order
  // matters, because EditMask, StoreHostValue and Quantities address rows by fixed numbers.
  std::stable_sort(all.begin(), all.end(), [](const Meres_tipus& a, const Meres_tipus& b) {
    return std::strcmp(a.MTIP_ID, b.MTIP_ID) < 0;
  });
  for (const Meres_tipus& t : all)
    if (IsKey(HostText(t.MTIP_ID), {4, 5, 6, 7, 8, 9, 13, 15, 16}) && HostText(t.IGT_ID) == sheetKind)
      techRows.push_back(t);
  g->SetRowCount(static_cast<int>(techRows.size()) + 1);
  for (size_t i = 0; i < techRows.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    g->SetCells(0, r, HostText(techRows[i].MTIP_NEV));
    for (int c = 1; c < g->ColCount(); ++c) g->SetCells(c, r, "");
  }
  // Without a host record the value cells stay blank for typing.
  if (!hostValues) return;

  const H& v = *hostValues;
  const auto put = [&](int row, const AnsiString& text) {
    // The database may list fewer types than the record has values; a value without a row is not
    // shown.
    if (row < g->RowCount()) g->SetCells(1, row, text);
  };
  const auto intPair = [&](int row, int32_t low, int32_t high) {
    // Zero at both ends means no value and leaves the cell blank. 800 and 900 show as "800-900", 0
    // and 900 as "0-900".
    if (low != 0 || high != 0) put(row, std::to_string(low) + "-" + std::to_string(high));
  };
  const auto realPair = [&](int row, double low, double high, bool decimalLow) {
    if (low == 0 && high == 0) return;
    AnsiString first = FloatText(low);
    // A low end without decimals gets one, so "1" becomes "1,0".
    if (decimalLow && first.find(',') == AnsiString::npos) first += ",0";
    put(row, first + "-" + FloatText(high));
  };
  const auto real = [&](int row, double value) {
    if (value != 0) put(row, FloatText(value));
  };
  // These row numbers mirror those in StoreHostValue, so a shown value returns to the same field
  // on save. Change the two together.
  if (sheetKind == kId1) {
    intPair(1, v.low4, v.high8);
    realPair(2, v.aLow74, v.aHigh82, false);
    real(3, v.aValue98);
    intPair(4, v.aLow106, v.aHigh110);
    real(5, v.aValue122);
    realPair(6, v.aLow184, v.aHigh192, true);
  } else {
    intPair(1, v.bLow130, v.bHigh134);
    real(2, v.bValue146);
    real(3, v.bValue174);
  }
}

// Row 0 and column 0 are left out, as they hold headings and type names; one filled cell elsewhere
// gives false.
bool TdmElsoForg::GridIsEmpty() {
  const TStringGrid* g = Grid("TdmElsoForg::GridIsEmpty");
  for (int r = 1; r < g->RowCount(); ++r)
    for (int c = 1; c < g->ColCount(); ++c)
      if (Filled(g->Cells(c, r))) return false;
  return true;
}

// Tells whether the required cells of the numeric rows are usable. Column 1 is required unless the
// vehicle's fuel id is 4, and column 2 wherever the grid has it. Rows of other types are skipped.
bool TdmElsoForg::GridIsComplete() {
  const TStringGrid* g = Grid("TdmElsoForg::GridIsComplete");
  const bool gasOnly = HostText(tanBase->Vehicle.HA_ID) == kId4;
  // The leading decimal number with "." as the point; 0 for none.
  const auto number = [](const AnsiString& text) { return classic::ReadDouble(Trim(text)); };
  for (int r = 1; r < g->RowCount(); ++r) {
    if (!tanBase->IsNumericParam(RowTypeId(r))) continue;
    for (int c = 1; c < g->ColCount(); ++c) {
      if (c != 2 && (c != 1 || gasOnly)) continue;
      const AnsiString text = g->Cells(c, r);
      const size_t dash = text.find('-');
      // A single value must be filled in, and a range must not fall: "800-900" passes, "900-800"
      // does not. A bare "-" reads as 0 and 0 and passes here; ValidateGrid stops it later.
      const bool passes = dash == AnsiString::npos ? Filled(text)
                                                   : number(text.substr(0, dash)) <= number(text.substr(dash + 1));
      if (!passes) return false;
    }
  }
  return true;
}

AnsiString TdmElsoForg::EditMask(int col, int row) {
  if (col < 1 || row < 1) return "";
  const Gepjarmu& v = tanBase->Vehicle;
  // Fuel id 4 has no factory value to type, in step with GridIsComplete, which does not ask for
  // one.
  if (HostText(v.HA_ID) == kId4 && col == 1) return "---;1;_";
  AnsiString mask = tanBase->GetEditMask(RowTypeId(row), 0);
  // Rows 1, 4 and 6 keep the whole mask. Elsewhere the part up to the first dash is cut, so a mask
  // "999-999" would become "999".
  if (row != 1 && row != 4 && row != 6) {
    const size_t dash = mask.find('-');
    if (dash != AnsiString::npos) mask = mask.substr(dash + 1);
  }
  // Placed last so that it overrides the mask row 6 was given above, in either value column.
  if (HostText(v.KVO_ID) == kId1 && row == 6) mask = "---;1;_";
  return mask;
}

// --- sheet, stickers, receipt ---

bool TdmElsoForg::ReserveSheet(AnsiString sheetNo, AnsiString* holder, SheetNews* news) {
  const char* const function = "TdmElsoForg::ReserveSheet";
  // reservedSheetNo is shared with ReleaseSheet and OnFrameClose, so that reserving and giving
  // back concern the same sheet.
  return tanbase::ReserveSheet(*tanBase, reservedSheetNo, sheetNo, Frame(function).cbNaplo->Text(), holder, function,
                               news);
}

int TdmElsoForg::ReleaseSheet() { return tanbase::ReleaseSheet(*tanBase, reservedSheetNo); }

void TdmElsoForg::OnFrameClose(TControl*) { ReleaseSheetOnClose(*tanBase, reservedSheetNo); }

void TdmElsoForg::CheckStickerStock() {
  WarnWhenStickersOut(Frame("TdmElsoForg::CheckStickerStock").cbPlakettSzin, colourList, kCaption);
}

int TdmElsoForg::PrintReceipt(AnsiString certificateId) { return PrintCertificateReceipt(certificateId, kCaption); }

// --- validation ---

bool TdmElsoForg::ValidateGrid() {
  const TStringGrid* g = Grid("TdmElsoForg::ValidateGrid");
  // Bounded by the grid and by techRows, since each row needs its type to be checked.
  for (int r = 1; r < g->RowCount() && static_cast<size_t>(r) <= techRows.size(); ++r) {
    const Meres_tipus& row = techRows[static_cast<size_t>(r - 1)];
    const TMeresItem item = tanBase->GetMeresItem(HostText(row.MTIP_ID));
    const AnsiString factory = g->Cells(1, r);
    const AnsiString gas = g->ColCount() > 2 ? g->Cells(2, r) : AnsiString();
    // A lone dash has no number on either side; it is reported under code 1 without asking the
    // checker.
    if (item.Numeric && (Trim(factory) == "-" || Trim(gas) == "-")) return ShowCheckMessage(row, 1, 600, 300);
    if (!ShowCheckMessage(row, tanBase->Checker.CheckFormat(factory, gas, item), 600, 300)) return false;
  }
  return true;
}

bool TdmElsoForg::ShowCheckMessage(Meres_tipus row, int code, int width, int height) {
  return MeasuredValueMessage(row, code, width, height);
}

int TdmElsoForg::ShowInfo(AnsiString caption, AnsiString header, AnsiString message, bool showOk, bool showYes,
                          bool showCancel, int width, int height) {
  return InfoWindow(caption, header, message, showOk, showYes, showCancel, width, height);
}

// --- save ---

elsoforg::MapScreen TdmElsoForg::ReadMapScreen() const {
  const TfraElsoForg& f = Frame("TdmElsoForg::StoreMeasurementMap");
  // Matched to the fields of MapScreen by position; a changed order would put texts into the wrong
  // map fields.
  return {f.meKMOraallas->Text(),     f.meMunkalapszam->Text(), f.cbNaplo->Text(),       f.cbIgazololapSzam->Text(),
          f.cbPlakettSzin->Text(),    f.lGyartmany->Caption(),  f.laKelt->Caption(),     f.laErv->Caption()};
}

// Writes two rows for each measurement type, 0 marking the factory value and 1 the gas value, so
// six types give twelve rows. An empty value is stored as "---" to keep the pair complete. The
// first failure ends the loop, and its status goes back to SaveRows.
int TdmElsoForg::InsertResultRows(const AnsiString& tanId, bool petrolSheet) {
  const char* const function = "TdmElsoForg::Save";
  const TStringGrid* g = Grid(function);
  // The gas column is stored only in a grid of three columns with at least two data rows.
  const bool gasStored = g->RowCount() >= 3 && g->ColCount() == 3;
  int status = 0;
  for (size_t k = 0; status == 0 && k < techRows.size(); ++k) {
    const int r = static_cast<int>(k) + 1;
    const AnsiString typeId = HostText(techRows[k].MTIP_ID);
    const AnsiString factory = Trim(g->Cells(1, r));
    // This changes the host's record before anything is committed; the snapshot in Save covers the
    // case that the save fails.
    if (!factory.empty()) StoreHostValue(r, factory, petrolSheet);
    status = InsertResultRow(typeId, tanId, factory.empty() ? AnsiString("---") : factory, 0, nullptr, function);
    if (status != 0) break;
    const AnsiString gas = g->ColCount() > 2 ? Trim(g->Cells(2, r)) : AnsiString();
    status = InsertResultRow(typeId, tanId, gasStored && !gas.empty() ? gas : AnsiString("---"), 1, nullptr, function);
  }
  return status;
}

// Writes the certificate and what hangs on it. The order matters: the sheet is checked before
// anything is given out, and the certificate is filled before its id is used for stock, results
// and bill. A status other than 0 returns at once and leaves the undoing to the transaction level
// in Save. The positions must be valid, as no bounds are checked here.
int TdmElsoForg::SaveRows(int sheetPos, int logPos, int colourPos, int ratingPos, SheetNews* news) {
  const char* const function = "TdmElsoForg::Save";
  TfraElsoForg& f = Frame(function);
  TdmShared& shared = Shared(function);
  TTanusitvanyBase& c = *tanBase;
  // These are references into the lists, so the lists must not be reloaded or cleared while this
  // method runs.
  const Keszlet_Leiro& sheet = sheetList[static_cast<size_t>(sheetPos)];
  const Naplo& log = logList[static_cast<size_t>(logPos)];
  const Plakett_szin& colour = colourList[static_cast<size_t>(colourPos)];
  const AnsiString article = HostText(sheet.CIK_ID);

  // Read under the save's lock: a sheet issued or marked elsewhere meanwhile is not given out.
  if (const int st = CheckSheetToIssue(c, f.cbIgazololapSzam->Text(), f.cbNaplo->Text(), news)) return st;
  if (const int st = LoadSheetCertificate(c, sheet, news)) return st;
  // The validity counts from the server's time, so the workstation's clock does not affect the
  // expiry date.
  const int validity = TdmShared::DateToInt(AddYears(shared.GetServerTime(), c.Validity.years));
  if (const int st = c.FillCertificate(HostText(colour.PLASZ_ID), HostText(log.NAP_ID),
                                       HostText(ratingList[static_cast<size_t>(ratingPos)].MIN_ID),
                                       f.meKMOraallas->Text(), f.meMunkalapszam->Text(), article, validity, "", true))
    return st;
  const AnsiString tanId = HostText(c.Certificate.TAN_ID);

  if (const int st = GiveOutCertificateStock(tanId, HostText(log.NAT_ID), f.cbIgazololapSzam->Text(),
                                             StickerArticle(colour), kCaption, QOR_POS(function)))
    return st;
  // Here the sheet's article picks the layout for the host's record: id 1 means the first one.
  if (const int st = InsertResultRows(tanId, article == kId1)) return st;
  if (const int st = CreateBill(tanId, false)) return st;
  // The hook sees the filled certificate while the transaction is still open, and a status other
  // than 0 from it rolls the rows back.
  if (jobSaveHook)
    if (const int st = jobSaveHook(&c.Certificate)) return st;
  return 0;
}

// Works in two nested transaction levels: the outer one spans the checks, the inner one takes the
// locks and holds the writes. A refused check returns -1 before the inner level is opened.
int TdmElsoForg::Save() {
  const char* const function = "TdmElsoForg::Save";
  TfraElsoForg& f = Frame(function);
  // The host's record as it was: a save that is not committed leaves it so.
  const HostValuesSnapshot snapshot(hostValues);
  // What archiving recorded goes to the authority only after the outermost commit.
  ArchivedHandOver handOver;
  return RunJobSave(snapshot, kCaption, [&]() -> int {
    TdmShared& shared = Shared(function);
    DbHandler& db = SharedDb(function);
    // Every level below is ended on every path: a return or an exception rolls it back.
    DbTransLevel outer(db, "TdmTanusitvanyKiadas::Save");
    // True when this call opened the transaction itself. Inside a joined one the commit below is
    // not the final one, so the snapshot and the hand-over are not marked as committed.
    const bool own = outer.Status() == 0 && !db.Joined();
    if (!StaffMayWork(*tanBase, kCaption)) return -1;
    if (!ValidateGrid()) return -1;
    // The save is reached only with every choice made; one that matches no row writes nothing.
    const int sheetPos = FindRow(sheetList, &Keszlet_Leiro::KEL_EGYAZON, f.cbIgazololapSzam->Text());
    const int logPos = FindRow(logList, &Naplo::NAP_SZAM, f.cbNaplo->Text());
    const int colourPos = FindRow(colourList, &Plakett_szin::PLASZ_NEV, f.cbPlakettSzin->Text());
    const int ratingPos = FindRow(ratingList, &Minosites::MIN_NEV, f.cbFelulvizsgalatMinositese->Text());
    const AnsiString logType = logPos < 0 ? AnsiString() : HostText(logList[static_cast<size_t>(logPos)].NAT_ID);
    const AnsiString colourId =
        colourPos < 0 ? AnsiString() : HostText(colourList[static_cast<size_t>(colourPos)].PLASZ_ID);
    // The first missing choice names the message. A row that was found can still be refused: the
    // log's type and the colour's id must each be 1 or 2.
    const char* missing = sheetPos < 0                             ? "Nincs kiválasztva igazolólap!"
                          : logPos < 0 || !IsKey(logType, {1, 2})  ? "Nincs kiválasztva vizsgálati napló!"
                          : colourPos < 0 || !IsKey(colourId, {1, 2}) ? "Nincs kiválasztva a plakett színe!"
                          : ratingPos < 0 ? "Nincs kiválasztva a felülvizsgálat minősítése!"
                                          : nullptr;
    if (missing) {
      InfoMessage(kCaption, "Hiba", missing);
      return -1;
    }

    std::vector<Lockstruct> locks = SaveLocks();
    int status = 0;
    bool archiveFailed = false;
    SheetNews news = SheetNews::Free;
    // Emptied so that the text of an earlier attempt is not shown for this one.
    ArchiveError.clear();
    {
      DbTransLevel level(db, "Tanusitvany mentése", &locks);
      status = level.Status();
      if (status == 0) status = SaveRows(sheetPos, logPos, colourPos, ratingPos, &news);
      if (status == 0) {
        // Archived in the same level as the rows, so that a failure here takes the certificate
        // back too.
        status = StoreMeasurementMap(ReadMapScreen());
        archiveFailed = status != 0;
      }
      // A commit that fails becomes the status and is reported like a failed write.
      if (status == 0)
        status = level.End(true);
      else
        level.End(false);
    }
    // A sheet gone elsewhere leaves the job open with what was typed.
    const bool sheetGone = news != SheetNews::Free;
    if (!sheetGone) shared.Editing = false;
    if (f.VertScrollBar.Visible) f.VertScrollBar.Position = 0;
    const int end = outer.End(true);
    // Shown once the transaction has ended: no box waits while it holds the save's locks.
    if (archiveFailed && !ArchiveError.empty())
      Shared(function).MsgBox("Hiba!", ArchiveError, MB_OK | MB_ICONERROR);
    // The general message is left out for archive failures and for a sheet gone elsewhere, which
    // are handled apart.
    if (status != 0 && !archiveFailed && !sheetGone)
      InfoMessage(kCaption, "Figyelem", "Sikertelen mentés (" + std::to_string(status) + ")");
    if (status == 0 && end != 0) {
      // The outermost commit was refused: nothing is stored.
      status = end;
      InfoMessage(kCaption, "Figyelem", "Sikertelen mentés (" + std::to_string(status) + ")");
    }
    if (status == 0 && own) {
      snapshot.Committed();
      handOver.Committed();
    }
    // Handed on once the transaction has ended: whoever waits for the sheet reads it as stored.
    // A sheet gone elsewhere gives way to the next free one, the inputs kept.
    if (!SheetGone(news, f.cbNaplo, f.cbIgazololapSzam, function)) ReleaseSheet();
    return status;
  });
}

// --- actions ---

void TdmElsoForg::aNyomtatExecute(TObject*) {
  const char* const function = "TdmElsoForg::aNyomtatExecute";
  // The rights are asked again at the click, because the enabled state may date from an earlier
  // update.
  if (!PrintGranted()) {
    aNyomtat->SetEnabled(false);
    return;
  }
  const bool saved = SaveWithActionsHeld(
      alElsoForg, [this] { return Save() == 0; },
      [&] {
        aNyomtat->SetEnabled(false);
        const AnsiString tanId = HostText(tanBase->Certificate.TAN_ID);
        if (!frmElsoForgPrint) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("frmElsoForgPrint"));
        frmElsoForgPrint->Print(tanId.c_str(), true);
        PrintReceipt(tanId);
      },
      function);
  if (!saved) return;
  if (TCustomForm* form = TdmShared::GetParentForm(fraElsoForg)) form->SetModalResult(mrOk);
  // With no vehicle and no record this empties the window for the next job and lets go of the
  // host's values.
  Init(false, nullptr, nullptr, 0, 0);
}

void TdmElsoForg::aMegsemExecute(TObject*) {
  if (TCustomForm* form = TdmShared::GetParentForm(fraElsoForg)) form->SetModalResult(mrCancel);
  // Cancelling gives the reserved sheet back, so it does not stay held for a job that has ended.
  ReleaseSheet();
}

void TdmElsoForg::aFindRszExecute(TObject*) { VehicleSearch(KEY_Gepjarmu_GJ_RENDSZAM); }
void TdmElsoForg::aFindAlvszExecute(TObject*) { VehicleSearch(KEY_Gepjarmu_GJ_ALVAZSZAM); }

// Both searches run through here; the key alone tells whether the plate or the chassis number is
// looked up.
void TdmElsoForg::VehicleSearch(int searchKey) {
  const char* const function = "TdmElsoForg::VehicleSearch";
  SearchVehicle(Frame(function), searchKey, function);
}

void TdmElsoForg::aUgyintKeresExecute(TObject*) { PickJobStaff(true, "TdmElsoForg::PickStaff"); }
void TdmElsoForg::aTanadKeresExecute(TObject*) { PickJobStaff(false, "TdmElsoForg::PickStaff"); }

// The host's rights of the three update hooks narrow what the window allows: a search
// stays hidden in a job, save-and-print follows its input rule and both its rights.
void TdmElsoForg::aFindRszUpdate(TObject*) {
  // The hook can switch the action off but not on: if Init denied it for want of right 23, holding
  // right 88 does not bring it back.
  if (!Shared("TdmElsoForg::aFindRszUpdate").HasRight(kRightPlateUpdate)) aFindRsz->SetEnabled(false);
}

void TdmElsoForg::aFindAlvszUpdate(TObject*) {
  if (!Shared("TdmElsoForg::aFindAlvszUpdate").HasRight(kRightChassisUpdate)) aFindAlvsz->SetEnabled(false);
}

// Unlike the two searches, this action can also be switched on again here, since its state is
// worked out anew from the input and the rights.
void TdmElsoForg::aNyomtatUpdate(TObject*) { UpdateActionState(); }
