/*
 * Runs the print window: it finds vehicles, logs, sheets and receipts, lists them in the frame and
 * prints the selected row. A vehicle search clears the window, lets tanBase choose the vehicle and
 * lists its certificates; the other lists are refilled from one-shot timers that read the edit
 * fields. Vehicle certificates, logs and sheets are kept in vectors parallel to their lists, and
 * the selected index leads back to the record, so list and vector have to be changed together.
 * Certificate printing reads the record again by its id and then picks the first registration form
 * or dmStatEc.
 */
#include "settlement/dm_PrintMain.h"

#include "firstreg/frm_ElsoForgPrint.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "core/FormBuild.h"
#include "core/HostRecords.h"
#include "core/Qor_CustomMaskEdit.h"
#include "core/SharedDataModule.h"
#include "dbclient/dbHandler.h"
#include "foundation/QorDateTime.h"
#include "foundation/QorExcept.h"
#include "invoices/dm_EcBizPrint.h"
#include "issuing/dm_StatEc.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/SysUtils.h"
#include "process/uTanusitvanyBase.h"
#include "settlement/CaughtError.h"
#include "settlement/SettlementCommon.h"
#include "settlement/dm_NaploPrint.h"
#include "settlement/fra_PrintMain.h"
#include "stock/RaktarDataModule.h"

TdmPrintMain* dmPrintMain = nullptr;

using ec::HostText;
using ec::SetHostText;

namespace {

// Store whose sheets count as used: it decides which certificates the vehicle list keeps and which
// sheets aPrint3 prints.
constexpr const char* kUsedStore = "00000000000000000000005";
constexpr const char* kFailedRating = "00000000000000000000003";
// The POT_ID that marks a sheet replacement; another value in the link is taken as a sticker
// replacement.
constexpr const char* kSheetReplacement = "00000000000000000000001";
constexpr const char* kNone = "Nincs";
constexpr const char* kPrintError = "Nyomtatási hiba";
constexpr const char* kAttention = "Figyelem!";
// The host rights of the window's actions.
constexpr int kPlateRight = 67, kChassisRight = 68, kCertificateRight = 69, kLogRight = 70, kSheetRight = 71,
              kReceiptRight = 101;

using settlement::Db;

// The timer is created stopped. Its handler stops it again on the first tick, so one start gives
// one listing.
TTimer* NewTimer(TDataModule* owner, const char* name, unsigned interval) {
  auto* t = new TTimer(owner);
  t->SetName(name);
  t->SetEnabled(false);
  t->SetInterval(interval);
  return t;
}

// A lookup's text, or "Nincs" when it failed.
std::string OrNone(int status, const std::string& text) { return status == 0 ? text : kNone; }

// The selected row's element of a row vector; null without a selection or beyond the rows.
template <class T>
const T* SelectedRow(const TListView* list, const std::vector<T>& rows) {
  // ItemIndex is -1 without a selection, hence the sign test before the cast to an unsigned type.
  // The result points into the vector and becomes invalid when the list is refilled.
  const int index = list->ItemIndex();
  return index >= 0 && static_cast<size_t>(index) < rows.size() ? &rows[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

// Builds the actions and timers and wires them to the methods. The cancel action starts hidden and
// is shown by Init.
TdmPrintMain::TdmPrintMain(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmPrintMain");
  aActions = new TActionList(this);
  aActions->SetName("aActions");
  if (dmShared) aActions->Images = dmShared->ilSharedToolbar;
  const char* vehicle = "Gépjármű keresése";
  const char* logs = "Napló/Igazolólap keresése";
  aRendszamKeres = PlaceAction(this, aActions, "aRendszamKeres", "&Rendszám keresése", "Rendszám keresése", 14, vehicle);
  aRendszamKeres->OnExecute = [this](TObject* s) { aRendszamKeresExecute(s); };
  aAlvazKeres = PlaceAction(this, aActions, "aAlvazKeres", "&Alvázszám keresése", "Alvázszám keresése", 12, vehicle);
  aAlvazKeres->OnExecute = [this](TObject* s) { aAlvazKeresExecute(s); };
  aPrint1 = PlaceAction(this, aActions, "aPrint1", "Nyo&mtatás", "Nyo&mtatás", 10, vehicle);
  aPrint1->OnExecute = [this](TObject* s) { aPrint1Execute(s); };
  aPrint2 = PlaceAction(this, aActions, "aPrint2", "Napló nyomtatása", "Nyomtatás", 10, logs);
  aPrint2->OnExecute = [this](TObject* s) { aPrint2Execute(s); };
  aPrint3 = PlaceAction(this, aActions, "aPrint3", "Tanúsítvány nyomtatása", "Tanúsítvány nyomtatása", 10, logs);
  aPrint3->OnExecute = [this](TObject* s) { aPrint3Execute(s); };
  aMegsem = PlaceAction(this, aActions, "aMegsem", "Mégsem", "Kilépés mentés nélkül", 0, logs);
  aMegsem->SetVisible(false);
  aMegsem->OnExecute = [this](TObject* s) { aMegsemExecute(s); };
  aPrintBiz = PlaceAction(this, aActions, "aPrintBiz", "Bizonylat nyomtatása", "", 10, "Napló/bizonylat keresése");
  aPrintBiz->OnExecute = [this](TObject* s) { aPrintBizExecute(s); };
  aPrintBiz->OnUpdate = [this](TObject* s) { aPrintBizUpdate(s); };
  Timer1 = NewTimer(this, "Timer1", 1000);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  Timer2 = NewTimer(this, "Timer2", 2000);
  Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };
  Timer3 = NewTimer(this, "Timer3", 2000);
  Timer3->OnTimer = [this](TObject* s) { Timer3Timer(s); };
  tanBase = new TTanusitvanyBase(this);
  // The form is looked up when the function is called, not here, so it may be created after this
  // module. If it is missing, the exception is shown by the caller's Guarded.
  FirstRegistrationPrint = [](const std::string& tanId, bool preview) {
    if (!frmElsoForgPrint) throw Exception("Hiányzó objektum: frmElsoForgPrint");
    frmElsoForgPrint->Print(tanId.c_str(), preview);
  };
}

TdmPrintMain::~TdmPrintMain() {
  if (dmPrintMain == this) dmPrintMain = nullptr;
}

// ---------------------------------------------------------------- window

void TdmPrintMain::Init() {
  aMegsem->SetVisible(true);
  // The receipt action is not in this table: its state also depends on a selected row, so
  // aPrintBizUpdate sets it.
  const std::pair<TAction*, int> rights[] = {
      {aRendszamKeres, kPlateRight}, {aAlvazKeres, kChassisRight}, {aPrint1, kCertificateRight},
      {aPrint2, kLogRight},         {aPrint3, kSheetRight}};
  for (const auto& [action, right] : rights) dmShared->EnableByRight(action, right);
  ClearAll();
  ShowVehicle();
}

// Empties the stored records together with the lists that show them, so that an index cannot lead
// to a record of the previous search. Without a frame the records are still cleared.
void TdmPrintMain::ClearAll() {
  tanBase->Vehicle = {};
  tanBase->Owner = {};
  tanBase->OwnerAddress = {};
  tanBase->Fuel = {};
  vehicleCertificates.clear();
  foundLogs.clear();
  sheetCertificates.clear();
  if (!fraPrintMain) return;
  for (TListView* list : {fraPrintMain->lvTanusitvanyok, fraPrintMain->lvNaplok, fraPrintMain->lvBizNaplo,
                          fraPrintMain->lvBizSzam, fraPrintMain->lvIglapok})
    list->Items().Clear();
  fraPrintMain->meNaploszam->SetText("");
  fraPrintMain->meIglapszam->SetText("");
}

// Copies the vehicle held by tanBase into the labels. After ClearAll this shows an empty vehicle,
// with 0 in the two numeric fields, the year of manufacture and meForgHelyEv.
void TdmPrintMain::ShowVehicle() {
  if (!fraPrintMain) return;
  const ecknaplo::Gepjarmu& v = tanBase->Vehicle;
  TfraPrintMain& f = *fraPrintMain;
  f.lRendszam->SetCaption(HostText(v.GJ_RENDSZAM));
  f.lGyartmany->SetCaption(HostText(v.GJ_GYARTMANY));
  f.lTipusKivitel->SetCaption(tanbase::TypeAndVariant(v));
  f.lAlvazszam->SetCaption(HostText(v.GJ_ALVAZSZAM));
  f.lHajtoanyag->SetCaption(HostText(tanBase->Fuel.HA_NEV));
  f.lGyartmanyKodszam->SetCaption(HostText(v.GJ_GYARTMANYKOD));
  f.lTipusKodszam->SetCaption(HostText(v.GJ_TIPUSKOD));
  f.lMotorTipusJel->SetCaption(HostText(v.GJ_MOTORKOD));
  f.lMotorKivitelKeverek->SetCaption(HostText(tanBase->Mixture.MKK_NEV));
  f.lGyartasiEv->SetCaption(std::to_string(v.GJ_GYARTASIEV));
  f.meForgHelyEv->SetText(std::to_string(v.GJ_FORGALOMBA));
  f.lJarmufajta->SetCaption(HostText(tanBase->VehicleKind.GJF_NEV));
  f.lKornyOsztaly->SetCaption(HostText(tanBase->EnvClass.KVO_NEV));
  f.lHasznalatModja->SetCaption(HostText(tanBase->Usage.SZH_NEV));
  f.meNaploszam->SetText("");
}

// Common path of the plate and chassis searches; the key tells SelectVehicle what to search by and
// later picks the listing. A result other than 1 leaves the window cleared. Exceptions are shown
// here under the caption and do not leave the action.
void TdmPrintMain::SearchVehicle(int key, const char* caption, const QorErrPos& where) {
  try {
    ClearAll();
    if (tanBase->SelectVehicle(key, false) != 1) return;
    ShowVehicle();
    // Lists by the number in the chosen vehicle's record, not by a typed text: 28007 takes the
    // plate, the other key the chassis number.
    settlement::TellIfFailed(caption, key == 28007 ? ListCertificatesByPlate(HostText(tanBase->Vehicle.GJ_RENDSZAM))
                                                   : ListCertificatesByVin(HostText(tanBase->Vehicle.GJ_ALVAZSZAM)));
  } catch (...) {
    settlement::ShowCaught(caption, where);
  }
}

void TdmPrintMain::aRendszamKeresExecute(TObject*) {
  SearchVehicle(28007, "Rendszám keresési hiba", QOR_POS("TdmPrintMain::aRendszamKeresExecute"));
}

void TdmPrintMain::aAlvazKeresExecute(TObject*) {
  SearchVehicle(28014, "Alvázszám keresési hiba", QOR_POS("TdmPrintMain::aAlvazKeresExecute"));
}

void TdmPrintMain::aMegsemExecute(TObject*) {
  if (TCustomForm* form = TdmShared::GetParentForm(fraPrintMain)) form->SetModalResult(mrCancel);
}

void TdmPrintMain::Timer1Timer(TObject*) {
  // Stopped before the listing, because a message box shown by TellIfFailed keeps processing
  // messages and the timer could fire again behind it.
  Timer1->SetEnabled(false);
  // ListLogs works on whichever list and edit field are current, and dereferences both without a
  // test of its own.
  if (currentLogList && currentLogEdit) settlement::TellIfFailed(kPrintError, ListLogs());
}

void TdmPrintMain::Timer2Timer(TObject*) {
  Timer2->SetEnabled(false);
  // False makes the text a sheet number prefix and not a log id.
  if (fraPrintMain) settlement::TellIfFailed(kPrintError, ListSheets(Trim(fraPrintMain->meIglapszam->Text()), false));
}

void TdmPrintMain::Timer3Timer(TObject*) {
  Timer3->SetEnabled(false);
  if (fraPrintMain) settlement::TellIfFailed(kPrintError, ListReceiptsByNumber(Trim(fraPrintMain->meBizszam->Text())));
}

// ---------------------------------------------------------------- lookups

int TdmPrintMain::FindLog(const std::string& napId, ecknaplo::Naplo* out) {
  *out = {};
  // The record serves as both key and result: zeroed, given its id, then filled by FindRec.
  // FindCertificate works the same way.
  SetHostText(out->NAP_ID, napId);
  return Db().FindRec(ecknaplo::kDbNumber, *out, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_ID);
}

int TdmPrintMain::FindCertificate(const std::string& tanId, ecknaplo::Tanusitvany* out) {
  *out = {};
  SetHostText(out->TAN_ID, tanId);
  return Db().FindRec(ecknaplo::kDbNumber, *out, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID);
}

int TdmPrintMain::FindCertificateSheet(const std::string& tanId, ECKRAKT::KESZLET_LEIRO* out) {
  *out = {};
  // FindCertItem also reports a store, which is not needed here; callers read the store from the
  // item's RAK_ID.
  std::string anyStore;
  return dmRaktar->FindCertItem(tanId, out, &anyStore);
}

// Decides in a fixed order: a replacement link gives 1 or 2, else a stock link gives 0, else the
// rating gives 4 for failed and 3 for measurement only. The replacement link has to be asked
// first, because such a certificate may have stock as well and would then pass for a normal one.
int TdmPrintMain::GetCertificateKind(const ecknaplo::Tanusitvany& c, int* kind) {
  ecknaplo::Potlas_Tanus link{};
  std::memcpy(link.TAN_ID, c.TAN_ID, sizeof link.TAN_ID);
  if (Db().FindRec(ecknaplo::kDbNumber, link, ecknaplo::REC_Potlas_Tanus, ecknaplo::KEY_Potlas_Tanus_TAN_ID) == 0) {
    *kind = HostText(link.POT_ID) == kSheetReplacement ? 1 : 2;
    return 0;
  }
  ECKRAKT::TANUS_KESZLEI stock{};
  std::memcpy(stock.TAN_ID, c.TAN_ID, sizeof stock.TAN_ID);
  const int st = Db().FindRec(ECKRAKT::kDbNumber, stock, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_TAN_ID);
  // 10002 is an answer here, meaning no stock is linked; another nonzero status is returned with
  // *kind untouched.
  if (st != 0 && st != 10002) return st;
  *kind = st == 0 ? 0 : HostText(c.MIN_ID) == kFailedRating ? 4 : 3;
  return 0;
}

std::string TdmPrintMain::KindText(int kind, const ecknaplo::Tanusitvany& c) {
  switch (kind) {
    // Kind 0 is split further by the first registration mark, so it has two texts. A number
    // outside 0 to 4 falls through to "Nincs".
    case 0: return c.TAN_ELSOFORG == 1 ? "Forgalomba helyezés" : "Normál";
    case 1: return "Igazolólap pótlás";
    case 2: return "Plakett pótlás";
    case 3: return "Csak mérés";
    case 4: return "Sikertelen";
  }
  return kNone;
}

// ---------------------------------------------------------------- vehicle lists

bool TdmPrintMain::KeepInVehicleList(const ecknaplo::Tanusitvany& c) {
  ECKRAKT::KESZLET_LEIRO sheet{};
  // Keeps a certificate that has no sheet to be found, such as a measurement, and one whose sheet
  // is in the used store. It is dropped only when its sheet is found in a different store.
  return FindCertificateSheet(HostText(c.TAN_ID), &sheet) != 0 || HostText(sheet.RAK_ID) == kUsedStore;
}

// Adds the record and its row as a pair, which keeps the row index valid for aPrint1. A lookup
// that fails puts "Nincs" in its own cell and the row stays.
void TdmPrintMain::AddVehicleRow(const ecknaplo::Tanusitvany& c) {
  vehicleCertificates.push_back(c);
  TListItem* row = fraPrintMain->lvTanusitvanyok->Items().Add();
  ecknaplo::Naplo log{};
  int st = FindLog(HostText(c.NAP_ID), &log);
  row->SetCaption(OrNone(st, HostText(log.NAP_SZAM)));
  ECKRAKT::KESZLET_LEIRO sheet{};
  st = FindCertificateSheet(HostText(c.TAN_ID), &sheet);
  const std::string serial = HostText(sheet.KEL_EGYAZON);
  // A serial of "0" stands for an item without a number of its own and is shown as "Nincs".
  row->SubItems().Add(st == 0 && serial != "0" ? serial : kNone);
  ecknaplo::Plakett_szin colour{};
  std::memcpy(colour.PLASZ_ID, c.PLASZ_ID, sizeof colour.PLASZ_ID);
  st = Db().FindRec(ecknaplo::kDbNumber, colour, ecknaplo::REC_Plakett_szin, ecknaplo::KEY_Plakett_szin_PLASZ_ID);
  row->SubItems().Add(OrNone(st, HostText(colour.PLASZ_NEV)));
  ecknaplo::Minosites rating{};
  std::memcpy(rating.MIN_ID, c.MIN_ID, sizeof rating.MIN_ID);
  st = Db().FindRec(ecknaplo::kDbNumber, rating, ecknaplo::REC_Minosites, ecknaplo::KEY_Minosites_MIN_ID);
  row->SubItems().Add(OrNone(st, HostText(rating.MIN_NEV)));
  row->SubItems().Add(c.TAN_KIALLITAS ? FormatDateTime("yyyy.mm.dd", TdmShared::IntToDate(c.TAN_KIALLITAS)) : "");
  int kind = 0;
  row->SubItems().Add(GetCertificateKind(c, &kind) == 0 ? KindText(kind, c) : kNone);
}

int TdmPrintMain::ListCertificatesByVin(const std::string& vin) {
  // Emptied before the read, so a failed search leaves no certificates of the earlier vehicle.
  vehicleCertificates.clear();
  fraPrintMain->lvTanusitvanyok->Items().Clear();
  ecknaplo::Tanusitvany key{};
  SetHostText(key.TAN_ALVAZSZAM, vin);
  std::vector<ecknaplo::Tanusitvany> found;
  const int st = Db().FindList(ecknaplo::kDbNumber, &key, found, ecknaplo::REC_Tanusitvany,
                               ecknaplo::KEY_Tanusitvany_TAN_ALVAZSZAM);
  if (st != 0) return st;
  for (const auto& c : found)
    if (KeepInVehicleList(c)) AddVehicleRow(c);
  return 0;
}

int TdmPrintMain::ListCertificatesByPlate(const std::string& plate) {
  vehicleCertificates.clear();
  fraPrintMain->lvTanusitvanyok->Items().Clear();
  // Keyed by certificate id, so one found by both searches below gets a single row; the rows come
  // out in id order.
  std::map<std::string, ecknaplo::Tanusitvany> byId;
  int st = 0;
  // The plate is searched as stored and also trimmed. With "ABC123 " the second pass looks for
  // "ABC123" and so finds certificates saved without the space.
  for (const std::string& text : {plate, std::string(Trim(plate))}) {
    ecknaplo::Tanusitvany key{};
    SetHostText(key.TAN_RENDSZAM, text);
    std::vector<ecknaplo::Tanusitvany> found;
    st = Db().FindList(ecknaplo::kDbNumber, &key, found, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_RENDSZAM);
    if (st == 0)
      for (const auto& c : found) byId.emplace(HostText(c.TAN_ID), c);
  }
  for (const auto& [id, c] : byId)
    if (KeepInVehicleList(c)) AddVehicleRow(c);
  return st;
}

// ---------------------------------------------------------------- logs and sheets

int TdmPrintMain::ListLogs() {
  // Lists the logs whose number begins with the current edit field's text, then clears the sheet
  // list, which belonged to a log of the old list.
  currentLogList->Items().Clear();
  const std::string text = Trim(currentLogEdit->Text());
  ecknaplo::Naplo low{}, high{};
  PrefixRange(text, low.NAP_SZAM, high.NAP_SZAM);
  // An empty text lists no log: nothing is read.
  int st = text.empty() ? 0
                        : Db().FindBetween(ecknaplo::kDbNumber, low, high, foundLogs, ecknaplo::REC_Naplo,
                                           ecknaplo::KEY_Naplo_NAP_SZAM);
  // No match is a normal outcome of typing, so it becomes an empty list and not an error.
  if (st == 10002) st = 0;
  if (st == 0) {
    std::vector<ecknaplo::Naplo> kept;
    for (const auto& log : foundLogs) {
      const std::string number = HostText(log.NAP_SZAM);
      // The range read is checked again against the text: for "12" the number "1234" stays, while
      // one beginning with "13" would go. With an empty text nothing was read and foundLogs still
      // holds the previous logs; this test drops them.
      if (text.empty() || number.rfind(text, 0) != 0) continue;
      kept.push_back(log);
      currentLogList->Items().Add()->SetCaption(number);
    }
    // Reduced to the rows shown, so that list index and vector index mean the same log for
    // aPrint2.
    foundLogs = kept;
  } else {
    foundLogs.clear();
  }
  // An empty text without a log id reads nothing and just empties the sheet list, so its status
  // can be ignored.
  ListSheets("", false);
  return st;
}

// Works in two steps: it first collects the certificates into sheetCertificates, by log id or by
// sheet number prefix, then adds one row per certificate in the same order. aPrint3 relies on that
// order to find the selected certificate.
int TdmPrintMain::ListSheets(const std::string& text, bool byLog) {
  sheetCertificates.clear();
  fraPrintMain->lvIglapok->Items().Clear();
  int st = 0;
  if (byLog) {
    ecknaplo::Tanusitvany key{};
    SetHostText(key.NAP_ID, text);
    st = Db().FindList(ecknaplo::kDbNumber, &key, sheetCertificates, ecknaplo::REC_Tanusitvany,
                       ecknaplo::KEY_Tanusitvany_NAP_ID);
  } else {
    // The sheets whose number starts with the text; an empty text lists none.
    ECKRAKT::KESZLET_LEIRO low{}, high{};
    PrefixRange(text, low.KEL_EGYAZON, high.KEL_EGYAZON);
    std::vector<ECKRAKT::KESZLET_LEIRO> rows;
    if (!text.empty())
      st = Db().FindBetween(ECKRAKT::kDbNumber, low, high, rows, ECKRAKT::REC_KESZLET_LEIRO,
                            ECKRAKT::KEY_KESZLET_LEIRO_KEL_EGYAZON);
    if (st == 10002) st = 0;
    for (size_t i = 0; st == 0 && i < rows.size() && !text.empty(); ++i) {
      const auto& row = rows[i];
      // Stock rows with zero quantity are passed over, so a serial that occurs in several rows is
      // taken from those still holding a quantity.
      if (HostText(row.KEL_EGYAZON).rfind(text, 0) != 0 || row.KEL_MENNYI == 0.0) continue;
      ECKRAKT::TANUS_KESZLEI link{};
      std::memcpy(link.KEL_ID, row.KEL_ID, sizeof link.KEL_ID);
      // Goes from the sheet through its stock link to the certificate. A nonzero status in either
      // step ends the loop.
      st = Db().FindRec(ECKRAKT::kDbNumber, link, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_KEL_ID);
      ecknaplo::Tanusitvany c{};
      if (st == 0) st = FindCertificate(HostText(link.TAN_ID), &c);
      if (st == 0) sheetCertificates.push_back(c);
    }
    // A broken chain for one sheet discards what was collected, so the vector stays empty like the
    // list.
    if (st != 0) {
      sheetCertificates.clear();
      return st;
    }
  }
  if (st != 0) return st;
  for (const auto& c : sheetCertificates) {
    ECKRAKT::KESZLET_LEIRO sheet{};
    if (FindCertificateSheet(HostText(c.TAN_ID), &sheet) == 0) {
      TListItem* row = fraPrintMain->lvIglapok->Items().Add();
      row->SetCaption(HostText(sheet.KEL_EGYAZON));
      ECKRAKT::RAKTAR store{};
      std::memcpy(store.RAK_ID, sheet.RAK_ID, sizeof store.RAK_ID);
      st = Db().FindRec(ECKRAKT::kDbNumber, store, ECKRAKT::REC_RAKTAR, ECKRAKT::KEY_RAKTAR_RAK_ID);
      row->SubItems().Add(st == 0 ? HostText(store.RAK_NEV) : std::string());
      // The row has already been added with a blank store name when the failure is returned.
      if (st != 0) return st;
    } else {
      // A certificate without a sheet still gets a row, so the list keeps pace with the vector;
      // its caption is TAN_REGIIGLAP, and the second column holds the plate and the kind.
      ecknaplo::Tanusitvany again{};
      if ((st = FindCertificate(HostText(c.TAN_ID), &again)) != 0) return st;
      TListItem* row = fraPrintMain->lvIglapok->Items().Add();
      row->SetCaption(HostText(again.TAN_REGIIGLAP));
      char status[64];
      // The plate is right-aligned to ten characters: "ABC123" gives four spaces, then
      // "ABC123-Csak mérés". snprintf cuts a longer text to the buffer and still terminates it.
      std::snprintf(status, sizeof status, HostText(again.PPO_ID).empty() ? "%10s-Csak mérés" : "%10s-Plakett pótlás",
                    HostText(again.TAN_RENDSZAM).c_str());
      row->SubItems().Add(status);
    }
  }
  return 0;
}

// ---------------------------------------------------------------- receipts

int TdmPrintMain::FindSheetOfInvoice(const std::string& szfId, ECKRAKT::KESZLET_LEIRO* out) {
  ecknaplo::SZAMLA_TETEL itemKey{};
  SetHostText(itemKey.SZF_ID, szfId);
  std::vector<ecknaplo::SZAMLA_TETEL> items;
  int st = Db().FindList(ecknaplo::kDbNumber, &itemKey, items, ecknaplo::REC_SZAMLA_TETEL,
                         ecknaplo::KEY_SZAMLA_TETEL_SZF_ID);
  if (st != 0 && st != 10002) return st;
  for (const auto& item : items) {
    ecknaplo::KESZLEI_SZAMLATET linkKey{};
    std::memcpy(linkKey.SZE_ID, item.SZE_ID, sizeof linkKey.SZE_ID);
    std::vector<ecknaplo::KESZLEI_SZAMLATET> links;
    st = Db().FindList(ecknaplo::kDbNumber, &linkKey, links, ecknaplo::REC_KESZLEI_SZAMLATET,
                       ecknaplo::KEY_KESZLEI_SZAMLATET_SZE_ID);
    if (st != 0 && st != 10002) return st;
    for (const auto& link : links) {
      *out = {};
      std::memcpy(out->KEL_ID, link.KEL_ID, sizeof out->KEL_ID);
      if ((st = Db().FindRec(ECKRAKT::kDbNumber, *out, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID)) != 0)
        return st;
      // Items with serial "0" are not numbered sheets, so the search goes on past them. *out may
      // still hold such an item when 10002 is returned; it is valid only with status 0.
      if (HostText(out->KEL_EGYAZON) != "0") return 0;
    }
  }
  return 10002;
}

// Stores the receipt by its number and its sheet by the invoice id. A receipt reached through two
// certificates is kept once, as emplace does not replace an entry. False tells the caller to stop,
// with the receipts and their list already emptied.
bool TdmPrintMain::AddReceipt(const ecknaplo::SZAMLA_FEJ& head, QoMap<std::string, ECKRAKT::KESZLET_LEIRO>* sheets) {
  receipts.emplace(HostText(head.SZF_SZAMLASZAM), head);
  ECKRAKT::KESZLET_LEIRO sheet{};
  const int st = FindSheetOfInvoice(HostText(head.SZF_ID), &sheet);
  if (st == 0) sheets->emplace(HostText(head.SZF_ID), sheet);
  // A receipt without a sheet is listed with a blank sheet cell; only another status counts as a
  // failure.
  if (st == 0 || st == 10002) return true;
  receipts.clear();
  fraPrintMain->lvBizSzam->Items().Clear();
  return false;
}

// Collects the receipts of a log through its certificates: each one's invoice links lead to the
// invoice heads. The list is filled at the end in one go, so an interrupted run shows no partial
// result.
int TdmPrintMain::ListReceiptsOfLog(const std::string& napId) {
  receipts.clear();
  fraPrintMain->lvBizSzam->Items().Clear();
  // The certificates go into a vector of their own: the sheet list keeps what it shows.
  ecknaplo::Tanusitvany key{};
  SetHostText(key.NAP_ID, napId);
  std::vector<ecknaplo::Tanusitvany> certificates;
  Db().FindList(ecknaplo::kDbNumber, &key, certificates, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_NAP_ID);
  QoMap<std::string, ECKRAKT::KESZLET_LEIRO> sheets;
  for (const auto& c : certificates) {
    ecknaplo::SZAMLAF_TAN linkKey{};
    std::memcpy(linkKey.TAN_ID, c.TAN_ID, sizeof linkKey.TAN_ID);
    std::vector<ecknaplo::SZAMLAF_TAN> links;
    // A certificate without an invoice link adds nothing and the others are still looked at.
    if (Db().FindList(ecknaplo::kDbNumber, &linkKey, links, ecknaplo::REC_SZAMLAF_TAN, ecknaplo::KEY_SZAMLAF_TAN_TAN_ID) != 0)
      continue;
    for (const auto& link : links) {
      ecknaplo::SZAMLA_FEJ head{};
      std::memcpy(head.SZF_ID, link.SZF_ID, sizeof head.SZF_ID);
      if (Db().FindRec(ecknaplo::kDbNumber, head, ecknaplo::REC_SZAMLA_FEJ, ecknaplo::KEY_SZAMLA_FEJ_SZF_ID) != 0) {
        receipts.clear();  // the listing stops: the list stays empty
        return 0;
      }
      if (!AddReceipt(head, &sheets)) return 0;
    }
  }
  return FillReceiptList(receipts, sheets);
}

int TdmPrintMain::ListReceiptsByNumber(const std::string& number) {
  receipts.clear();
  fraPrintMain->lvBizSzam->Items().Clear();
  ecknaplo::SZAMLA_FEJ key{};
  // The search text is cut to 20 characters. Unlike the log and sheet searches, the rows found are
  // not checked for a common beginning, and an empty text is searched too.
  SetHostText(key.SZF_SZAMLASZAM, number.substr(0, 20));
  std::vector<ecknaplo::SZAMLA_FEJ> heads;
  if (const int st = Db().FindGreater(ecknaplo::kDbNumber, &key, heads, ecknaplo::REC_SZAMLA_FEJ,
                                      ecknaplo::KEY_SZAMLA_FEJ_SZF_SZAMLASZAM))
    return st;
  QoMap<std::string, ECKRAKT::KESZLET_LEIRO> sheets;
  for (const auto& head : heads) {
    if (!AddReceipt(head, &sheets)) return 0;
  }
  return FillReceiptList(receipts, sheets);
}

// Fills the rows from the collected heads; sheets is asked by invoice id, and a head without an
// entry gets a blank cell. The cells are added in column order: cancelled receipt, date, sheet.
int TdmPrintMain::FillReceiptList(const QoMap<std::string, ecknaplo::SZAMLA_FEJ>& heads,
                                  const QoMap<std::string, ECKRAKT::KESZLET_LEIRO>& sheets) {
  TListView* list = fraPrintMain->lvBizSzam;
  list->Items().Clear();
  // Holds back repainting while the rows are added; it must be matched by EndUpdate, so the loop
  // has no early return.
  list->Items().BeginUpdate();
  int result = 0;
  for (const auto& [number, head] : heads) {
    TListItem* row = list->Items().Add();
    row->SetCaption(number);
    std::string cancelled;
    // Set on a cancelling receipt: the number of the one it cancels is looked up for the second
    // column. If that fails, the error text goes into the cell and the listing continues.
    if (!HostText(head.SZF_ID_STORIG).empty()) {
      ecknaplo::SZAMLA_FEJ original{};
      std::memcpy(original.SZF_ID, head.SZF_ID_STORIG, sizeof original.SZF_ID);
      result = Db().FindRec(ecknaplo::kDbNumber, original, ecknaplo::REC_SZAMLA_FEJ, ecknaplo::KEY_SZAMLA_FEJ_SZF_ID);
      cancelled = result == 0 ? HostText(original.SZF_SZAMLASZAM) : "<<Adatbázis hiba!>>";
    }
    row->SubItems().Add(cancelled);
    qorDate::QorDateTime when;
    when = head.SZF_KELT;
    // A zero date would otherwise be formatted as a real day, so it is left blank.
    row->SubItems().Add(head.SZF_KELT == 0 ? std::string() : when.DateTimeStr(true));
    const auto sheet = sheets.find(HostText(head.SZF_ID));
    row->SubItems().Add(sheet == sheets.end() ? std::string() : HostText(sheet->second.KEL_EGYAZON));
  }
  list->Items().EndUpdate();
  return result;
}

// ---------------------------------------------------------------- printing

void TdmPrintMain::Guarded(const QorErrPos& where, const std::function<void()>& work) {
  // A preview or message box lets the user start another print action before the first has ended;
  // such a call is dropped.
  if (printBusy) return;
  printBusy = true;
  try {
    work();
  } catch (...) {
    // Catching everything here means the flag below is reset after a failure too; otherwise the
    // print actions would stay blocked.
    settlement::ShowCaught(kPrintError, where);
  }
  printBusy = false;
}

// Opens the certificate as a preview. A nonzero first registration mark sends it to the separate
// form; the rest go to dmStatEc, whose absence is thrown and shown by the surrounding Guarded.
void TdmPrintMain::PrintCertificate(const ecknaplo::Tanusitvany& certificate) {
  const std::string tanId = HostText(certificate.TAN_ID);
  if (certificate.TAN_ELSOFORG != 0) {
    FirstRegistrationPrint(tanId, true);
    return;
  }
  if (!dmStatEc) throw QorExceptBaseArg(8, QOR_POS("TdmPrintMain::PrintCertificate"), StrVector("dmStatEc"));
  dmStatEc->PrintCertificate(tanId, true);
}

void TdmPrintMain::aPrint1Execute(TObject*) {
  // The right is asked again at the click and not just when the window opens.
  if (!dmShared->RightHolds(aPrint1, kCertificateRight)) return;
  Guarded(QOR_POS("TdmPrintMain::aPrint1Execute"), [this] {
    const ecknaplo::Tanusitvany* row = SelectedRow(fraPrintMain->lvTanusitvanyok, vehicleCertificates);
    if (!row) {
      dmShared->MsgBox(kAttention, "A nyomtatáshoz válasszon ki egy tanúsítványt!", MB_ICONINFORMATION);
      return;
    }
    ecknaplo::Tanusitvany c{};
    // Read again by id, so the preview uses the present record and not the copy made when the list
    // was filled. If the row is gone, nothing is printed; a failed lookup is thrown to Guarded.
    if (settlement::ThrowIfFailed(FindCertificate(HostText(row->TAN_ID), &c)) == 0) PrintCertificate(c);
  });
}

void TdmPrintMain::aPrint2Execute(TObject*) {
  if (!dmShared->RightHolds(aPrint2, kLogRight)) return;
  Guarded(QOR_POS("TdmPrintMain::aPrint2Execute"), [this] {
    const ecknaplo::Naplo* row = SelectedRow(fraPrintMain->lvNaplok, foundLogs);
    if (!row) {
      dmShared->MsgBox(kAttention, "A napló nyomtatáshoz válasszon ki egy naplót!", MB_ICONINFORMATION);
      return;
    }
    if (!dmNaploPrint) throw QorExceptBaseArg(8, QOR_POS("TdmPrintMain::aPrint2Execute"), StrVector("dmNaploPrint"));
    // PrintLog shows form-library errors itself; a database failure passes through it and is shown
    // by Guarded.
    dmNaploPrint->PrintLog(HostText(row->NAP_ID), true);
  });
}

// The sheet's state decides: without a sheet the certificate goes straight to dmStatEc, with a
// used sheet it takes the normal path with the first registration test, and a sheet in another
// store is refused with a message.
void TdmPrintMain::aPrint3Execute(TObject*) {
  if (!dmShared->RightHolds(aPrint3, kSheetRight)) return;
  Guarded(QOR_POS("TdmPrintMain::aPrint3Execute"), [this] {
    const ecknaplo::Tanusitvany* row = SelectedRow(fraPrintMain->lvIglapok, sheetCertificates);
    if (!row) return;
    const std::string tanId = HostText(row->TAN_ID);
    ECKRAKT::KESZLET_LEIRO sheet{};
    ecknaplo::Tanusitvany c{};
    // Nonzero without an exception means no sheet was found, which is the case of measurements and
    // sticker replacements.
    if (settlement::ThrowIfFailed(FindCertificateSheet(tanId, &sheet)) != 0) {
      if (settlement::ThrowIfFailed(FindCertificate(tanId, &c)) == 0) {
        if (!dmStatEc) throw QorExceptBaseArg(8, QOR_POS("TdmPrintMain::aPrint3Execute"), StrVector("dmStatEc"));
        dmStatEc->PrintCertificate(tanId, true);
      } else {
        dmShared->MsgBox(kAttention, "A nyomtatáshoz válasszon ki egy tanúsítványt!", MB_ICONINFORMATION);
      }
    } else if (HostText(sheet.RAK_ID) == kUsedStore) {
      if (settlement::ThrowIfFailed(FindCertificate(tanId, &c)) == 0) PrintCertificate(c);
    } else {
      dmShared->MsgBox(kAttention, "Tanúsítvány csak a felhasznált igazolólapokhoz nyomtatható!", MB_ICONINFORMATION);
    }
  });
}

void TdmPrintMain::aPrintBizExecute(TObject*) {
  if (!dmShared->RightHolds(aPrintBiz, kReceiptRight)) return;
  try {
    const TListItem* row = fraPrintMain->lvBizSzam->Selected();
    if (!row) return;
    if (!dmEcBizPrint) throw QorExceptBaseArg(8, QOR_POS("TdmPrintMain::aPrintBizExecute"), StrVector("dmEcBizPrint"));
    // The print module is given the database descriptors before it is asked to print.
    dmEcBizPrint->Open(dmShared->GetDbDescMap());
    std::string error;
    // The row's caption is the receipt number, as FillReceiptList wrote it, so the receipts map is
    // not needed here. A nonzero result comes with its text in error.
    if (dmEcBizPrint->PrintByNumber(row->Caption(), &error, false) != 0)
      dmShared->MsgBox(kPrintError, error, MB_ICONERROR);
  } catch (...) {
    settlement::ShowCaught(kPrintError, QOR_POS("TdmPrintMain::aPrintBizExecute"));
  }
}

void TdmPrintMain::aPrintBizUpdate(TObject*) {
  try {
    // Runs whenever the action is refreshed, so the button follows the selection: it needs both
    // the right and a selected receipt. The frame is tested first, since the update can come while
    // there is none.
    dmShared->EnableByRight(aPrintBiz, kReceiptRight, fraPrintMain && fraPrintMain->lvBizSzam->Selected() != nullptr);
  } catch (...) {
    settlement::ShowCaught("", QOR_POS("TdmPrintMain::aPrintBizUpdate"));
  }
}
