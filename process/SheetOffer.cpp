/*
 * Finds the logs and sheets that can be issued for a vehicle and keeps two workstations from using
 * the same sheet. A chosen sheet is locked through its certificate row and checked once more under
 * that lock. A sheet that turns out to be gone is reported as Taken, where another sheet of the
 * log may do, or as LogSettled, where the log itself is finished; OfferFreeSheet goes on or stops
 * by that difference. ReserveSheet fills the caller's held string on success, and ReleaseSheet
 * empties it when it lets the lock go.
 */
#include "process/SheetOffer.h"

#include <chrono>
#include <thread>

#include "platform/vcl/Dialogs.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"

namespace tanbase {

using namespace ecknaplo;

// Log type 1 and log type 2 have separate sets of sheet types except for type 8, which fits both.
// Any other log type takes no sheet, so its logs are not offered.
bool LogTakesSheetType(const AnsiString& logType, const AnsiString& sheetType) {
  if (logType == Key(1)) return IsKey(sheetType, {1, 3, 4, 7, 8});
  if (logType == Key(2)) return IsKey(sheetType, {2, 5, 6, 8});
  return false;
}

// Narrows the open logs in two steps: the log's type must take one of the sheet types for the
// vehicle's fuel, and the log must still have a sheet to give. Status 10002 from a list read means
// no rows and is not a failure, so an empty result can come with 0.
int LoadOfferedLogs(TTanusitvanyBase& process, std::vector<Naplo>& Logs) {
  const char* const function = "tanbase::LoadOfferedLogs";
  Logs.clear();
  std::vector<AnsiString> sheetTypes;
  if (const int st = process.GetSheetTypesForFuel(&sheetTypes, process.Vehicle)) return st;
  DbHandler& db = SharedDb(function);
  // Only open logs are offered: read by their state, in the order they were written.
  Naplo open{};
  SetHostText(open.NAA_ID, kOpenLog);
  if (const int st = db.FindList(kDbNumber, &open, Logs, REC_Naplo, KEY_Naplo_NAA_ID); st != 0 && st != 10002)
    return st;
  // 0 and *free, or the failing read's status.
  const auto hasFreeSheet = [&](const Naplo& log, bool* free) {
    *free = true;
    std::vector<Tanusitvany> certificates;
    Tanusitvany key{};
    SetHostText(key.NAP_ID, HostText(log.NAP_ID));
    const int st = db.FindList(kDbNumber, &key, certificates, REC_Tanusitvany, KEY_Tanusitvany_NAP_ID);
    if (st != 0) return st == 10002 ? 0 : st;  // no certificate rows: the log stays
    for (const Tanusitvany& c : certificates) {
      // Only a blank certificate can stand for a free sheet; the others are passed over before
      // their stock is read.
      if (!IsBlankCertificate(c)) continue;
      std::vector<Tanus_Keszlei> links;
      if (const int s = process.GetCertificateStockLinks(links, HostText(c.TAN_ID))) return s;
      AnsiString store;
      for (const Tanus_Keszlei& link : links) {
        Keszlet_Leiro item{};
        SetHostText(item.KEL_ID, HostText(link.KEL_ID));
        const int s = db.FindRec(ECKRAKT::kDbNumber, item, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID);
        if (!DbHandler::IsAnswer(s)) return s;
        // The first linked item with a quantity other than zero decides the store. With quantities
        // 0 and 1 the second item's store is the one compared below; with zeros alone the store
        // stays empty.
        if (s == 0 && item.KEL_MENNYI != 0) {
          store = HostText(item.RAK_ID);
          break;
        }
      }
      // One such certificate is enough, and *free is still true from the start of the check.
      if (store == kIssuableStore) return 0;
    }
    *free = false;
    return 0;
  };
  std::vector<Naplo> kept;
  for (const Naplo& log : Logs) {
    bool typeFits = false;
    for (const AnsiString& type : sheetTypes)
      if (LogTakesSheetType(HostText(log.NAT_ID), type)) typeFits = true;
    if (!typeFits || HostText(log.NAA_ID) != kOpenLog) continue;
    bool free = false;
    if (const int st = hasFreeSheet(log, &free)) {
      // A failed read drops the whole list, so a half-checked one is not mistaken for the complete
      // offer.
      Logs.clear();
      return st;
    }
    if (free) kept.push_back(log);
  }
  Logs = kept;
  return 0;
}

// The status is returned even when it has been told, so the caller can stop without telling it
// again.
int OfferLogs(TTanusitvanyBase& process, std::vector<Naplo>& logs, const char* function) {
  const int st = LoadOfferedLogs(process, logs);
  if (!DbHandler::IsAnswer(st)) TellFailure(st, function);
  return st;
}

// After a failure the list is empty and the failure has been told; the caller sees the same empty
// list as for a log without sheets.
void ListFreeSheets(TTanusitvanyBase& process, std::vector<Keszlet_Leiro>& out, const char* function) {
  if (const int st = process.ListLogSheets(out)) {
    out.clear();
    TellFailure(st, function);
  }
}

// Each pair is a database number and a record type, drawn from three databases, and each lock is
// made with mode 'w'. The locks keep the order of the list.
std::vector<Lockstruct> SaveLocks() {
  const int log = ecknaplo::kDbNumber, stock = ECKRAKT::kDbNumber, base = zovuzed::kDbNumber;
  const std::pair<int, int> list[] = {
      {log, 10027},   {stock, 10001}, {stock, 10000}, {stock, 10014}, {stock, 10012}, {stock, 10011},
      {stock, 10009}, {stock, 10013}, {stock, 10004}, {log, 10039},   {log, 10000},   {log, 10035},
      {log, 10041},   {log, 10041},   {base, 10023},  {log, 10062},   {log, 10067},   {log, 10063},
      {log, 10066},   {log, 10010},   {log, 10031}};
  std::vector<Lockstruct> locks;
  for (const auto& [db, type] : list) locks.push_back(Lockstruct{db, type, 'w'});
  return locks;
}

// Colours 1 and 2 give articles 3 and 4 whatever their own row says; other colours use the article
// stored in the row.
AnsiString StickerArticle(const Plakett_szin& colour) {
  const AnsiString id = HostText(colour.PLASZ_ID);
  if (id == Key(1)) return Key(3);
  if (id == Key(2)) return Key(4);
  return HostText(colour.CIKK_ID);
}

namespace {

// A sheet's certificate row locked for the reservation: let go by Release, or when it goes
// out of scope, unless kept.
class SheetLockHold {
 public:
  SheetLockHold(TTanusitvanyBase& process, const AnsiString& sheetNo) : process_(process), sheetNo_(sheetNo) {}
  SheetLockHold(const SheetLockHold&) = delete;
  SheetLockHold& operator=(const SheetLockHold&) = delete;
  ~SheetLockHold() {
    try {
      Release();
    } catch (const QorExceptBase&) {
      // The failure that brought us here is the one told.
    }
  }
  void Keep() { kept_ = true; }
  // Lets the lock go now, before anyone is told why.
  void Release() {
    if (kept_) return;
    // Set before the unlock, so the destructor does not try a second time, even when the unlock
    // throws.
    kept_ = true;
    process_.UnlockSheetCertificate(sheetNo_);
  }

 private:
  TTanusitvanyBase& process_;
  AnsiString sheetNo_;
  bool kept_ = false;
};

}  // namespace

// Runs until the sheet is locked and issuable, found gone, refused by the clerk or stopped by a
// failure. The held string changes only on success, so the caller should have released its former
// sheet before the call.
bool ReserveSheet(TTanusitvanyBase& process, AnsiString& held, const AnsiString& sheetNo, const AnsiString& logNumber,
                  AnsiString* holder, const char* function, SheetNews* news) {
  AnsiString name;
  // The message below needs the holder's name even when the caller did not ask for it.
  AnsiString* out = holder ? holder : &name;
  if (news) *news = SheetNews::Free;
  for (;;) {
    const int locked = process.LockSheetCertificate(sheetNo, out);
    if (locked == 0) {
      SheetLockHold hold(process, sheetNo);
      // The lock comes after the commit of the workstation that held it: what it issued is
      // read now.
      bool issuable = false;
      const int st = process.IsSheetIssuable(sheetNo, &issuable);
      if (st == 0 && issuable) {
        hold.Keep();
        held = sheetNo;
        return true;
      }
      SheetNews gone = SheetNews::Taken;
      // Why the sheet is gone is looked up only when the check itself succeeded; otherwise its
      // failing status is the one told.
      const int read = st != 0 ? st : SheetGoneNews(logNumber, &gone);
      hold.Release();
      if (read != 0) return TellFailure(read, function);
      if (news) *news = gone;
      TellSheetGone(gone, sheetNo, logNumber, function);
      return false;
    }
    if (locked != 10005 && !DbHandler::IsAnswer(locked)) return TellFailure(locked, function);
    const AnsiString text = "A " + sheetNo + " számú igazolólapot már " + *out +
                            " használja.\r\nKérem válasszon másikat, vagy várja megamíg a kívánt igazolólap felszabadul.";
    // Giving up leaves the news at Free, which makes OfferFreeSheet stop instead of moving on to
    // another sheet.
    if (Shared(function).AskBox("Foglalt igazolólap!", text, MB_RETRYCANCEL) != IDRETRY) return false;
    // The holder gets a moment to finish before it is asked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSheetRetryPauseMs));
  }
}

AnsiString SheetTakenText(const AnsiString& sheetNo) {
  return "A " + sheetNo + " számú igazolólapot időközben egy másik munkaállomás felhasználta.";
}

void TellSheetTaken(const AnsiString& sheetNo, const char* function) {
  Shared(function).ShowMsg("Felhasznált igazolólap!",
                           SheetTakenText(sheetNo) + "\r\nA program a következő szabad igazolólapot ajánlja fel.",
                           MB_OK | MB_ICONWARNING);
}

// LogSettled needs a log that was found and is no longer open. A log that is not found (10002)
// counts as Taken, and another failing status is returned with the news untouched.
int SheetGoneNews(const AnsiString& logNumber, SheetNews* news) {
  // A settlement moves the log's unused sheets out of the issuable store too.
  Naplo log{};
  SetHostText(log.NAP_SZAM, logNumber);
  const int st = SharedDb("tanbase::SheetGoneNews").FindRec(kDbNumber, log, REC_Naplo, KEY_Naplo_NAP_SZAM);
  if (st != 0 && st != 10002) return st;
  *news = st == 0 && HostText(log.NAA_ID) != kOpenLog ? SheetNews::LogSettled : SheetNews::Taken;
  return 0;
}

// A sheet passes with a quantity above zero. One that is not found, or found with nothing left,
// gives kSheetGone with the reason in the news; a failed read returns its own status, so the
// caller can tell the two apart.
int CheckSheetToIssue(TTanusitvanyBase& process, const AnsiString& sheetNo, const AnsiString& logNumber,
                      SheetNews* news) {
  *news = SheetNews::Free;
  Keszlet_Leiro item{};
  const int found = process.FindIssuableSheet(sheetNo, item);
  if (found == 0 && item.KEL_MENNYI > 0) return 0;
  if (found != 0 && found != 10002) return found;
  if (const int st = SheetGoneNews(logNumber, news)) return st;
  return kSheetGone;
}

int LoadSheetCertificate(TTanusitvanyBase& process, const Keszlet_Leiro& item, SheetNews* news) {
  const int st = process.LoadCertificateOfSheet(item);
  // Other statuses leave the news as the caller set it.
  if (st == kSheetGone) *news = SheetNews::Taken;
  return st;
}

AnsiString LogSettledText(const AnsiString& logNumber) {
  return "A " + logNumber + " számú naplót időközben egy másik munkaállomás elszámolta.";
}

// The result says whether there was anything to tell, so a caller can pass Free and go on when it
// gets false.
bool TellSheetGone(SheetNews news, const AnsiString& sheetNo, const AnsiString& logNumber, const char* function) {
  if (news == SheetNews::Taken) {
    TellSheetTaken(sheetNo, function);
    return true;
  }
  if (news != SheetNews::LogSettled) return false;
  Shared(function).ShowMsg("Elszámolt napló!",
                           LogSettledText(logNumber) + "\r\nA napló igazolólapjai nem adhatók ki, kérem válasszon másik naplót.",
                           MB_OK | MB_ICONWARNING);
  return true;
}

// Without listFirst the first attempt uses the sheet already selected in the combo. If that one is
// Taken, the list is read again and its first sheet tried, and so on until one is reserved or none
// is listed. A refusal with any other news ends the search at once, and the combo is left with no
// selection.
bool OfferFreeSheet(TComboBox* sheets, bool listFirst, const std::function<bool(SheetNews* news)>& reserve,
                    const std::function<void()>& list, SheetNews* news) {
  if (news) *news = SheetNews::Free;
  for (bool relist = listFirst;; relist = true) {
    if (relist) {
      list();
      // The news is still Free here, so running out of sheets is not reported as a settled log.
      if (sheets->Items().Count() == 0) return false;
      sheets->SetItemIndex(0);
    }
    SheetNews gone = SheetNews::Free;
    if (reserve(&gone)) return true;
    sheets->SetItemIndex(-1);
    if (gone != SheetNews::Taken) {
      if (news) *news = gone;
      return false;
    }
  }
}

int ReleaseSheet(TTanusitvanyBase& process, AnsiString& held) {
  if (Trim(held).empty()) return 0;
  // The number is copied because held is emptied before the unlock; a failed unlock therefore does
  // not leave the job claiming the sheet.
  const AnsiString sheet = held;
  held.clear();
  return process.UnlockSheetCertificate(sheet);
}

// Turns an exception of the unlock into its code, so that closing the window can go on; held is
// empty either way.
int ReleaseSheetOnClose(TTanusitvanyBase& process, AnsiString& held) {
  // The lock goes whatever else failed.
  try {
    return ReleaseSheet(process, held);
  } catch (const QorExceptBase& e) {
    held.clear();
    return e.GetCode();
  }
}

}  // namespace tanbase
