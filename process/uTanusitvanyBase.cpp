/*
 * Holds the working state for issuing a vehicle inspection certificate, and reads and writes its
 * rows in the base, log and stock databases. LoadStation, SetVehicle, SetLog and the staff setters
 * fill member records; InsertCertificate and FillCertificate later copy these into Certificate, so
 * the loads must come first. FillCertificate modifies an existing row by its id, which
 * InsertCertificate or LoadCertificateOfSheet must have put into Certificate. Statuses run through
 * nearly all of it: 0 is success, 10002 is handled as not found, and other values mostly travel up
 * unchanged as failures. Separate groups handle log numbering, locks on a sheet's certificate, the
 * measurement parameters and the completeness checks on vehicle data.
 */
#include "process/uTanusitvanyBase.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>

#include "base/MadeAtLoad.h"
#include "core/frm_InfoWin.h"
#include "dbclient/DbTransLevel.h"
#include "dbclient/RdmTable.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/Dialogs.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"
#include "process/SheetOffer.h"
#include "process/frm_Gepjarmukeres.h"

using namespace tanbase;

namespace {

// Each database number goes with the record and key numbers of its own namespace: kBaseDb with
// zovuzed, kLogDb with ecknaplo, kStockDb with ECKRAKT. Mixing them would address another table.
constexpr int kBaseDb = zovuzed::kDbNumber;   // 21
constexpr int kLogDb = ecknaplo::kDbNumber;   // 22
constexpr int kStockDb = ECKRAKT::kDbNumber;  // 23

// The technical-data parameters in id order: masks of the factory, limit and measured
// columns and whether the values are checked.
struct ParamRow {
  // The three masks answer to columns 0, 1 and 2 of GetEditMask, in this order.
  const char* factory;
  const char* limit;
  const char* measured;
  bool numeric;
};
// A row's position is its id: index 0 becomes id 1, index 18 id 19. Inserting or moving a row
// therefore shifts the ids of those after it, and a size larger than the number of rows would
// leave null mask pointers.
constexpr ParamRow kParams[19] = {
    {"000;1;_", "000;1;_", "000;1;_", true},                          // 01 MOT_HOM (petrol)
    {"00-00;1;_", "00-00;1;_", "a0;1;_", false},                      // 02 ALAP_ELOGY
    {"00-00;1;_", "00-00;1;_", "a0;1;_", false},                      // 03 ZARSZOG
    {"0000-0000;1;_", "0000-0000;1;_", "0000;1;_", true},             // 04 ALAPJ_FORD
    {"0,00-0,00;1;_", "0,00-0,00;1;_", "0,00;1;_", true},             // 05 ALAPJ_CO
    {"0000;1;_", "0000;1;_", "0000;1;_", true},                       // 06 ALAPJ_CH
    {"0000-0000;1;_", "0000-0000;1;_", "0000;1;_", true},             // 07 EMEL_UJAR_FORD
    {"0,00;1;_", "0,00;1;_", "0,00;1;_", true},                       // 08 EMEL_UJAR_CO
    {"0,000-0,000;1;_", "0,000-0,000;1;_", "0,000;1;_", true},        // 09 LAMBDA
    {"0,000-0,000;1;_", "0,000-0,000;1;_", "0,000;1;_", true},        // 10 LAMBDA_SZAM
    {"000;1;_", "000;1;_", "000;1;_", true},                          // 11 MOT_HOM (diesel)
    {"0000-0000;1;_", "0000-0000;1;_", "0000;1;_", true},             // 12 ALAPJ_FORD
    {"0000-0000;1;_", "0000-0000;1;_", "0000;1;_", true},             // 13 LE_FORD
    {"0,0;1;_", "0,0;1;_", "0,0;1;_", true},                          // 14 LE_FORD_IDO
    {"0,00;1;_", "0,00;1;_", "0,00;1;_", true},                       // 15 GYORS_IDO
    {"0,00;1;_", "0,00;1;_", "0,00;1;_", true},                       // 16 GEPK_FUST_JELL
    {">L<;1;_", ">L<;1;_", ">L<;1;_", true},                          // 17 MER_ALK_MJEL
    {"0;1;_", "0;1;_", "0;1;_", true},                                // 18 ALK_SZONDA
    {"000;1;_", "000;1;_", "000;1;_", true},                          // 19 SZARAM_MUSZ_ATM
};

// The handler is asked for at each use and not kept in a member, so nothing here holds on to it
// between calls.
DbHandler& Db() { return SharedDb("TTanusitvanyBase"); }

// "%s %s" of street and house number.
AnsiString StreetAndNumber(const Cimek& address) {
  return HostText(address.CIM_KOZTER) + " " + HostText(address.CIM_HAZSZAM);
}

// Postcode, settlement and street with house number of an address into three text fields.
template <size_t A, size_t B, size_t C>
void PutAddress(char (&postcode)[A], char (&settlement)[B], char (&street)[C], const Cimek& address) {
  // The fields come as array references, so their sizes reach SetHostText; passed as plain
  // pointers they would lose them.
  SetHostText(postcode, HostText(address.CIM_IRSZAM));
  SetHostText(settlement, HostText(address.CIM_TELEPULES));
  SetHostText(street, StreetAndNumber(address));
}

// The two-digit year of the server date.
int ServerYear() {
  uint16_t y = 0, m = 0, d = 0;
  DecodeDate(Shared("TTanusitvanyBase").GetServerTime(), y, m, d);
  // 2031 gives 31, the form in which MakeLogNumber writes the year and LogYearReached compares it.
  return y % 100;
}

// The parameters' ids, in kParams' order.
const std::vector<AnsiString>& ParamIds() {
  // Built once, on the first call, and then shared by reference. Index 0 yields 22 zeros and a 1,
  // the 23-character form in which ids are compared as text.
  static const std::vector<AnsiString> ids = [] {
    std::vector<AnsiString> out;
    for (size_t i = 0; i < std::size(kParams); ++i) out.push_back(FormatInt("%023lld", static_cast<int64_t>(i + 1)));
    return out;
  }();
  return ids;
}
// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool paramIdsMadeAtLoad = forkfresh::MadeAtLoad([] { ParamIds(); });

// The id key of a row, cleared and set, then found into the row.
template <class Row, size_t N>
int FindById(int db, Row& row, char (&idField)[N], const AnsiString& id, int recType, int key) {
  // idField must be a member of row itself and belong to the given key, because FindRec receives
  // just the row. Other fields of the key, if it has more, must be set by the caller beforehand.
  SetHostText(idField, id);
  return Db().FindRec(db, row, recType, key);
}

}  // namespace

// The same article id that FindIssuableSheet assigns to sheet numbers starting with B.
bool tanbase::UsesPetrolValueSet(const ecknaplo::Igazololap_tipus& format) { return HostText(format.CIK_ID) == kId1; }

// Joined with a blank for display, unlike TAN_TIPUSKIVITEL in FillCertificate, where the two parts
// follow each other directly.
std::string tanbase::TypeAndVariant(const Gepjarmu& v) { return HostText(v.GJ_TIPUS) + " " + HostText(v.GJ_MODELL); }

// A row fresh from InsertCertificate passes, since that writes just the id and the station and
// site fields. FillCertificate sets both dates, which ends the blank state. The chassis number is
// trimmed, so a field of spaces still counts as empty.
bool tanbase::IsBlankCertificate(const Tanusitvany& c) {
  return c.TAN_KIALLITAS == 0 && c.TAN_LETREHOZAS == 0 && HostText(c.MIN_ID).empty() &&
         Trim(HostText(c.TAN_ALVAZSZAM)).empty();
}

TTanusitvanyBase::TTanusitvanyBase(TComponent* AOwner) : TComponent(AOwner) {
  const std::vector<AnsiString>& ids = ParamIds();
  // FindMeresItem and GetMeresItem hand out pointers and references into this vector, so it must
  // not grow after construction.
  MeresItems.reserve(std::size(kParams));
  for (size_t i = 0; i < std::size(kParams); ++i) {
    const ParamRow& p = kParams[i];
    MeresItems.push_back(TMeresItem{ids[i], p.factory, p.limit, p.measured, p.numeric});
  }
  // Empty staff records have an empty DOL_ID until SetClerk and SetCertifier load them.
  Clerk = Dolgozo{};
  Certifier = Dolgozo{};
}

// ---------------------------------------------------------------- station

int TTanusitvanyBase::FindPartnerOfType(Partner& partner, Cimek& address, const char* type) {
  // The type is the search key for the partner, and the partner's CIM_ID then leads to the
  // address. A non-zero status from the second find leaves a loaded partner without its matching
  // address.
  SetHostText(partner.PAT_ID, type);
  if (const int st = Db().FindRec(kBaseDb, partner, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID)) return st;
  return FindById(kBaseDb, address, address.CIM_ID, HostText(partner.CIM_ID), zovuzed::REC_Cimek,
                  zovuzed::KEY_Cimek_CIM_ID);
}

// The station comes first, and any non-zero status there ends the load before Site and SiteAddress
// are touched.
int TTanusitvanyBase::LoadStation() {
  if (const int st = FindPartnerOfType(Station, StationAddress, kStationType)) return st;
  return FindPartnerOfType(Site, SiteAddress, kSiteType);
}

// ---------------------------------------------------------------- vehicle, owner and code rows

int TTanusitvanyBase::SetVehicle(AnsiString id) {
  using namespace ecknaplo;
  const int st = FindById(kLogDb, Vehicle, Vehicle.GJ_ID, id, REC_Gepjarmu, KEY_Gepjarmu_GJ_ID);
  // Taken before the status is looked at, so CurrentPlate follows whatever Vehicle holds after the
  // find, even an unsuccessful one.
  CurrentPlate = HostText(Vehicle.GJ_RENDSZAM);
  if (st) return st;
  // The first non-zero status ends the chain, 10002 included. Rows loaded before it stay in the
  // members, and those after it still belong to the previous vehicle.
  if (const int s = LoadVehicleOwner()) return s;
  if (const int s = SetMixtureFormation(HostText(Vehicle.MKK_ID))) return s;
  if (const int s = SetVehicleKind(HostText(Vehicle.GJF_ID))) return s;
  if (const int s = SetEnvClass(HostText(Vehicle.KVO_ID))) return s;
  if (const int s = SetUsage(HostText(Vehicle.SZH_ID))) return s;
  // Reached only when all the dependent rows were loaded, so listeners are not told of a
  // half-loaded vehicle.
  Changed();
  return 0;
}

int TTanusitvanyBase::LoadVehicleOwner() {
  using namespace ecknaplo;
  SetHostText(OwnerLink.GJ_ID, HostText(Vehicle.GJ_ID));
  // OwnerLink is a reused member, so this part of the key must be reset as well as the vehicle id;
  // zero selects the link that has no end set.
  OwnerLink.GJUF_VEGE = 0;
  if (const int st = Db().FindRec(kLogDb, OwnerLink, REC_Gepj_ugyfel, KEY_Gepj_ugyfel_GJ_AKTIV)) return st;
  if (const int st = SetOwner(HostText(OwnerLink.UF_ID))) return st;
  // The fuel is loaded here and not in SetVehicle itself, so a vehicle without a current owner
  // link gets no new fuel either.
  return SetFuel(HostText(Vehicle.HA_ID), true);
}

// Passes 10002 through unchanged, like the kind, class and usage setters below, so a code id
// without a row stops SetVehicle.
int TTanusitvanyBase::SetMixtureFormation(AnsiString id) {
  using namespace ecknaplo;
  return FindById(kLogDb, Mixture, Mixture.MKK_ID, id, REC_Motorkiv_keverek, KEY_Motorkiv_keverek_MKK_ID);
}

int TTanusitvanyBase::SetVehicleKind(AnsiString id) {
  using namespace ecknaplo;
  return FindById(kLogDb, VehicleKind, VehicleKind.GJF_ID, id, REC_Gepj_fajtak, KEY_Gepj_fajtak_GJF_ID);
}

int TTanusitvanyBase::SetEnvClass(AnsiString id) {
  using namespace ecknaplo;
  return FindById(kLogDb, EnvClass, EnvClass.KVO_ID, id, REC_Osztaly, KEY_Osztaly_KVO_ID);
}

int TTanusitvanyBase::SetUsage(AnsiString id) {
  using namespace ecknaplo;
  return FindById(kLogDb, Usage, Usage.SZH_ID, id, REC_Szolg_hasz, KEY_Szolg_hasz_SZH_ID);
}

// The address is looked up through the owner's CIM_ID and is skipped when the owner was not found.
// A missing owner or address becomes 0, so neither stops SetVehicle.
int TTanusitvanyBase::SetOwner(AnsiString id) {
  using namespace ecknaplo;
  int st = FindById(kLogDb, Owner, Owner.UF_ID, id, REC_Ugyfel, KEY_Ugyfel_UF_ID);
  if (st == 0)
    st = FindById(kBaseDb, OwnerAddress, OwnerAddress.CIM_ID, HostText(Owner.CIM_ID), zovuzed::REC_Cimek,
                  zovuzed::KEY_Cimek_CIM_ID);
  return st == 10002 ? 0 : st;
}

// With keep the fuel and its sheet type become the current ones; without it the call merely tests
// whether the fuel leads to a sheet type, and both members end as they began.
int TTanusitvanyBase::SetFuel(AnsiString id, bool keep) {
  using namespace ecknaplo;
  // Read into a local row so that Fuel stays untouched when keep is false or the read fails.
  Hajtoanyag fuel{};
  // A missing row is not reported; a failed read is the answer.
  const int found = FindById(kLogDb, fuel, fuel.HA_ID, id, REC_Hajtoanyag, KEY_Hajtoanyag_HA_ID);
  if (!DbHandler::IsAnswer(found)) return found;
  const AnsiString remembered = FuelSheetType;
  if (keep) Fuel = fuel;
  Hajt_Iglap link{};
  const int linked = FindById(kLogDb, link, link.HA_ID, id, REC_Hajt_Iglap, KEY_Hajt_Iglap_HA_ID);
  if (!DbHandler::IsAnswer(linked)) return linked;
  // The link row decides the result: a fuel with no sheet type assigned is refused here, although
  // with keep the Fuel member has already been replaced.
  if (linked != 0) {
    Shared("TTanusitvanyBase::SetFuel").MsgBox("Üzemanyag kiválasztás", "Üzemanyag típusa nem meghatározható!",
                                               MB_ICONERROR);
    return 10002;
  }
  // Without keep this writes back the type saved above, so a trial call changes nothing.
  FuelSheetType = keep ? HostText(link.IGT_ID) : remembered;
  return 0;
}

// Returns mrOk only when the chosen vehicle is loaded and VehicleHasRule finds its codes
// permitted. If the dialog is left otherwise, its own result is returned and the current vehicle
// stays.
int TTanusitvanyBase::SelectVehicle(int searchKey, bool flag) {
  int result = 0;
  AnsiString id;
  {
    frmGepjarmuKereses = new TfrmGepjarmuKereses(this);
    std::unique_ptr<TfrmGepjarmuKereses> dialog(frmGepjarmuKereses);
    // Declared after the dialog, so it is destroyed first: the global pointer is cleared before
    // the form is deleted and never points at a dead form.
    struct Forget {
      ~Forget() { frmGepjarmuKereses = nullptr; }
    } forget;
    dialog->PresetFlag = flag;
    dialog->Prepare(searchKey);
    dialog->PresetText = CurrentPlate;
    result = dialog->ShowModal();
    if (result != mrOk) return result;
    id = dialog->GetSelectedId();
    // The rule check below judges what it loaded; a failed read ends the choice.
    if (const int st = SetVehicle(id); !DbHandler::IsAnswer(st)) {
      TellFailure(st, "TTanusitvanyBase::SelectVehicle");
      return mrCancel;
    }
  }
  // The dialog's block has ended, so the form is already destroyed when the messages below appear.
  bool known = false;
  if (const int st = VehicleHasRule(&known)) {
    TellFailure(st, "TTanusitvanyBase::SelectVehicle");
    return mrCancel;
  }
  if (!known) {
    Shared("TTanusitvanyBase::SelectVehicle").MsgBox("Hiba!", "A gépjármű adatai nincsenek megfelelően kitöltve!",
                                                     MB_ICONERROR);
    return mrCancel;
  }
  return mrOk;
}

// Joins the rule tables in memory. A rule counts when class and fuel both equal the vehicle's; its
// ERK_ID leads to the permitted mixtures, while class and fuel lead to the permitted
// classifications. The return value tells only whether the reads worked; the verdict is in known.
int TTanusitvanyBase::VehicleHasRule(bool* known) {
  using namespace ecknaplo;
  *known = false;
  DbHandler& db = Db();
  std::vector<Ervenyes_kapcs> rules;
  if (const int st = db.GetAllRec(kLogDb, rules, REC_Ervenyes_kapcs); !DbHandler::IsAnswer(st)) return st;
  // Gathered over all matching rules: if two rules match and the mixture is listed under the
  // second only, the vehicle still passes.
  bool mixtureKnown = false, classificationKnown = false;
  for (const auto& rule : rules) {
    if (HostText(rule.KVO_ID) != HostText(Vehicle.KVO_ID) || HostText(rule.HA_ID) != HostText(Vehicle.HA_ID)) continue;
    Motkev_ervkap mixtureKey{};
    SetHostText(mixtureKey.ERK_ID, HostText(rule.ERK_ID));
    std::vector<Motkev_ervkap> mixtures;
    int st = db.FindList(kLogDb, &mixtureKey, mixtures, REC_Motkev_ervkap, KEY_Motkev_ervkap_ERK_ID);
    if (!DbHandler::IsAnswer(st)) return st;
    for (const auto& m : mixtures)
      if (HostText(m.MKK_ID) == HostText(Vehicle.MKK_ID)) mixtureKnown = true;
    // The key depends on the vehicle alone, but the lookup sits inside the loop, so a
    // classification is considered only when some rule matched class and fuel.
    Oszt_Besor classKey{};
    SetHostText(classKey.KVO_ID, HostText(Vehicle.KVO_ID));
    SetHostText(classKey.HA_ID, HostText(Vehicle.HA_ID));
    std::vector<Oszt_Besor> classes;
    st = db.FindList(kLogDb, &classKey, classes, REC_Oszt_Besor, KEY_Oszt_Besor_KVO_HA);
    if (!DbHandler::IsAnswer(st)) return st;
    for (const auto& c : classes) {
      if (HostText(c.BES_ID) != HostText(Vehicle.BES_ID)) continue;
      classificationKnown = true;
      Besorolas classification{};
      st = FindById(kLogDb, classification, classification.BES_ID, HostText(c.BES_ID), REC_Besorolas,
                    KEY_Besorolas_BES_ID);
      if (!DbHandler::IsAnswer(st)) return st;
      // A side effect of the check: the name is stored for the vehicle's classification even if
      // the mixture later proves not permitted.
      if (st == 0) ClassificationName = HostText(classification.BES_NEV);
    }
  }
  *known = mixtureKnown && classificationKnown;
  return 0;
}

// ---------------------------------------------------------------- logs and staff

int TTanusitvanyBase::SetLog(AnsiString number) {
  // A missing log is reported as 0, so the status alone does not tell the caller that the number
  // was found.
  const int st = FindById(kLogDb, Log, Log.NAP_SZAM, number, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_SZAM);
  return st == 10002 ? 0 : st;
}

// The id is a copy, which matters because RecheckStaff passes the DOL_ID of the very record whose
// key field is overwritten here.
int TTanusitvanyBase::FindStaff(Dolgozo& record, AnsiString id) {
  return FindById(kBaseDb, record, record.DOL_ID, id, zovuzed::REC_Dolgozo, zovuzed::KEY_Dolgozo_DOL_ID);
}

// Changed is called only for a staff row that was found, and the same holds for SetCertifier.
int TTanusitvanyBase::SetClerk(AnsiString id) {
  const int st = FindStaff(Clerk, id);
  if (st == 0) Changed();
  return st;
}

int TTanusitvanyBase::SetCertifier(AnsiString id) {
  const int st = FindStaff(Certifier, id);
  if (st == 0) Changed();
  return st;
}

// Three outcomes: 0 for a usable person, 1 for one who is missing, of another kind or marked in
// DOL_TOROLT, and any other value for a failed read. RecheckStaff depends on 1 being distinct from
// a failure. The row is read anew, so changes made since the choice are seen.
int TTanusitvanyBase::CheckStaff(Dolgozo& record, AnsiString id, const char* kind) {
  const int st = FindStaff(record, id);
  if (!DbHandler::IsAnswer(st)) return st;
  return st == 0 && HostText(record.DGT_ID) == kind && record.DOL_TOROLT == 0 ? 0 : 1;
}

int TTanusitvanyBase::CheckClerk(AnsiString id) { return CheckStaff(Clerk, id, kClerkKind); }

int TTanusitvanyBase::CheckCertifier(AnsiString id) { return CheckStaff(Certifier, id, kCertifierKind); }

void TTanusitvanyBase::RecheckStaff() {
  // Only staff found wanting goes; a failed read leaves the choice as it was.
  if (CheckClerk(HostText(Clerk.DOL_ID)) == 1) Clerk = Dolgozo{};
  if (CheckCertifier(HostText(Certifier.DOL_ID)) == 1) Certifier = Dolgozo{};
}

int TTanusitvanyBase::GetSitePartner(Partner& out) {
  // Serves as the search key first and as the result afterwards.
  out = Partner{};
  SetHostText(out.PAT_ID, kSiteType);
  std::vector<Partner> rows;
  if (const int st = Db().FindList(kBaseDb, &out, rows, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID)) return st;
  // Rows with PAR_TOROLT 1 are passed over. If no other row remains, the return is still 0 and out
  // holds no site, so callers must test PAR_ID too, as FillCertificate does.
  const auto site = std::find_if(rows.begin(), rows.end(), [](const Partner& p) { return p.PAR_TOROLT != 1; });
  if (site != rows.end()) out = *site;
  return 0;
}

// Works on the log that SetLog loaded; its NAP_ID is the key. A log without certificates gives 0,
// not an error.
int TTanusitvanyBase::GetLogCertificates(std::vector<Tanusitvany>& out) {
  Tanusitvany key{};
  SetHostText(key.NAP_ID, HostText(Log.NAP_ID));
  const int st = Db().FindList(kLogDb, &key, out, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_NAP_ID);
  return st == 10002 ? 0 : st;
}

int TTanusitvanyBase::GetCertificateStockLinks(std::vector<Tanus_Keszlei>& out, AnsiString tanId) {
  Tanus_Keszlei key{};
  SetHostText(key.TAN_ID, tanId);
  const int st = Db().FindList(kStockDb, &key, out, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_TAN_ID);
  return st == 10002 ? 0 : st;
}

// 10002 has two causes here: the item does not exist, or it exists but is neither of the two sheet
// articles. In the second case out is filled all the same.
int TTanusitvanyBase::GetSheetItem(Keszlet_Leiro& out, AnsiString kelId) {
  out = Keszlet_Leiro{};
  if (const int st = FindById(kStockDb, out, out.KEL_ID, kelId, ECKRAKT::REC_KESZLET_LEIRO,
                              ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID))
    return st;
  const AnsiString article = HostText(out.CIK_ID);
  return article == kId1 || article == kId2 ? 0 : 10002;
}

// Goes from the current log to its certificates, from each blank one to its stock links, and from
// these to the items. On a failure the list keeps what was collected up to then, so the status
// must be checked before using it.
int TTanusitvanyBase::ListLogSheets(std::vector<Keszlet_Leiro>& out) {
  out.clear();
  std::vector<Tanusitvany> certificates;
  int st = GetLogCertificates(certificates);
  // The status is part of both loop conditions, so the first failure ends the whole walk.
  for (size_t c = 0; st == 0 && c < certificates.size(); ++c) {
    if (!tanbase::IsBlankCertificate(certificates[c])) continue;
    std::vector<Tanus_Keszlei> links;
    st = GetCertificateStockLinks(links, HostText(certificates[c].TAN_ID));
    for (size_t l = 0; st == 0 && l < links.size(); ++l) {
      Keszlet_Leiro item{};
      st = GetSheetItem(item, HostText(links[l].KEL_ID));
      // A blank certificate alone is not enough: the item must also have quantity left and lie in
      // the issuable store.
      if (st == 0 && item.KEL_MENNYI != 0 && HostText(item.RAK_ID) == kIssuableStore) out.push_back(item);
      // An item that is missing or of another article is skipped; without this reset it would end
      // both loops and be reported as the result.
      if (st == 10002) st = 0;
    }
  }
  return st;
}

int TTanusitvanyBase::GetAllReplacementReasons(std::vector<Pla_potlas_ok>& out) {
  const int st = Db().GetAllRec(kLogDb, out, ecknaplo::REC_Pla_potlas_ok);
  return st == 10002 ? 0 : st;
}

int TTanusitvanyBase::GetReplacementReasons(std::vector<Pla_potlas_ok>& out) {
  const int st = GetAllReplacementReasons(out);
  // The reason with id kId1 is withheld here and is available through GetAllReplacementReasons.
  std::erase_if(out, [](const Pla_potlas_ok& r) { return HostText(r.PPO_ID) == kId1; });
  return st;
}

// Gives the number to use for the next log and leaves the step forward to IncrementLogCounter.
// With the counter at 57 and a server year of 31, a log of year 31 yields 57; if the type's logs
// reach only 30, the counter restarts at 1.
int TTanusitvanyBase::GetLogCounter(AnsiString logType, int& value) {
  using namespace ecknaplo;
  value = 0;
  DbHandler& db = Db();
  Naplo_inc row{};
  int st = FindById(kLogDb, row, row.NAT_ID, logType, REC_Naplo_inc, KEY_Naplo_inc_NAT_ID);
  // First use of this log type: its counter row is created at 1, which is also what lets
  // IncrementLogCounter find a row.
  if (st == 10002) {
    SetHostText(row.NAI_ID, Shared("TTanusitvanyBase::GetLogCounter").GetNextId(kLogDb, "Naplo_inc"));
    SetHostText(row.NAT_ID, logType);
    row.NAI_ERTEK = 1;
    st = db.NewRec(kLogDb, &row, REC_Naplo_inc);
  } else if (st == 0) {
    bool reached = false;
    st = LogYearReached(logType, ServerYear(), &reached);
    if (st == 0 && !reached) {
      row.NAI_ERTEK = 1;
      // The restart must be stored at once, because IncrementLogCounter reads the row again and
      // would otherwise go on from last year's value.
      st = db.ModRec(kLogDb, &row, REC_Naplo_inc, KEY_Naplo_inc_NAI_ID);
    } else if (st == 10002) {
      // No log of this type exists yet, so there is no year to compare; the counter is used as it
      // stands.
      st = 0;
    }
  }
  if (st == 0) value = row.NAI_ERTEK;
  return st;
}

// Call it after GetLogCounter, which creates a missing row and applies the yearly restart; here a
// missing row is simply returned as 10002.
int TTanusitvanyBase::IncrementLogCounter(AnsiString logType) {
  using namespace ecknaplo;
  Naplo_inc row{};
  if (const int st = FindById(kLogDb, row, row.NAT_ID, logType, REC_Naplo_inc, KEY_Naplo_inc_NAT_ID)) return st;
  ++row.NAI_ERTEK;
  return Db().ModRec(kLogDb, &row, REC_Naplo_inc, KEY_Naplo_inc_NAT_ID);
}

int TTanusitvanyBase::OpenReplacementLog(Naplo& out) {
  using namespace ecknaplo;
  out = Naplo{};
  SetHostText(out.NAT_ID, kReplacementLog);
  SetHostText(out.NAA_ID, kOpenLog);
  DbHandler& db = Db();
  int st = db.FindRec(kLogDb, out, REC_Naplo, KEY_Naplo_NAT_NAA);
  // An open replacement log is returned as found, and a failed read is passed on. Only a definite
  // not found leads to creating one, so a read error cannot produce a second open log.
  if (st != 10002) return st;

  {
    // Counter and log row change in one transaction, so a number is not used up when the log
    // itself could not be stored.
    DbTransLevel level(db, "Pótlónapló");
    if ((st = level.Status()) != 0) return st;
    TdmShared& shared = Shared("TTanusitvanyBase::OpenReplacementLog");
    const AnsiString id = shared.GetNextId(kLogDb, "Naplo");
    int counter = 0;
    AnsiString number;
    st = GetLogCounter(kReplacementLog, counter);
    // Moves the stored counter on while the local variable keeps the old value, which goes into
    // the number below.
    if (st == 0) st = IncrementLogCounter(kReplacementLog);
    if (st == 0) st = MakeLogNumber('P', counter, &number);
    // The letter, two-digit county, four-digit station, four-digit counter and two-digit year make
    // 13 characters, so a one-digit site number gives exactly 14. The widths are minimums, so
    // longer parts lengthen the number.
    if (st == 0 && number.size() > kLogNumberWidth) {
      // Cut to the field, the number would lose its year and could repeat.
      shared.MsgBox("Pótló napló", "A napló száma (" + number + ") hosszabb 14 karakternél, nem tárolható!",
                    MB_ICONERROR);
      // A status of its own, so that the steps below are skipped and the transaction is ended as
      // unsuccessful.
      st = -1;
    }
    if (st == 0) {
      SetHostText(out.NAP_SZAM, number);
      SetHostText(out.NAP_ID, id);
      st = db.NewRec(kLogDb, &out, REC_Naplo);
    }
    const int end = level.End(st == 0);
    // The status of the ending counts only if the work succeeded; otherwise the earlier error is
    // the one to report.
    if (st == 0) st = end;
  }
  // Told once the log's own transaction has ended (inside a caller's, once that one has).
  Shared("TTanusitvanyBase::OpenReplacementLog").ShowToldLater();
  return st;
}

// Follows the sheet to its stock link and on to the certificate, ready for FillCertificate. The
// item is a copy and is read again, so the caller's record stays as it was.
int TTanusitvanyBase::LoadCertificateOfSheet(Keszlet_Leiro item) {
  DbHandler& db = Db();
  if (const int st = db.FindRec(kStockDb, item, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID))
    return st;
  Tanus_Keszlei link{};
  if (const int st = FindById(kStockDb, link, link.KEL_ID, HostText(item.KEL_ID), ECKRAKT::REC_TANUS_KESZLEI,
                              ECKRAKT::KEY_TANUS_KESZLEI_KEL_ID))
    return st;
  // Read into a local row, so Certificate is replaced only once the row is known to be blank
  // still; kSheetGone tells that it has been used meanwhile.
  Tanusitvany row{};
  if (const int st = FindById(kLogDb, row, row.TAN_ID, HostText(link.TAN_ID), ecknaplo::REC_Tanusitvany,
                              ecknaplo::KEY_Tanusitvany_TAN_ID))
    return st;
  if (!tanbase::IsBlankCertificate(row)) return tanbase::kSheetGone;
  Certificate = row;
  return 0;
}

// Appends to number, so the caller passes an empty string. Letter P, county 5, station 123, site
// 1, counter 7 and year 2031 give P 05 0123 1 0007 31, written together as P0501231000731. The
// year must stay last, because LogNumberYear reads it from the end.
int TTanusitvanyBase::MakeLogNumber(char letter, int counter, AnsiString* number) {
  if (!number) throw QorExceptBaseArg(8, QOR_POS("TTanusitvanyBase::MakeLogNumber"), StrVector("number"));
  number->push_back(letter);
  LoadStation();
  Megyekod county{};
  SetHostText(county.MEK_ID, HostText(Station.MEK_ID));
  if (const int st = FindCounty(&county, ecknaplo::KEY_Megyekod_MEK_ID)) {
    Shared("TTanusitvanyBase::MakeLogNumber")
        .MsgBox("Pótló napló", "Felülvizsgálóhelyhez megyekód nincs megadva!", MB_ICONERROR);
    return st;
  }
  *number += FormatInt("%02lld", LeadingInt(HostText(county.MEK_KOD)));
  *number += FormatInt("%04lld", LeadingInt(HostText(Station.PAR_AZONOSITO)));
  *number += FormatInt("%lld", LeadingInt(HostText(Site.PAR_AZONOSITO)));
  *number += FormatInt("%04lld", counter);
  *number += FormatInt("%02lld", ServerYear());
  return 0;
}

// The caller sets the field of record that belongs to key, as MakeLogNumber does with MEK_ID; the
// county found replaces the record.
int TTanusitvanyBase::FindCounty(Megyekod* record, int key) {
  if (!record) throw QorExceptBaseArg(8, QOR_POS("TTanusitvanyBase::FindCounty"), StrVector("record"));
  return Db().FindRec(kLogDb, *record, ecknaplo::REC_Megyekod, key);
}

// The two-digit year a log number ends in; 0 for a number shorter than two characters.
static int LogNumberYear(const Naplo& log) {
  const AnsiString n = HostText(log.NAP_SZAM);
  return n.size() < 2 ? 0 : LeadingInt(n.substr(n.size() - 2));
}

// Three outcomes: reached is true if some log of the type has this year or a later one; 0 with
// reached false means that all its logs are older; 10002 means that the type has no log.
// GetLogCounter restarts the counter in the second case only.
int TTanusitvanyBase::LogYearReached(AnsiString logType, int year, bool* reached) {
  using namespace ecknaplo;
  *reached = false;
  DbHandler& db = Db();
  // From the type's last log backwards, each step a find before the one found: the year's logs
  // come first, and only a new year's first log walks them all.
  Naplo rec{};
  // The last row over all types in key order, so it may belong to another type; its NAT_ID is
  // checked before its year is trusted.
  int st = db.LastRec(kLogDb, rec, REC_Naplo, KEY_Naplo_NAT_ID);
  if (st != 0) return st;
  bool any = HostText(rec.NAT_ID) == logType;
  if (any && LogNumberYear(rec) >= year) {
    *reached = true;
    return 0;
  }
  for (;;) {
    Naplo before{};
    SetHostText(before.NAT_ID, logType);
    st = db.FindPrevRec(kLogDb, before, REC_Naplo, KEY_Naplo_NAT_ID);
    // The walk has run out. Having seen any log of the type separates a new year from a type never
    // used.
    if (st == 10002) return any ? 0 : 10002;
    if (st != 0) return st;
    any = true;
    if (LogNumberYear(before) >= year) {
      *reached = true;
      return 0;
    }
  }
}

// Takes the highest year over all the type's logs and does not rely on their order. Without a log
// year stays 0 and the status of FindList is returned.
int TTanusitvanyBase::GetLastLogYear(AnsiString logType, int* year) {
  if (!year) throw QorExceptBaseArg(8, QOR_POS("TTanusitvanyBase::GetLastLogYear"), StrVector("year"));
  *year = 0;
  Naplo key{};
  SetHostText(key.NAT_ID, logType);
  std::vector<Naplo> logs;
  if (const int st = Db().FindList(kLogDb, &key, logs, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAT_ID)) return st;
  for (const auto& log : logs) *year = std::max(*year, LogNumberYear(log));
  return 0;
}

// ---------------------------------------------------------------- certificate row

int TTanusitvanyBase::InsertCertificate() {
  const AnsiString id = Shared("TTanusitvanyBase::InsertCertificate").GetNextId(kLogDb, "Tanusitvany");
  // Cleared first, so that no vehicle, owner or staff data of an earlier certificate ends up in
  // the new row. Station and Site must have been loaded before this.
  Certificate = Tanusitvany{};
  SetHostText(Certificate.TAN_ID, id);
  SetHostText(Certificate.TAN_FU_NEV, HostText(Station.PAR_NEV));
  PutAddress(Certificate.TAN_FU_IRSZ, Certificate.TAN_FU_TELEPUL, Certificate.TAN_FU_KOZTERHSZ, StationAddress);
  SetHostText(Certificate.TAN_FH_NEV, HostText(Site.PAR_NEV));
  PutAddress(Certificate.TAN_FH_IRSZ, Certificate.TAN_FH_TELEPUL, Certificate.TAN_FH_KOZTERHSZ, SiteAddress);
  const int st = Db().NewRec(kLogDb, &Certificate, ecknaplo::REC_Tanusitvany);
  // Kept whatever NewRec answers; the returned status tells whether a row with this id was stored.
  LastCertificateId = id;
  return st;
}

// Besides its arguments it draws on Vehicle, Owner, OwnerAddress, Clerk and Certifier, which must
// be loaded, and on Certificate, whose TAN_ID names the row to modify.
int TTanusitvanyBase::FillCertificate(AnsiString plaszId, AnsiString napId, AnsiString minId, AnsiString kilometres,
                                      AnsiString worksheetNo, AnsiString sheetArticle, int validity, AnsiString ppoId,
                                      bool firstRegistration) {
  TdmShared& shared = Shared("TTanusitvanyBase::FillCertificate");
  // Tested before any field is touched, so a refusal leaves Certificate as it was. The 10002
  // returned then does not mean a missing row.
  if (!shared.CheckServerClock()) {
    shared.MsgBox("Rendszeridő hiba",
                  "A számítógép rendszerideje hibás!\nA tanúsítvány nem készíthető el.\nKérem állítsa be a "
                  "számítógép óráját!",
                  MB_ICONERROR);
    return 10002;
  }
  Tanusitvany& t = Certificate;
  t.TAN_ELSOFORG = firstRegistration ? 1 : 0;
  SetHostText(t.IGT_ID, sheetArticle);
  SetHostText(t.PLASZ_ID, plaszId);
  SetHostText(t.NAP_ID, napId);
  SetHostText(t.MIN_ID, minId);

  const Gepjarmu& v = Vehicle;
  SetHostText(t.BES_ID, HostText(v.BES_ID));
  SetHostText(t.KVO_ID, HostText(v.KVO_ID));
  SetHostText(t.HA_ID, HostText(v.HA_ID));
  SetHostText(t.MKK_ID, HostText(v.MKK_ID));
  SetHostText(t.GJF_ID, HostText(v.GJF_ID));
  SetHostText(t.SZH_ID, HostText(v.SZH_ID));
  // From here the vehicle's data are copied as values, so the certificate keeps them even if the
  // vehicle row changes later.
  SetHostText(t.TAN_RENDSZAM, HostText(v.GJ_RENDSZAM));
  SetHostText(t.TAN_GYARTMANY, HostText(v.GJ_GYARTMANY));
  SetHostText(t.TAN_TIPUSKOD, HostText(v.GJ_TIPUSKOD));
  SetHostText(t.TAN_GYARTMANYKOD, HostText(v.GJ_GYARTMANYKOD));
  // The type directly followed by the model variant, its first 30 characters.
  SetHostText(t.TAN_TIPUSKIVITEL, (HostText(v.GJ_TIPUS) + HostText(v.GJ_MODELL)).substr(0, 30));
  SetHostText(t.TAN_ALVAZSZAM, HostText(v.GJ_ALVAZSZAM));
  SetHostText(t.TAN_MOTORSZAM, HostText(v.GJ_MOTORSZAM));
  SetHostText(t.TAN_MOTORKOD, HostText(v.GJ_MOTORKOD));
  t.TAN_GYARTASI_EV = v.GJ_GYARTASIEV;
  t.TAN_FORGALOMBA = v.GJ_FORGALOMBA;

  SetHostText(t.TAN_UF_NEV, HostText(Owner.UF_NEV));
  PutAddress(t.TAN_UF_IRSZAM, t.TAN_UF_TELEPUL, t.TAN_UF_KUZTERHSZ, OwnerAddress);

  t.TAN_KILOMETER = LeadingInt(kilometres);
  // This date and the creation moment below are what make IsBlankCertificate reject the row from
  // now on.
  t.TAN_KIALLITAS = TdmShared::DateToInt(shared.GetServerTime());
  // The server's moment, as the invoice's date of the same second carries it.
  t.TAN_LETREHOZAS = shared.GetServerSeconds();
  t.TAN_ERVENYES = validity;

  Partner site{};
  // A site row that was found (not only the partner type of a deleted one) replaces the
  // site fields written at insertion.
  if (GetSitePartner(site) == 0 && site.PAR_ID[0] != 0) {
    SetHostText(t.TAN_FH_NEV, HostText(site.PAR_NEV));
    Cimek address{};
    // If the address cannot be read, the address fields written at insertion remain beside the
    // refreshed name.
    if (FindById(kBaseDb, address, address.CIM_ID, HostText(site.CIM_ID), zovuzed::REC_Cimek,
                 zovuzed::KEY_Cimek_CIM_ID) == 0)
      PutAddress(t.TAN_FH_IRSZ, t.TAN_FH_TELEPUL, t.TAN_FH_KOZTERHSZ, address);
  }

  SetHostText(t.TAN_UGYINTEZO, HostText(Clerk.DOL_AZONOSITO));
  SetHostText(t.TAN_UGYINTEZONEV, HostText(Clerk.DOL_NEV));
  SetHostText(t.TAN_TANADO, HostText(Certifier.DOL_AZONOSITO));
  SetHostText(t.TAN_TANADONEV, HostText(Certifier.DOL_NEV));
  t.TAN_NYOMTATHATO = 1;
  t.TAN_MUNKALAPSZAM = LeadingInt(worksheetNo);
  SetHostText(t.PPO_ID, ppoId);
  // The one write of the method; until it succeeds the new values exist in memory only.
  return Db().ModRec(kLogDb, &t, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID);
}

// Lists every sheet type linked to the vehicle's fuel, whereas SetFuel takes a single link. If
// FindList does not return 0, the list is empty and the status is passed on.
int TTanusitvanyBase::GetSheetTypesForFuel(std::vector<AnsiString>* out, Gepjarmu vehicle) {
  using namespace ecknaplo;
  if (!out) throw QorExceptBaseArg(8, QOR_POS("TTanusitvanyBase::GetSheetTypesForFuel"), StrVector("out"));
  out->clear();
  Hajt_Iglap key{};
  SetHostText(key.HA_ID, HostText(vehicle.HA_ID));
  std::vector<Hajt_Iglap> rows;
  const int st = Db().FindList(kLogDb, &key, rows, REC_Hajt_Iglap, KEY_Hajt_Iglap_HA_ID);
  if (st == 0)
    for (const auto& row : rows) out->push_back(HostText(row.IGT_ID));
  return st;
}

// ---------------------------------------------------------------- sheet locks

int TTanusitvanyBase::FindIssuableSheet(const AnsiString& sheetNo, Keszlet_Leiro& item) {
  item = Keszlet_Leiro{};
  // The first character selects the article: B123 is sought under kId1, D123 and also an empty
  // number under kId2. The test for empty comes first, so that no character is read from an empty
  // string.
  SetHostText(item.CIK_ID, !sheetNo.empty() && sheetNo[0] == 'B' ? kId1 : kId2);
  SetHostText(item.RAK_ID, kIssuableStore);
  SetHostText(item.KEL_EGYAZON, sheetNo);
  return Db().FindRec(kStockDb, item, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON);
}

int TTanusitvanyBase::IsSheetIssuable(const AnsiString& sheetNo, bool* issuable) {
  Keszlet_Leiro item{};
  const int st = FindIssuableSheet(sheetNo, item);
  // An issue or a marking leaves the item in the store with nothing left.
  *issuable = st == 0 && item.KEL_MENNYI > 0;
  // A sheet that does not exist is a valid answer: the status is 0 and issuable is false. Only a
  // failed read is returned as an error.
  return DbHandler::IsAnswer(st) ? 0 : st;
}

// tanId is written only when both the item and its link were found.
int TTanusitvanyBase::FindSheetCertificate(const AnsiString& sheetNo, AnsiString* tanId) {
  using namespace ECKRAKT;
  Keszlet_Leiro item{};
  if (const int st = FindIssuableSheet(sheetNo, item)) return st;
  Tanus_Keszlei link{};
  if (const int st = FindById(kStockDb, link, link.KEL_ID, HostText(item.KEL_ID), REC_TANUS_KESZLEI,
                              KEY_TANUS_KESZLEI_KEL_ID))
    return st;
  *tanId = HostText(link.TAN_ID);
  return 0;
}

// The lock is placed on the certificate row in the log database, not on the stock item, so the
// sheet number must first be resolved to its TAN_ID.
int TTanusitvanyBase::LockSheetCertificate(AnsiString sheetNo, AnsiString* owner) {
  AnsiString tanId;
  if (const int st = FindSheetCertificate(sheetNo, &tanId)) return st;
  std::string holder;
  const int st = Db().LockRecord(kLogDb, ecknaplo::REC_Tanusitvany, tanId, &holder);
  // 10005 means that the record is locked by someone else; the holder's name is passed on if the
  // caller gave a place for it.
  if (st == 10005 && owner) *owner = holder;
  // Remembered so that unlocking hits the same row even if the sheet can no longer be traced to it
  // by then.
  if (st == 0) sheetLocks_[sheetNo] = tanId;
  return st;
}

int TTanusitvanyBase::UnlockSheetCertificate(AnsiString sheetNo) {
  AnsiString tanId;
  if (const auto it = sheetLocks_.find(sheetNo); it != sheetLocks_.end()) {
    tanId = it->second;
    // Forgotten before the unlock is tried, so a repeated call for this sheet goes through the
    // lookup below.
    sheetLocks_.erase(it);
  } else if (const int st = FindSheetCertificate(sheetNo, &tanId)) {
    return st;
  }
  return Db().UnlockRecord(kLogDb, ecknaplo::REC_Tanusitvany, tanId);
}

// ---------------------------------------------------------------- technical-data parameters

TMeresItem* TTanusitvanyBase::FindMeresItem(const AnsiString& id) {
  const auto it = std::find_if(MeresItems.begin(), MeresItems.end(), [&](const TMeresItem& m) { return m.Id == id; });
  return it == MeresItems.end() ? nullptr : &*it;
}

// An unknown id or a column outside 0 to 2 gives an empty mask, not an error.
AnsiString TTanusitvanyBase::GetEditMask(AnsiString id, int column) {
  const TMeresItem* item = FindMeresItem(id);
  if (!item) return "";
  switch (column) {
    case 0: return item->FactoryMask;
    case 1: return item->LimitMask;
    case 2: return item->MeasuredMask;
    default: return "";
  }
}

bool TTanusitvanyBase::IsNumericParam(AnsiString id) {
  const TMeresItem* item = FindMeresItem(id);
  return item && item->Numeric;
}

// For callers that cannot do without the item: an unknown id throws, where the mask and numeric
// queries return a neutral value. The reference points into MeresItems.
TMeresItem& TTanusitvanyBase::GetMeresItem(AnsiString id) {
  if (TMeresItem* item = FindMeresItem(id)) return *item;
  throw QorExceptBase(8);
}

AnsiString TTanusitvanyBase::GetCellEditText(TObject*, TStringGrid* grid, AnsiString id) {
  if (!grid) return "";
  const int c = grid->Col(), r = grid->Row();
  // Row 0 and column 0 are not editable cells, so they yield no text.
  if (c <= 0 || r <= 0) return "";
  // Grid column 1 uses the factory mask and 2 the limit mask; any column after that uses the
  // measured mask.
  AnsiString w = GetEditMask(id, c == 1 ? 0 : c == 2 ? 1 : 2);
  AnsiString t = grid->Cells(c, r);
  // This marker is passed on whole; the steps below would otherwise treat it as a number.
  if (t == "---") return t;
  // The cast is needed because isdigit is undefined for negative char values, which accented
  // letters can have.
  const auto digit = [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; };
  // Positions below are 1-based, as the mask and the text line up character by character.
  for (size_t at = w.find(','); at != AnsiString::npos && at + 1 <= t.size(); at = w.find(',')) {
    const size_t p = at + 1;
    size_t blank = 0;  // the first blank seen after the comma
    // Moves digits after the comma left over blanks. Under mask 0,00 a text of blank, comma,
    // blank, 5 becomes blank, comma, 5, blank, and the zero filling below makes it 0,5 with a
    // trailing blank. A hyphen stops the scan, so in a range such as 0,00-0,00 digits never cross
    // into the other half.
    for (size_t i = p + 1; i <= t.size() && t[i - 1] != '-'; ++i) {
      if (t[i - 1] == ' ') {
        if (!blank) blank = i;
      } else if (digit(t[i - 1]) && blank) {
        t[blank - 1] = t[i - 1];
        t[i - 1] = ' ';
        blank = i;
      }
    }
    // Guarantees a digit right after the comma; the length test covers a text that ends with it.
    if (p + 1 <= t.size() && !digit(t[p])) t[p] = '0';
    if (p >= 2 && !digit(t[p - 2]) && t[p - 2] != ',') t[p - 2] = '0';
    // Marks this comma as done in the working copy of the mask; otherwise the next search would
    // find it again and the loop would not end.
    w[at] = 'a';
  }
  return t;
}

// ---------------------------------------------------------------- vehicle data checks

int TTanusitvanyBase::CheckVehicleData(AnsiString id, bool* complete, AnsiString* message) {
  // Reads its own rows by id and leaves the Vehicle and Owner members alone. A return of 0 means
  // that the check could be made; whether the data suffice is told by complete, and message is set
  // only if they do not.
  if (!complete || !message)
    throw QorExceptBaseArg(8, QOR_POS("TTanusitvanyBase::CheckVehicleData"), StrVector("complete, message"));
  *complete = false;
  DbDescription log = (*Shared("TTanusitvanyBase::CheckVehicleData").GetDescMap())["ecknaplo"];
  RdmTable vehicle(log, "GEPJARMU"), owner(log, "UGYFEL"), link(log, "GEPJ_UGYFEL");
  vehicle["GJ_ID"] = std::string(id);
  if (!vehicle.Find("GJ_ID")) return 10002;
  const AnsiString registered = vehicle["GJ_FORGALOMBA"];
  const auto part = [&](size_t from, size_t count) {
    // Text too short for a part gives 0, which TryEncodeDate rejects as month or day, so a
    // shortened date counts as incomplete.
    return from < registered.size() ? LeadingInt(registered.substr(from, count)) : 0;
  };
  // The date is read as text of the form yyyymmdd: 20310415 gives year 2031, month 4 and day 15.
  const int year = part(0, 4), month = part(4, 2), day = part(6, 2);
  link["GJ_ID"] = static_cast<std::string>(vehicle["GJ_ID"]);
  // The same choice of the current owner as in LoadVehicleOwner: the link whose end is zero.
  link["GJUF_VEGE"] = 0L;
  if (!link.Find("GJ_AKTIV")) return 10002;
  owner["UF_ID"] = static_cast<std::string>(link["UF_ID"]);
  if (!owner.Find("UF_ID")) return 10002;

  const auto filled = [&](std::initializer_list<const char*> columns) {
    return std::all_of(columns.begin(), columns.end(),
                       [&](const char* c) { return !static_cast<std::string>(vehicle[c]).empty(); });
  };
  // Checked apart from the other columns because a mass of 0 counts as not filled in, while they
  // need only be non-empty.
  const AnsiString mass = vehicle["GJ_LEGNTOMEG"];
  const bool ownerKind = !static_cast<std::string>(owner["UBFT_ID"]).empty();
  TDateTime date = 0;
  *complete = filled({"GJ_RENDSZAM", "GJ_GYARTASIEV", "GJ_ALVAZSZAM", "GJ_MOTORSZAM", "HA_ID", "GJF_ID",
                      "GJ_GYARTMANY", "GJ_TIPUS", "GJ_MODELL", "GJ_FORGALOMBA", "KVO_ID"}) &&
              !mass.empty() && mass != "0" &&
              filled({"SZH_ID", "GJ_MOTORKOD", "GJ_HENGERURT", "GJ_MOTORTELJ", "BES_ID"}) && ownerKind &&
              TryEncodeDate(year, month, day, date);
  // If both the vehicle's and the owner's data are lacking, the message names the owner's.
  if (!*complete)
    *message = ownerKind ? "A gépjármű adatai hiányosan vannak kitöltve!"
                         : "A gépjárműhöz rendelt ügyfél adatai hiányosan vannak kitöltve!";
  return 0;
}

bool TTanusitvanyBase::CheckSelectedVehicle(AnsiString id) {
  bool complete = false;
  AnsiString message;
  // Any non-zero status is shown as a vehicle not found, including a missing owner link or owner.
  const int st = CheckVehicleData(id, &complete, &message);
  if (st == 0 && complete) return true;
  tanbase::InfoWindow("Gépjármű kiválasztása", "Hiba",
                      st != 0 ? AnsiString("A keresett gépjármű nem található!") : message, true, false, false, 600,
                      300);
  return false;
}

bool TTanusitvanyBase::CheckVehicleCodes(AnsiString id) {
  DbDescription log = (*Shared("TTanusitvanyBase::CheckVehicleCodes").GetDescMap())["ecknaplo"];
  RdmTable vehicle(log, "GEPJARMU");
  vehicle["GJ_ID"] = std::string(id);
  if (!vehicle.Find("GJ_ID")) return false;
  const AnsiString fuel = vehicle["HA_ID"], mixture = vehicle["MKK_ID"], classification = vehicle["BES_ID"];
  // Mixture and classification must match as a pair: 7 passes with 5 but not with 2, while 20
  // passes with 1, 12 or 15. The comparison is on text, so the zero padding must be kept.
  static const std::pair<const char*, const char*> kAllowed[] = {
      {"00000000000000000000007", "00000000000000000000005"}, {"00000000000000000000016", "00000000000000000000002"},
      {"00000000000000000000020", "00000000000000000000001"}, {"00000000000000000000020", "00000000000000000000012"},
      {"00000000000000000000020", "00000000000000000000015"}};
  if (fuel != kId1) return false;
  return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                     [&](const auto& a) { return mixture == a.first && classification == a.second; });
}

// Writes the first real serial number that the map accepts. An instrument carrying the placeholder
// is skipped, and a rejected serial leads on to the next one.
void TTanusitvanyBase::SetInstrumentSerial(QorMuszMap* map) {
  static const char* const kPlaceholder = "1111111";
  std::string error;
  for (const auto& [serial, columns] : map->GetInstruments()) {
    if (serial == kPlaceholder) continue;
    if (map->SetDataByName("MUSZER_GYARISZAM", serial, &error)) return;
  }
  // Reached when no instrument gave a usable serial, so the field receives the placeholder.
  map->SetDataByName("MUSZER_GYARISZAM", kPlaceholder, &error);
}
