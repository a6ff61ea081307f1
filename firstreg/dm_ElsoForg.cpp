#include "firstreg/dm_ElsoForg.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "core/SharedDataModule.h"
#include "dbclient/DbDescMap.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Mask.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"

TdmElsoForg* dmElsoForg = nullptr;

namespace {

using namespace tanbase;
using H = HostMeasurementValues;

// The rating that needs no measured values.
constexpr const char* kNoValuesRating = "00000000000000000000003";
// The kinds and measurement groups of the data map.
const std::string kId10 = "00000000000000000000010", kId11 = "00000000000000000000011",
                  kId13 = "00000000000000000000013", kId14 = "00000000000000000000014",
                  kId15 = "00000000000000000000015";

// The longest leading decimal number, "," read as the point; 0 for none.
double Leading(const AnsiString& text) { return std::strtod(PointsForCommas(text).c_str(), nullptr); }

}  // namespace

namespace elsoforg {

bool SaveAndPrintAllowed(const ActionInputs& in, bool gridComplete, bool gridEmpty, const AnsiString& ratingId) {
  for (const AnsiString* text :
       {&in.clerk, &in.certifier, &in.log, &in.sheet, &in.worksheetNo, &in.kmReading, &in.colour})
    if (Trim(*text).empty()) return false;
  return gridComplete || (gridEmpty && ratingId == kNoValuesRating);
}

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

AnsiString FirstRegistrationDate(int32_t yyyymmdd) {
  const std::string t = std::to_string(yyyymmdd);
  const auto part = [&](size_t from, size_t n) { return from < t.size() ? t.substr(from, n) : std::string(); };
  return part(0, 4) + "." + part(4, 2) + "." + part(6, 2);
}

}  // namespace elsoforg

TdmElsoForg::TdmElsoForg(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmElsoForg");
  alElsoForg = new TActionList(this);
  alElsoForg->SetName("alElsoForg");
  if (dmShared) alElsoForg->Images = dmShared->ilSharedToolbar;
  const auto action = [this](const char* name, const char* caption, const char* hint, int image) {
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetHint(hint);
    a->SetImageIndex(image);
    a->SetActionList(alElsoForg);
    return a;
  };
  aFindRsz = action("aFindRsz", "Rendszám keresése", "Rendszám keresése", 14);
  aFindAlvsz = action("aFindAlvsz", "Alvázszám keresése", "Alvázszám keresése", 12);
  aNyomtat = action("aNyomtat", "Mentés-Nyomtatás", "Nyomtatás", 10);
  aMegsem = action("aMegsem", "Mégsem", "Mégsem", 0);
  aMegsem->SetVisible(false);
  aUgyintKeres = action("aUgyintKeres", "...", "", -1);
  aTanadKeres = action("aTanadKeres", "...", "", -1);
  tanBase = new TTanusitvanyBase(this);
  // The certificate's rows are the save's own: the archive writes only the map and its header.
  Archive = [](QorMuszMap& map, elsoforg::ParamMap& params, std::string* errText) {
    int32_t headerId = 0;
    return map.MoveToBlob(params, &headerId, errText, false);
  };
}

TdmElsoForg::~TdmElsoForg() {
  if (dmElsoForg == this) dmElsoForg = nullptr;
}

void TdmElsoForg::StoreHostValue(int row, AnsiString value, bool petrolSheet) {
  if (!hostValues) return;
  H& v = *hostValues;
  const AnsiString text = NumberChars(value);
  const size_t dash = text.find('-');
  // Before the dash (empty without one) and after it (the whole text without one).
  const AnsiString low = dash == AnsiString::npos ? AnsiString() : text.substr(0, dash);
  const AnsiString high = dash == AnsiString::npos ? text : text.substr(dash + 1);
  const bool hasHigh = dash == AnsiString::npos ? !text.empty() : dash + 1 < text.size();
  const auto put = [&](size_t offset, auto number) { PutHostValue(v, offset, number); };
  const auto intPair = [&](size_t lo, size_t hi) {
    put(lo, static_cast<int32_t>(StrToInt(low)));
    if (hasHigh) put(hi, static_cast<int32_t>(StrToInt(high)));
  };
  const auto realPair = [&](size_t lo, size_t hi) {
    put(lo, Leading(low));
    if (hasHigh) put(hi, Leading(high));
  };
  // The conversions read "," as the decimal separator themselves; nothing process-wide changes.
  try {
    if (petrolSheet) {
      switch (row) {
        case 1:
        case 4: {
          const size_t lo = row == 1 ? offsetof(H, low4) : offsetof(H, aLow106);
          const size_t hi = row == 1 ? offsetof(H, high8) : offsetof(H, aHigh110);
          put(lo, int32_t{0});
          put(hi, int32_t{0});
          intPair(lo, hi);
          break;
        }
        case 2: realPair(offsetof(H, aLow74), offsetof(H, aHigh82)); break;
        case 3: put(offsetof(H, aValue98), Leading(text)); break;
        case 5: put(offsetof(H, aValue122), Leading(text)); break;
        case 6: realPair(offsetof(H, aLow184), offsetof(H, aHigh192)); break;
        default: break;
      }
    } else {
      switch (row) {
        case 1: intPair(offsetof(H, bLow130), offsetof(H, bHigh134)); break;
        case 2: put(offsetof(H, bValue146), CommaToDouble(text)); break;
        case 3: put(offsetof(H, bValue174), Leading(text)); break;
        default: break;
      }
    }
  } catch (const EConvertError&) {
    // A text that does not convert leaves the rest of the row as it was.
  }
}

void TdmElsoForg::StoreFactoryLimits(int col, int row, QorMuszMap* map, AnsiString errText, AnsiString minName,
                                     AnsiString maxName, AnsiString normalName, AnsiString gasName,
                                     AnsiString groupId) {
  if (!map) return;
  const AnsiString text = sgTechnikaiAdatok ? sgTechnikaiAdatok->Cells(col, row) : AnsiString();
  AnsiString low = text, high = text;
  if (minName != maxName) {
    const size_t dash = text.find('-');
    low = dash == AnsiString::npos ? AnsiString() : text.substr(0, dash);
    high = dash == AnsiString::npos ? text : text.substr(dash + 1);
  }
  map->SetDataByName(minName.c_str(), low, &errText);
  map->SetDataByName(maxName.c_str(), high, &errText);
  map->SetHashmark(minName, true);
  map->SetHashmark(maxName, true);
  for (const AnsiString& name : {normalName, gasName}) {
    int c = 0, r = 0;
    if (!map->GetFieldColumn(name, &c) || !map->GetFieldRow(name, &r)) continue;
    const AnsiString mask = map->GetCellMask(groupId, c, r);
    const double middle = (QorMuszMap::ToDouble(low) + QorMuszMap::ToDouble(high)) * 0.5;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", middle);
    AnsiString s = buffer;
    for (size_t i = 0; i < s.size() && i < mask.size(); ++i)
      if (s[i] == '.' && mask[i] == ',') s[i] = ',';
    AnsiString value = FormatMaskText(mask, s);
    if (!value.empty() && value.back() == '.') value.pop_back();
    map->SetData(groupId, c, r, value);
  }
}

int TdmElsoForg::FillMeasurementMap(QorMuszMap& map, const elsoforg::MapScreen& screen, elsoforg::ParamMap& params,
                                    std::string* errText) {
  using elsoforg::Quantities;
  TTanusitvanyBase& c = *tanBase;
  const auto box = [](const AnsiString& text) {
    Shared("TdmElsoForg::StoreMeasurementMap").MsgBox("Hiba!", text, MB_OK | MB_ICONERROR);
  };
  const bool codesMatch = c.CheckVehicleCodes(HostText(c.Vehicle.GJ_ID));
  const std::string letter = codesMatch ? "U" : "F";
  const std::string group = codesMatch ? kId10 : kId11;

  std::map<std::string, TextMap> kinds;
  const int kindStatus = map.GetCertificateKindFor(HostText(c.Vehicle.HA_ID), HostText(c.Vehicle.KVO_ID), letter, &kinds);
  if (kinds.empty()) {
    // No kind for the vehicle: nothing could be archived, so the save must not go on.
    box("Nem határozható meg, hogy a jármű milyen tanúsítvány csoportba tartozik!");
    return kindStatus != 0 ? kindStatus : -1;
  }
  if (kindStatus != 0) {
    box("Nem határozható meg, hogy a jármű milyen tanúsítvány csoportba tartozik!");
    return kindStatus;
  }
  const TextMap& first = kinds.begin()->second;
  const auto tafId = first.find("TAF_ID");
  if (const int st = map.LoadModel(tafId == first.end() ? std::string() : tafId->second, errText)) {
    box(*errText);
    return st;
  }
  std::string serial;
  long counter = 0;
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
  set("MOTOR_TELJESITMENY", number(v.GJ_MOTORTELJ));
  set("HENGERURTARTALOM", number(v.GJ_HENGERURT));
  set("LEGNAGYOBB_OSSZES_TOMEG", number(v.GJ_LEGNTOMEG));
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
    StoreFactoryLimits(1, q.row, &map, *errText, q.minName, q.maxName, q.normalName, q.gasName, group);
    set(q.normalEid, kId1);
    set(q.gasEid, kId1);
  }

  const AnsiString clerk = HostText(c.Clerk.DOL_ID);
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
  if (const int st = FillMeasurementMap(map, screen, params, &errText)) return st;
  const int st = Archive(map, params, &errText);
  if (st != 0) Shared("TdmElsoForg::StoreMeasurementMap").MsgBox("Hiba!", errText, MB_OK | MB_ICONERROR);
  return st;
}

int TdmElsoForg::ReleaseSheet() {
  if (reservedSheetNo.empty()) return 0;
  const AnsiString sheet = reservedSheetNo;
  reservedSheetNo.clear();
  return tanBase->UnlockSheetCertificate(sheet);
}

void TdmElsoForg::OnFrameClose(TControl*) {
  try {
    ReleaseSheet();
  } catch (const QorExceptBase&) {
    reservedSheetNo.clear();
  }
}
