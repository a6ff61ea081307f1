/*
 * Stores a replacement within one transaction level and turns the outcome into a SaveResult.
 * SaveReplacement opens the level with the save's locks, lets SaveSteps do the work and ends the
 * level according to the status it returns. The steps share the certificate row held by the
 * TTanusitvanyBase object: its TAN_ID, read after FillCertificate has succeeded, ties the stock
 * item, the result rows, the mark and the bill to one certificate. A non-zero status stops the
 * steps that follow, so their order decides what has been written when a failure is noticed.
 */
#include "replacement/PotlasSave.h"

#include <cmath>

#include "certstore/ArchivedHandOver.h"
#include "core/SharedDataModule.h"
#include "dbclient/DbTransLevel.h"
#include "foundation/QorExcept.h"
#include "invoices/Dm_bill.h"
#include "process/ProcessUi.h"
#include "process/SheetOffer.h"
#include "stock/RaktarDataModule.h"

namespace potlas {

using ecknaplo::Meres_tipus;
using ecknaplo::Naplo;
using ecknaplo::Pla_potlas_ok;
using ecknaplo::Plakett_szin;
using tanbase::FindRow;
using tanbase::Key;

namespace {

const char* const kFunction = "potlas::SaveReplacement";

// A blank cell is stored as "---"; any other text as it stands.
AnsiString Stored(const AnsiString& cell) { return Trim(cell).empty() ? AnsiString("---") : cell; }

// A negative position, FindRow's answer for a name not in the list, gives an empty id instead of
// an index out of range.
template <class Row, size_t N>
AnsiString RowField(const std::vector<Row>* rows, int pos, char (Row::*field)[N]) {
  return pos < 0 ? AnsiString() : ec::HostText((*rows)[static_cast<size_t>(pos)].*field);
}

// Pairs types[i] with grid[i] and stops at the shorter list, so the grid must keep the order of
// the type list. With a gas column, a row of limit "2.5", blank measured value and gas "0.3"
// becomes a result "---" marked 0 with limits 1 = "2.5" and 2 = "---", and a result "0.3" marked 1
// without limits.
int InsertGridRows(const SaveInput& in, const std::vector<Meres_tipus>& types, const AnsiString& tanId) {
  int status = 0;
  for (size_t i = 0; status == 0 && i < types.size() && i < in.grid.size(); ++i) {
    const AnsiString typeId = ec::HostText(types[i].MTIP_ID);
    AnsiString meeId;
    // The new row's id comes back in meeId, and both limit rows hang on it, so this insert has to
    // come first.
    status = tanbase::InsertResultRow(typeId, tanId, Stored(in.grid[i][1]), 0, &meeId, kFunction);
    if (status == 0) status = tanbase::InsertLimitRow(meeId, 1, Stored(in.grid[i][0]), kFunction);
    if (status == 0) status = tanbase::InsertLimitRow(meeId, 2, "---", kFunction);
    if (status == 0 && in.gasColumn)
      status = tanbase::InsertResultRow(typeId, tanId, Stored(in.grid[i][2]), 1, nullptr, kFunction);
  }
  return status;
}

int SaveSteps(Side side, TTanusitvanyBase& c, const SaveInput& in, const SaveLists& lists, const SaveHooks& hooks,
              SaveResult& result) {
  DbHandler& db = tanbase::SharedDb(kFunction);
  const bool sheet = side == Side::Sheet;
  int status = 0;
  Naplo log{};
  if (sheet) {
    const int sheetPos = FindRow(*lists.sheets, &Keszlet_Leiro::KEL_EGYAZON, in.newSheet);
    if (sheetPos < 0) return -1;
    // Read under the save's lock: a sheet issued or marked elsewhere meanwhile is not given out.
    if (const int st = tanbase::CheckSheetToIssue(c, in.newSheet, in.logNumber, &result.gone)) return st;
    status = tanbase::LoadSheetCertificate(c, (*lists.sheets)[static_cast<size_t>(sheetPos)], &result.gone);
    const int logPos = FindRow(*lists.logs, &Naplo::NAP_SZAM, in.logNumber);
    if (logPos >= 0) log = (*lists.logs)[static_cast<size_t>(logPos)];
  } else {
    // The sticker side has no prepared sheet certificate to load, so it inserts a row before
    // filling it.
    status = c.InsertCertificate();
    ec::SetHostText(c.Certificate.TAN_REGIIGLAP, in.oldSheetEditText);
  }
  const int colourPos = FindRow(*lists.colours, &Plakett_szin::PLASZ_NEV, in.colourName);
  const int reasonPos = FindRow(*lists.reasons, &Pla_potlas_ok::PPO_NEV, in.reasonName);
  if (status != 0) return status;

  AnsiString oldKind;
  // Only a leading B, in either case, gives kind 1: "b-12-3456789" gives 1 and "D-12-3456789"
  // gives 2. If the user filled in nothing, the kind stays empty, although the edit text still
  // shows its literals.
  if (!in.oldSheetText.empty()) oldKind = AnsiUpperCase(in.oldSheetEditText).substr(0, 1) == "B" ? Key(1) : Key(2);
  if (sheet) ec::SetHostText(c.Certificate.TAN_REGIIGLAP, in.oldSheetEditText);
  // Fills log for the sticker side; its NAP_ID goes into the certificate just below.
  if (!sheet) status = c.OpenReplacementLog(log);
  if (status != 0) return status;

  const AnsiString colourId = RowField(lists.colours, colourPos, &Plakett_szin::PLASZ_ID);
  status = c.FillCertificate(colourId, ec::HostText(log.NAP_ID), "", in.kmText, in.worksheetText, oldKind,
                             TdmShared::DateToInt(in.validity),
                             RowField(lists.reasons, reasonPos, &Pla_potlas_ok::PPO_ID), false);
  if (status != 0) return status;
  const AnsiString tanId = ec::HostText(c.Certificate.TAN_ID);

  StoreItem item;
  if (sheet) {
    const AnsiString logType = ec::HostText(log.NAT_ID);
    // Sheets are articles 1 and 2, by the log's type; stickers are 3 and 4, by the certificate's
    // colour. Another type or colour leaves the article id empty. Only a sheet is asked for by its
    // own number.
    item.CIK_ID = logType == Key(1) ? Key(1) : logType == Key(2) ? Key(2) : AnsiString();
    item.EGYEDIAZON = in.newSheet;
  } else {
    const AnsiString colour = ec::HostText(c.Certificate.PLASZ_ID);
    item.CIK_ID = colour == Key(1) ? Key(3) : colour == Key(2) ? Key(4) : AnsiString();
  }
  item.MENNYISEG = 1;
  item.TAN_ID = tanId;
  std::vector<StoreItem> items{item};
  if (!dmRaktar) throw QorExceptBaseArg(8, QOR_POS(kFunction), StrVector("dmRaktar"));
  // Works on the items through the pointer; the loop below reads each KEL_ID from them afterwards,
  // so the links can only be written after the issue.
  if (!dmRaktar->GiveOut(Key(5), &items)) {
    result.stockMessage = dmRaktar->LastError;
    return 1;
  }
  for (size_t i = 0; status == 0 && i < items.size(); ++i) {
    Tanus_Keszlei link{};
    ec::SetHostText(link.KEL_ID, items[i].KEL_ID);
    ec::SetHostText(link.TAN_ID, tanId);
    status = db.NewRec(ECKRAKT::kDbNumber, &link, ECKRAKT::REC_TANUS_KESZLEI);
  }
  if (status == 0) status = InsertGridRows(in, *lists.types, tanId);
  if (status == 0) {
    ecknaplo::Potlas_Tanus mark{};
    ec::SetHostText(mark.POT_ID, Key(sheet ? 1 : 2));
    ec::SetHostText(mark.TAN_ID, tanId);
    status = db.NewRec(ecknaplo::kDbNumber, &mark, ecknaplo::REC_Potlas_Tanus);
  }
  if (status == 0 && hooks.saveLink) status = hooks.saveLink(&c.Certificate);
  if (status == 0) status = CreateBill(tanId, false);
  // Archiving is mandatory, unlike the worksheet link: without a storeMap hook the status is -1
  // and the save is rolled back.
  if (status == 0) status = hooks.storeMap ? hooks.storeMap() : -1;
  return status;
}

}  // namespace

const char* const kValidityNotLater = "A megadott igazolólap érvényességi idő megegyezik vagy kisebb a mai dátumnál!";

AnsiString ValidityRefusal(TDateTime validityDay, TDateTime serverTime) {
  // The day is cut to midnight and must lie after the current moment, so today is refused at any
  // hour: with server time 45000.6, day 45000 is refused and 45001 passes.
  return std::floor(validityDay) > serverTime ? AnsiString() : AnsiString(kValidityNotLater);
}

SaveResult SaveReplacement(Side side, TTanusitvanyBase& c, const SaveInput& in, const SaveLists& lists,
                           const SaveHooks& hooks) {
  SaveResult result;
  DbHandler& db = tanbase::SharedDb(kFunction);
  std::vector<Lockstruct> locks = tanbase::SaveLocks();
  // Declared outside the level's block, so it outlives the transaction and can be told of the
  // commit after the level has closed.
  ArchivedHandOver handOver;
  try {
    {
      DbTransLevel level(db, side == Side::Sheet ? "Igazolólap pótlásának mentése" : "Plakett pótlás mentése", &locks);
      result.status = level.Status();
      // When the level has joined a transaction that was already open, ending it here is not the
      // final commit; committed then stays false even with status 0.
      const bool own = result.status == 0 && !db.Joined();
      if (result.status == 0) result.status = SaveSteps(side, c, in, lists, hooks, result);
      if (result.status == 0) {
        // A commit the server refuses stores nothing: a failure like any other.
        result.status = level.End(true);
        result.committed = result.status == 0 && own;
      } else {
        level.End(false);
      }
    }
    // The certificate goes to the authority only once it is stored.
    if (result.committed) handOver.Committed();
  } catch (const QorExceptBase& e) {
    // The level has rolled back on the way out, unless it had committed.
    result.status = e.GetCode() != 0 ? e.GetCode() : -1;
    result.caption = "Hiba";
    result.message = e.what();
    return result;
  }
  // A sheet that went elsewhere gets no general message, because the caller explains that case
  // from gone. A stock refusal gets this text in addition to stockMessage.
  if (result.status != 0 && result.message.empty() && result.gone == tanbase::SheetNews::Free) {
    result.caption = "Hiba";
    result.message = "Sikertelen mentés (" + std::to_string(result.status) + ")";
  }
  return result;
}

}  // namespace potlas
