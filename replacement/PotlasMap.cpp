#include "replacement/PotlasMap.h"

#include "process/ProcessUi.h"

#include <span>

namespace potlas {

using ec::HostText;
using tanbase::Key;

namespace {

// One grid row copied into the map: limits, hash marks and the measured values.
struct GridRow {
  int row;
  const char* lowerName;  // "" for none
  const char* upperName;
  const char* first;
  const char* second;
  const char* hashAfter;  // "" for none
  bool skipWithObd;
};

const GridRow kSparkRows[] = {
    {4, "GY_ALAPJARATI_FORDULATSZAM_MIN", "GY_ALAPJARATI_FORDULATSZAM_MAX", "N_ALAPJARATI_FORDULATSZAM",
     "G_ALAPJARATI_FORDULATSZAM", "", false},
    {5, "", "GY_ALAPJARATI_CO_MAX", "N_ALAPJARATI_CO", "G_ALAPJARATI_CO", "GY_ALAPJARATI_CO_MIN", true},
    {6, "", "GY_ALAPJARATI_CH_MAX", "N_ALAPJARATI_CH", "G_ALAPJARATI_CH", "GY_ALAPJARATI_CH_MIN", true},
    {7, "GY_EMELT_URESJARATI_FORDULATSZAM_MIN", "GY_EMELT_URESJARATI_FORDULATSZAM_MAX",
     "N_EMELT_URESJARATI_FORDULATSZAM", "G_EMELT_URESJARATI_FORDULATSZAM", "", false},
    {8, "", "GY_EMELT_URESJARATI_CO_MAX", "N_EMELT_URESJARATI_CO", "G_EMELT_URESJARATI_CO",
     "GY_EMELT_URESJARATI_CO_MIN", false},
    {9, "GY_LAMBDA_LEGVISZONY_MIN", "GY_LAMBDA_LEGVISZONY_MAX", "N_LAMBDA_LEGVISZONY", "G_LAMBDA_LEGVISZONY", "",
     false},
};
const GridRow kDieselRows[] = {
    {3, "GY_LESZABALYOZAS_MIN", "GY_LESZABALYOZAS_MAX", "N_LESZABALYOZAS", "G_LESZABALYOZAS", "", false},
    {6, "", "GY_FENYELNYELES_MAX", "N_FENYELNYELES", "G_FENYELNYELES", "GY_FENYELNYELES_MIN", false},
};

// Named values: a value the model refuses is passed over, its message left in the error text.
class Filler {
 public:
  Filler(QorMuszMap& map, std::string* errText) : map_(map), err_(errText) {}
  void Set(const char* name, const std::string& value) {
    if (*name) map_.SetDataByName(name, value, err_);
  }

 private:
  QorMuszMap& map_;
  std::string* err_;
};

AnsiString Cell(const MapInput& in, int row, int col) {
  if (row < 1 || static_cast<size_t>(row) > in.grid.size()) return AnsiString();
  const auto& cells = in.grid[static_cast<size_t>(row - 1)];
  return col >= 1 && static_cast<size_t>(col) <= cells.size() ? cells[static_cast<size_t>(col - 1)] : AnsiString();
}

// One grid row: its limits, their hash marks and the measured values. Every failure inside is
// passed over and its message dropped (the routine works on its own copy of the error text).
//
// The measured values lie in the window's columns right of the limit, the first value field's
// in column 2 ("Mért érték") and the second's in column 3 ("Mért érték (gáz)"). A field the
// model holds takes its column also when the vehicle's fuel hides the field's column in the
// model (a gas-only fuel hides the measured one, a fuel without gas the gas one): it then
// stores nothing, and the gas column's values still reach the gas field. A field the model
// lacks takes no column, so the next field takes the column right of the limit.
void CopyRow(QorMuszMap& map, const MapInput& in, const GridRow& r, const char* group, std::string errText) {
  Filler set(map, &errText);
  AnsiString lower, upper;
  SplitLimit(Cell(in, r.row, 1), lower, upper);
  set.Set(r.lowerName, lower);
  set.Set(r.upperName, upper);
  if (*r.lowerName) map.SetHashmark(r.lowerName, true);
  map.SetHashmark(r.upperName, true);
  int col = 1;
  for (const char* field : {r.first, r.second}) {
    std::string fieldGroup;
    if (!map.GetFieldGroup(field, &fieldGroup)) continue;  // the model lacks it
    ++col;
    int mapCol = 0, mapRow = 0;
    if (!map.GetFieldColumn(field, &mapCol) || !map.GetFieldRow(field, &mapRow)) continue;  // hidden for the fuel
    map.SetData(group, mapCol, mapRow, Cell(in, r.row, col));
    map.SetCellHashmark(group, mapCol, mapRow, true);
  }
}

}  // namespace

int BuildMap(Side side, TTanusitvanyBase& c, const std::vector<ecknaplo::Pla_potlas_ok>& reasons, const MapInput& in,
             int connection, QorMuszMap& map, std::map<std::string, std::string>& params, std::string* errText) {
  const SideRules& rules = Rules(side);
  errText->clear();
  map.Open(connection);  // its result is not examined: a map that did not open finds no kind
  std::map<std::string, TextMap> kinds;
  int status = map.GetCertificateKindFor(HostText(c.Fuel.HA_ID), HostText(c.EnvClass.KVO_ID),
                                         std::string(1, rules.kindLetter), &kinds);
  if (status != 0) return status;
  if (kinds.empty()) return 10002;  // no kind: nothing to archive, the save fails
  const TextMap& kind = kinds.begin()->second;
  const auto tafId = kind.find("TAF_ID");
  status = map.LoadModel(tafId == kind.end() ? std::string() : tafId->second, errText);
  if (status != 0) return status;

  const Gepjarmu& v = c.Vehicle;
  const AnsiString oldNumber = side == Side::Sticker ? OldStickerNumber(in.oldSheetEditText) : in.oldSheetText;
  // The sheet the certificate stands on: the new one, or on the sticker side the old one.
  const AnsiString sheetNumber = side == Side::Sheet ? in.newSheet : oldNumber;
  int reasonPos = -1;
  for (size_t i = 0; i < reasons.size() && reasonPos < 0; ++i)
    if (AnsiCompareStr(HostText(reasons[i].PPO_NEV), in.reasonName) == 0) reasonPos = static_cast<int>(i);
  const AnsiString reasonName = reasonPos < 0 ? AnsiString() : HostText(reasons[static_cast<size_t>(reasonPos)].PPO_NEV);
  const AnsiString reasonId = reasonPos < 0 ? AnsiString() : HostText(reasons[static_cast<size_t>(reasonPos)].PPO_ID);

  Filler set(map, errText);
  std::string number;
  long counter = 0;
  if (map.GetNextCertificateNumber(&number, &counter) == 0) set.Set("SORSZAM", number);
  c.SetInstrumentSerial(&map);
  const std::pair<const char*, std::string> named[] = {
      {"HAJTOANYAG_ID", HostText(c.Fuel.HA_ID)},
      {"HAJTOANYAG", HostText(c.Fuel.HA_NEV)},
      {"KORNYEZETVEDELMI_OSZTALY_ID", HostText(c.EnvClass.KVO_ID)},
      {"KORNYEZETVEDELMI_OSZTALY", HostText(c.EnvClass.KVO_NEV)},
      {"KORNYEZETVEDELMI_OSZTALY_KOD", std::to_string(c.EnvClass.KVO_KOD)},
      {"HASZNALAT_MODJA", HostText(c.Usage.SZH_NEV)},
      {"HASZNALAT_MODJA_ID", HostText(c.Usage.SZH_ID)},
      {"KIVITEL_KEVEREKKEPZES", HostText(c.Mixture.MKK_NEV)},
      {"KIVITEL_KEVEREKKEPZES_ID", HostText(c.Mixture.MKK_ID)},
      {"KIVITEL_KEVEREKKEPZES_KOD", HostText(c.Mixture.MKK_KOD)},
      {"UZEMBESOROLAS", c.ClassificationName},
      {"UZEMBESOROLAS_ID", HostText(v.BES_ID)},
      {"JARMUFAJTA", HostText(c.VehicleKind.GJF_NEV)},
      {"JARMUFAJTA_ID", HostText(c.VehicleKind.GJF_ID)},
      {"RENDSZAM", HostText(v.GJ_RENDSZAM)},
      {"ALVAZSZAM", HostText(v.GJ_ALVAZSZAM)},
      {"KM_ALLAS", in.kmText},
      {"GYARTASI_EV", std::to_string(v.GJ_GYARTASIEV)},
      {"MOTORSZAM", HostText(v.GJ_MOTORSZAM)},
      {"ELSO_FORG_HELYEZES", FirstRegistrationText(v.GJ_FORGALOMBA)},
      {"GYARTMANY", in.makeText},
      {"TIPUS", HostText(v.GJ_TIPUS)},
      {"KIVITEL", HostText(v.GJ_TIPUS)},
      {"GYARTO_KOD", HostText(v.GJ_GYARTMANYKOD)},
      {"TIPUS_KOD", HostText(v.GJ_TIPUSKOD)},
      {"MOTORKOD", HostText(v.GJ_MOTORKOD)},
      {"MOTOR_TELJESITMENY", HostText(v.GJ_MOTORTELJ)},
      {"HENGERURTARTALOM", HostText(v.GJ_HENGERURT)},
      {"LEGNAGYOBB_OSSZES_TOMEG", HostText(v.GJ_LEGNTOMEG)},
      {"MUNKALAP_SZAM", in.worksheetText},
      {"VIZSGALATI_NAPLOSZAM", in.logNumber},
      {"IGAZOLOLAP_SZAM", sheetNumber},
      {"PLAKETT_SZIN", in.colourText},
      {"PLAKETT_SZIN_ID", HostText(c.Certificate.PLASZ_ID)},
      {"ERVENYESSEG_IDO", in.validityText},
      {"TANUSITVANYADO_NEV", HostText(c.Certifier.DOL_NEV)},
      {"TANUSITVANYADO_AZON", HostText(c.Certifier.DOL_AZONOSITO)},
      {"UGYINTEZO_AZON", HostText(c.Clerk.DOL_AZONOSITO)},
      {"UGYINTEZO_NEV", HostText(c.Clerk.DOL_NEV)},
      {"DATUM", in.issuedText},
      {"TULAJ_NEV", HostText(c.Owner.UF_NEV)},
      {"TULAJ_IRSZAM", HostText(c.OwnerAddress.CIM_IRSZAM)},
      {"TULAJ_VAROS", HostText(c.OwnerAddress.CIM_TELEPULES)},
      {"TULAJ_KOZTERULET", HostText(c.OwnerAddress.CIM_KOZTER)},
      {"TULAJ_HAZSZAM", HostText(c.OwnerAddress.CIM_HAZSZAM)},
      {"POTLAS_OK", reasonName},
      {"POTLAS_OK_ID", reasonId},
      {"LEJART_IGLAP_SORSZAM", oldNumber},
  };
  for (const auto& [name, value] : named) set.Set(name, value);

  const bool spark = map.GetCertificateKind() == rules.sparkKind;
  for (const GridRow& r : spark ? std::span<const GridRow>(kSparkRows) : std::span<const GridRow>(kDieselRows)) {
    if (!(r.skipWithObd && in.obd)) {
      CopyRow(map, in, r, rules.resultGroup, *errText);
      if (*r.hashAfter) map.SetHashmark(r.hashAfter, true);
    }
    for (const char* field : {r.first, r.second}) set.Set((std::string(field) + "_EID").c_str(), Key(1));
  }

  const AnsiString clerk = HostText(c.Clerk.DOL_ID);
  const AnsiString tanId = HostText(c.Certificate.TAN_ID);
  params.clear();
  params["CSAK_MERES"] = "2";
  params["ELSOFORG"] = "0";
  params["IGT_ID"] = c.FuelSheetType;
  params["PLASZ_ID"] = HostText(c.Certificate.PLASZ_ID);
  params["PLAKETT_SZIN_ID"] = HostText(c.Certificate.PLASZ_ID);
  params["NAP_ID"] = HostText(c.Log.NAP_ID);
  params["NAP_SZAM"] = side == Side::Sheet ? in.logNumber : HostText(c.Log.NAP_SZAM);
  params["GJ_ID"] = HostText(v.GJ_ID);
  params["MIN_ID"] = Key(1);
  params["KM_ORA_ALLAS"] = in.kmText;
  params["KIALLITAS"] = in.issuedText;
  params["ERVENYESSEG"] = in.validityText;
  params["UGYI_DOL_ID"] = clerk;
  params["UGYINTEZO_ID"] = clerk;
  params["TANA_DOL_ID"] = clerk;
  params["MUNKALAPSZAM"] = in.worksheetText;
  params["PPO_ID"] = reasonId;
  params["TAN_ID"] = tanId;
  params["IGAZOLOLAPSZAM"] = sheetNumber;
  return 0;
}

}  // namespace potlas
