/*
 * Settles logs in the database and prepares the settlement message that goes with them. The action
 * handler collects the log numbers, asks for confirmation and calls SettleLogs, which runs
 * RunSettlement inside one transaction level and afterwards tells what failed; the list is then
 * reloaded and the settled logs are printed. The final settlement moves the remaining stickers in
 * its own level and calls SettleLogs with an empty list inside it, so both commit or roll back
 * together. The medium is chosen before a transaction opens, and the stored message is delivered
 * only after the outermost commit.
 */
#include "settlement/dm_Elszamolas.h"

#include <cstring>

#include "base/ThreadEnd.h"
#include "core/HostRecords.h"
#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "core/frm_InfoWin.h"
#include "dbclient/DbTransLevel.h"
#include "dbclient/dbHandler.h"
#include "foundation/QorExcept.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/SysUtils.h"
#include "schema/ECKRAKT.h"
#include "schema/ecknaplo.h"
#include "settlement/CaughtError.h"
#include "settlement/SettlementCommon.h"
#include "settlement/dm_NaploPrint.h"
#include "settlement/fra_Elszamolas.h"
#include "stock/RaktarDataModule.h"
#include "vod/EdiMngr.h"

TdmElszamolas* dmElszamolas = nullptr;

using ec::HostText;
using ec::SetHostText;
using namespace settlement;

namespace {

constexpr const char* kSettleCaption = "Elszámolás";
constexpr const char* kSettleError = "Elszámolás hiba";
constexpr const char* kFinalCaption = "Végelszámolás";
constexpr const char* kSheetPetrol = "00000000000000000000001";
constexpr const char* kSheetDiesel = "00000000000000000000002";

using settlement::Db;

bool IsSticker(const std::string& article) { return article == kStickerGreen || article == kStickerYellow; }
bool IsSheet(const std::string& article) { return article == kSheetPetrol || article == kSheetDiesel; }

// The stock totals in the issuable store with a positive quantity of the articles that pass.
template <class Pass>
bool AnyIssuable(const std::vector<ECKRAKT::KESZLET>& rows, Pass pass) {
  // The first matching row ends the scan, so the answer is about presence and not about a total.
  for (const auto& r : rows)
    if (HostText(r.RAK_ID) == kIssuableStore && pass(HostText(r.CIK_ID)) && r.KESZ_MENNYISEG > 0.0) return true;
  return false;
}

// Ends the scope's work by enabling the list again, and the action as far as its right goes,
// whatever happened.
class ReEnable {
 public:
  ReEnable(TAction* action, int right, TControl* list) : action_(action), right_(right), list_(list) {}
  ~ReEnable() {
    if (list_) list_->SetEnabled(true);
    dmShared->EnableByRight(action_, right_);
  }

 private:
  // Borrowed pointers that the destructor still uses, so the action and the list must outlive the
  // scope.
  TAction* action_;
  int right_;
  TControl* list_;
};

}  // namespace

// Follows the certificate's links to their stock rows and takes the store of the first row holding
// exactly one piece. When no row matches, *store is left as the caller set it.
int settlement::StoreOfCertificate(const std::string& tanId, std::string* store) {
  ECKRAKT::TANUS_KESZLEI key{};
  SetHostText(key.TAN_ID, tanId);
  std::vector<ECKRAKT::TANUS_KESZLEI> links;
  int st = Db().FindList(ECKRAKT::kDbNumber, &key, links, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_TAN_ID);
  if (st != 0) return st;
  for (const auto& link : links) {
    ECKRAKT::KESZLET_LEIRO row{};
    // The key goes from one host record to the other as raw bytes, without a conversion to text
    // and back.
    std::memcpy(row.KEL_ID, link.KEL_ID, sizeof row.KEL_ID);
    st = Db().FindRec(ECKRAKT::kDbNumber, row, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID);
    // With linked rows of quantity 0, 1 and 1, the second row gives the store and the third is not
    // read.
    if (st == 0 && row.KEL_MENNYI == 1.0) {
      *store = HostText(row.RAK_ID);
      break;
    }
  }
  return st;
}

TdmElszamolas::TdmElszamolas(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmElszamolas");
  ElszamolasActionList = new TActionList(this);
  ElszamolasActionList->SetName("ElszamolasActionList");
  // The module can be built without dmShared; its actions then simply have no images.
  if (dmShared) ElszamolasActionList->Images = dmShared->ilSharedToolbar;
  aSelectAll = PlaceAction(this, ElszamolasActionList, "aSelectAll", "Összes kijelölése", "Összes kijelölése");
  aSelectAll->SetVisible(false);
  // The handlers capture this, so the actions must not fire once the module is destroyed.
  aSelectAll->OnExecute = [this](TObject* s) { aSelectAllExecute(s); };
  aDeselectAll = PlaceAction(this, ElszamolasActionList, "aDeselectAll", "Kijelölések törlése", "Kijelölések törlése");
  aDeselectAll->OnExecute = [this](TObject* s) { aDeselectAllExecute(s); };
  aElszamolas = PlaceAction(this, ElszamolasActionList, "aElszamolas", kSettleCaption, kSettleCaption);
  aElszamolas->OnExecute = [this](TObject* s) { aElszamolasExecute(s); };
  aVegelsz = PlaceAction(this, ElszamolasActionList, "aVegelsz", kFinalCaption, "");
  aVegelsz->OnExecute = [this](TObject* s) { aVegelszExecute(s); };
  aVegelsz->OnUpdate = [this](TObject* s) { aVegelszUpdate(s); };
  aCancel = PlaceAction(this, ElszamolasActionList, "aCancel", "Mégsem", "Kilépés mentés nélkül");
  aCancel->SetImageIndex(0);
  aCancel->OnExecute = [this](TObject* s) { aCancelExecute(s); };
}

TdmElszamolas::~TdmElszamolas() {
  // The global is cleared only if it points to this instance, so destroying another one leaves the
  // current module reachable.
  if (dmElszamolas == this) dmElszamolas = nullptr;
}

void TdmElszamolas::Init(bool first) {
  dmShared->EnableByRight(aElszamolas, kSettleRight);
  dmShared->EnableByRight(aVegelsz, kFinalSettleRight);
  aCancel->SetVisible(true);
  // The first call leaves the list as it is; later calls read it again.
  if (fraElszamolas && !first) fraElszamolas->Reload();
}

// ---------------------------------------------------------------- settlement

int TdmElszamolas::WriteLogEvent(const std::string& kind, const std::string& napId) {
  AnsiString id;
  // A failed id request and an empty id both end as 10002. RunSettlement takes every nonzero
  // status here as a failure, so a log is not settled without its event.
  if (dmShared->TryGetNextId(ecknaplo::kDbNumber, "Naplo_Esemeny", &id) != 0 || id.empty()) return 10002;
  ecknaplo::Naplo_esemeny row{};
  SetHostText(row.NAE_ID, id);
  SetHostText(row.NES_ID, kind);
  row.NAE_IDOPONT = dmShared->GetServerSeconds();
  SetHostText(row.NAP_ID, napId);
  return Db().NewRec(ecknaplo::kDbNumber, &row, ecknaplo::REC_Naplo_esemeny);
}

// Goes from the log number to its NAP_ID, then to its certificates and their stores. *usedUp
// starts as true and turns false at the first certificate in the issuable store, so a log without
// certificates counts as used up. The value means something only together with the returned
// status.
int TdmElszamolas::IsLogUsedUp(const std::string& number, bool* usedUp) {
  *usedUp = true;
  ecknaplo::Naplo log{};
  SetHostText(log.NAP_SZAM, number);
  int st = Db().FindRec(ecknaplo::kDbNumber, log, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_SZAM);
  if (st != 0) return st;
  ecknaplo::Tanusitvany key{};
  std::memcpy(key.NAP_ID, log.NAP_ID, sizeof key.NAP_ID);
  std::vector<ecknaplo::Tanusitvany> certificates;
  st = Db().FindList(ecknaplo::kDbNumber, &key, certificates, ecknaplo::REC_Tanusitvany,
                     ecknaplo::KEY_Tanusitvany_NAP_ID);
  std::string store;
  // A nonzero status from the list or from a certificate stops the search and becomes the result.
  for (size_t i = 0; i < certificates.size() && st == 0; ++i) {
    st = StoreOfCertificate(HostText(certificates[i].TAN_ID), &store);
    // The variable keeps its value between rounds, but a leftover can't cause a false match: the
    // issuable store would already have returned.
    if (store == kIssuableStore) {
      *usedUp = false;
      return st;
    }
  }
  return st;
}

namespace {

// The settlement message of one run, held for its scope: the outermost level delivers it
// after its commit; whatever is left when the scope ends (a rollback, a failure) is dropped.
class StoredMessage {
 public:
  explicit StoredMessage(bool outermost) : outermost_(outermost) {}
  // Copying is forbidden because the copy's destructor would drop the stored message while the
  // original still needs it.
  StoredMessage(const StoredMessage&) = delete;
  StoredMessage& operator=(const StoredMessage&) = delete;
  ~StoredMessage() {
    if (outermost_ && ediManager) ediManager->DropStored();
  }
  // Call only after a successful commit. In a nested run this does nothing, and so does the
  // destructor, which leaves the message to the outer scope.
  void Committed() {
    if (outermost_ && ediManager) ediManager->DeliverStored();
  }

 private:
  bool outermost_;
};

}  // namespace

// On entry numbers holds the logs asked for, on success those this run settled. True means that
// the level ended with status 0. An empty list skips the loop and goes straight to the message,
// which is how the final settlement uses it.
bool TdmElszamolas::RunSettlement(std::vector<AnsiString>& numbers, Failure* failure) {
  DbTransLevel level(Db(), "Naplo elszamolas");
  if (level.Status() != 0) {
    failure->status = level.Status();
    return false;
  }
  // Kept in the failure record because SettleLogs needs it after this level is gone.
  failure->joined = Db().Joined();
  auto fail = [&](int st) {
    // The rollback comes first, so nothing is shown to the user about this status while the level
    // is open.
    level.End(false);
    failure->status = st;
    return false;
  };
  // If A, B and C are asked for and B is already settled, this ends as A and C, and settledBefore
  // holds B.
  std::vector<AnsiString> toSettle;
  for (const AnsiString& number : numbers) {
    ecknaplo::Naplo log{};
    SetHostText(log.NAP_SZAM, number);
    int st = Db().FindRec(ecknaplo::kDbNumber, log, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_SZAM);
    // A log that isn't found also ends the whole run, since here any nonzero status is a failure.
    if (st != 0) return fail(st);
    // Settled by another workstation since the list was read: told after the transaction.
    if (HostText(log.NAA_ID) == kLogSettled) {
      failure->settledBefore.push_back(number);
      continue;
    }
    toSettle.push_back(number);
    SetHostText(log.NAA_ID, kLogSettled);
    // The log was found by its number but is written back by its id, with the full record just
    // read, so only NAA_ID changes.
    if ((st = Db().ModRec(ecknaplo::kDbNumber, &log, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_ID)) != 0)
      return fail(st);
    std::string napId = HostText(log.NAP_ID);
    if ((st = WriteLogEvent(kEventSettled, napId)) != 0) return fail(st);
    std::vector<StoreItem> items;
    std::string store = kIssuableStore;
    if ((st = dmRaktar->GetLogItems(&napId, &items, &store)) != 0) return fail(st);
    // A refused move has no status, only the text in LastError, so it fills the text and bypasses
    // the fail helper.
    if (!dmRaktar->GiveOut(kSettledStore, &items)) {
      level.End(false);
      failure->text = dmRaktar->LastError;
      return false;
    }
    // The links are written after the move, from the same items that GiveOut was given to work on.
    for (const StoreItem& item : items) {
      ECKRAKT::TANUS_KESZLEI link{};
      SetHostText(link.KEL_ID, item.KEL_ID);
      SetHostText(link.TAN_ID, item.TAN_ID);
      if ((st = Db().NewRec(ECKRAKT::kDbNumber, &link, ECKRAKT::REC_TANUS_KESZLEI)) != 0) return fail(st);
    }
  }
  // From here on the message and the caller see only the logs settled by this run.
  numbers = toSettle;
  if (!failure->settledBefore.empty()) {
    // Told in the order the steps ran: before what the message's production holds.
    AnsiString text = "A napló már el van számolva.";
    for (const AnsiString& number : failure->settledBefore) text += "\r\n" + number;
    dmShared->ShowMsg(kSettleCaption, text, MB_OK | MB_ICONWARNING);
  }
  // An empty list alone is no reason to stop, because the final settlement passes one. The run
  // ends here only when every log asked for had been settled before.
  if (!failure->settledBefore.empty() && numbers.empty()) {
    level.End(false);
    return false;
  }
  // Neither status nor text is set on this path, so Tell adds no box of its own.
  if (!ediManager->SendSettlement(&numbers)) {
    level.End(false);
    return false;
  }
  if (const int st = level.End(true)) {
    failure->status = st;
    return false;
  }
  return true;
}

// Takes the numbers by value because RunSettlement shortens the list. Both output pointers may be
// null, and *settled is filled only on success.
bool TdmElszamolas::SettleLogs(std::vector<AnsiString> numbers, std::vector<AnsiString>* settled,
                               bool* settledBefore) {
  Failure failure;
  // Must be read before RunSettlement opens its level. Depth 0 means this call owns the
  // transaction; under the final settlement the depth is above 0, and the delivery is left to that
  // caller.
  const bool outermost = Db().GetDepth() == 0;
  bool committed = false;
  try {
    if (!ediManager) throw QorExceptBase(8, QOR_POS("TdmElszamolas::SettleLogs"));  // "Hiányzó objektum!"
    // The medium is chosen before the transaction opens; the message leaves after the
    // outermost commit (here, or the final settlement's).
    StoredMessage message(outermost);
    if (!ediManager->ChooseMedium()) return false;
    if (RunSettlement(numbers, &failure)) {
      // Inside the host's transaction the commit is the host's: the message stays stored
      // for the resend window.
      if (outermost && !failure.joined) message.Committed();
      if (settled) *settled = numbers;
      committed = true;
    }
  } catch (const DbStatusError& e) {
    failure.status = e.Status();
  } catch (const Exception& e) {
    failure.text = e.Message();
  } catch (const std::exception& e) {
    failure.text = e.what();
  }
  // The level is rolled back or committed by now: what the run told (the message's own boxes
  // too) comes after it, or after the caller's transaction.
  if (!dmShared->TellLater([failure] { Tell(failure); })) {
    // When the text could not be put off, whatever was held earlier is shown first and this
    // failure after it. A deferred call works on its own copy of failure, since the local one is
    // gone by then.
    dmShared->ShowToldLater();
    Tell(failure);
  }
  if (settledBefore) *settledBefore = !failure.settledBefore.empty();
  return committed;
}

// A status takes precedence over a text. With neither set nothing is shown, as when the logs had
// already been settled and the user was told during the run.
void TdmElszamolas::Tell(const Failure& failure) {
  if (failure.status != 0)
    dmShared->MsgBox(kSettleError, DbHandler::FailureText(failure.status), MB_ICONERROR);
  else if (!failure.text.empty())
    dmShared->MsgBox(kSettleError, failure.text, MB_ICONERROR);
}

// ---------------------------------------------------------------- the action

std::vector<AnsiString> TdmElszamolas::CollectNumbers() const {
  std::vector<AnsiString> numbers;
  const TListItems& items = fraElszamolas->lvNaploList->Items();
  for (int i = 0; i < items.Count(); ++i) {
    const TListItem* item = items[i];
    // The search is tied to position 0: "P12" is taken even when it isn't selected, while "12P" is
    // taken only when it is.
    if (item->Selected() || item->Caption().rfind("P", 0) == 0) numbers.push_back(item->Caption());
  }
  return numbers;
}

// The list must not be empty, because its first number is read; the caller checks this.
bool TdmElszamolas::Confirm(const std::vector<AnsiString>& numbers) {
  if (!frmInfoWin) throw QorExceptBaseArg(8, QOR_POS("TdmElszamolas::aElszamolasExecute"), StrVector("frmInfoWin"));
  bool usedUp = true;
  // A log that isn't found doesn't throw and leaves usedUp true, so the question then comes
  // without the warning.
  ThrowIfFailed(IsLogUsedUp(numbers.front(), &usedUp));
  std::string text;
  if (!usedUp)
    text =
        "A napló elszámolása problémát okozhat,\r\nmert a napló tartalmaz nem felhasznált igazolólapokat.\r\n"
        "Felhasználatlan igazolólapokat tartalmazó naplót csak végelszámolás esetén lehet elszámolni!\r\n\r\n";
  text += "Biztosan el szeretné számolni a naplót?\r\n";
  for (size_t i = 0; i < numbers.size(); ++i) text += (i ? "\r\n" : "") + numbers[i];
  // The window is a global one, so its caption, text, size and buttons are all set before it is
  // shown.
  frmInfoWin->SetCaption(kSettleCaption);
  frmInfoWin->InfoCaption->SetCaption("Figyelem");
  frmInfoWin->Text->SetText(text);
  frmInfoWin->Width = 600;
  frmInfoWin->Height = 300;
  frmInfoWin->bbYes->SetVisible(true);
  frmInfoWin->bbCancel->SetVisible(true);
  frmInfoWin->bbOk->SetVisible(false);
  // Anything but the yes button, closing the window included, counts as a refusal.
  return frmInfoWin->ShowModal() == mrYes;
}

void TdmElszamolas::PrintSettled(const std::vector<AnsiString>& numbers) {
  for (const AnsiString& number : numbers) {
    ecknaplo::Naplo log{};
    SetHostText(log.NAP_SZAM, number);
    // The list holds only numbers, so each log is read again for its id. A log not found is
    // skipped; another failure throws and ends the printing, but the settlement is already
    // committed.
    if (ThrowIfFailed(Db().FindRec(ecknaplo::kDbNumber, log, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAP_SZAM)) != 0)
      continue;
    if (!dmNaploPrint) throw QorExceptBaseArg(8, QOR_POS("TdmElszamolas::aElszamolasExecute"), StrVector("dmNaploPrint"));
    dmNaploPrint->PrintLog(HostText(log.NAP_ID), true);
  }
}

void TdmElszamolas::aElszamolasExecute(TObject*) {
  if (!fraElszamolas || fraElszamolas->lvNaploList->ItemIndex() == -1) return;
  if (!dmShared->RightHolds(aElszamolas, kSettleRight)) return;
  // Disabled before the first dialog, so the action can't be started again while this run is
  // waiting for an answer.
  aElszamolas->SetEnabled(false);
  fraElszamolas->lvNaploList->SetEnabled(false);
  // The list and the action come back whatever the run or the print after the commit does.
  ReEnable reEnable(aElszamolas, kSettleRight, fraElszamolas->lvNaploList);
  try {
    const std::vector<AnsiString> numbers = CollectNumbers();
    if (numbers.empty() || !Confirm(numbers)) return;
    std::vector<AnsiString> settled;
    bool settledBefore = false;
    if (!SettleLogs(numbers, &settled, &settledBefore)) {
      // A log another workstation settled leaves the list.
      if (settledBefore) fraElszamolas->cbFilterChange(fraElszamolas->cbFilter);
      return;
    }
    // The reload comes before the print, so the list is up to date even if printing throws.
    fraElszamolas->Reload();
    PrintSettled(settled);
  } catch (...) {
    ShowCaught(kSettleCaption, QOR_POS("TdmElszamolas::aElszamolasExecute"));
  }
}

// ---------------------------------------------------------------- final settlement

void TdmElszamolas::aVegelszUpdate(TObject*) {
  // The right is checked first, which spares users without it the reading of the whole stock
  // table.
  if (!dmShared->HasRight(kFinalSettleRight)) {
    aVegelsz->SetEnabled(false);
    return;
  }
  std::vector<ECKRAKT::KESZLET> rows;
  if (Db().GetAllRec(ECKRAKT::kDbNumber, rows, ECKRAKT::REC_KESZLET) != 0) {
    aVegelsz->SetEnabled(false);
    return;
  }
  // Five stickers and no sheets in the issuable store enable the action; a single remaining sheet
  // disables it, and so does having no stickers.
  aVegelsz->SetEnabled(!AnyIssuable(rows, IsSheet) && AnyIssuable(rows, IsSticker));
}

void TdmElszamolas::aVegelszExecute(TObject*) {
  if (!dmShared->RightHolds(aVegelsz, kFinalSettleRight)) return;
  try {
    std::vector<ECKRAKT::KESZLET> rows;
    if (const int st = Db().GetAllRec(ECKRAKT::kDbNumber, rows, ECKRAKT::REC_KESZLET)) {
      aVegelsz->SetEnabled(false);
      // Shows a box only for a real failure; a status of 10002 ends the action silently.
      TellIfFailed(kFinalCaption, st);
      return;
    }
    std::vector<StoreItem> items;
    for (const auto& r : rows) {
      if (HostText(r.RAK_ID) != kIssuableStore || !IsSticker(HostText(r.CIK_ID)) || !(r.KESZ_MENNYISEG > 0.0)) continue;
      StoreItem item;
      item.CIK_ID = HostText(r.CIK_ID);
      item.RAK_ID = HostText(r.RAK_ID);
      item.EGYEDIAZON = "0";
      // The cast drops any fraction: 12.0 becomes 12.
      item.MENNYISEG = static_cast<int>(r.KESZ_MENNYISEG);
      items.push_back(item);
    }
    // The medium first, with no transaction open; the message leaves after the commit.
    StoredMessage message(true);
    if (!ediManager) throw QorExceptBase(8, QOR_POS("TdmElszamolas::aVegelszExecute"));  // "Hiányzó objektum!"
    if (!ediManager->ChooseMedium()) {
      dmShared->MsgBox(kFinalCaption, "A végelszámolás során hiba történt!\nAz üzenet generálása sikertelen!",
                       MB_ICONERROR);
      return;
    }
    // Declared after message, so on an early exit the level is destroyed first and the stored
    // message is dropped after it. The level that SettleLogs opens is nested in this one.
    DbTransLevel level(Db(), "Naplo elszamolas");
    if (level.Status() != 0) return;
    // Inside the host's transaction the commit is the host's: the message stays stored for
    // the resend window.
    const bool joined = Db().Joined();
    bool moved = false;
    try {
      moved = dmRaktar->GiveOut(kSettledStore, &items);
    } catch (...) {
      ec::PassThreadEnd();
      moved = false;  // a failure inside the stock move counts as a refused move
    }
    if (!moved) {
      level.End(false);
      dmShared->MsgBox(kFinalCaption, "A végelszámolás során hiba történt!\nA plakettek kiadása sikertelen!", MB_ICONERROR);
      return;
    }
    aVegelsz->SetEnabled(false);
    // With no logs passed, no log record is touched and only the settlement message is produced. A
    // failure also rolls back the sticker move above.
    if (!SettleLogs({})) {
      level.End(false);
      dmShared->MsgBox(kFinalCaption, "A végelszámolás során hiba történt!\nAz üzenet generálása sikertelen!",
                       MB_ICONERROR);
      return;
    }
    // The success box and the delivery wait for this status, because the nested level's end
    // doesn't yet commit the sticker move.
    if (const int st = level.End(true)) {
      dmShared->MsgBox(kFinalCaption, DbHandler::FailureText(st), MB_ICONERROR);
      return;
    }
    if (!joined) message.Committed();
    dmShared->ShowMsg(kFinalCaption, "A végelszámolás sikeresen megtörtént.", MB_ICONINFORMATION);
  } catch (...) {
    ShowCaught(kFinalCaption, QOR_POS("TdmElszamolas::aVegelszExecute"));
  }
}

// ---------------------------------------------------------------- list actions

void TdmElszamolas::aSelectAllExecute(TObject*) {
  if (fraElszamolas) fraElszamolas->SelectAll();
}

void TdmElszamolas::aDeselectAllExecute(TObject*) {
  if (fraElszamolas) fraElszamolas->ClearSelection();
}

void TdmElszamolas::aCancelExecute(TObject*) {
  // Setting the modal result is what closes the dialog; without a parent form nothing happens.
  if (TCustomForm* form = TdmShared::GetParentForm(fraElszamolas)) form->SetModalResult(mrCancel);
}
