/*
 * Both functions work through dmRaktar: one only reads a quantity, the other has GiveOut move the
 * items, then stores certificate links from the KEL_ID each move wrote back into its item.
 */
#include "stock/CertificateStock.h"

#include <vector>

#include "process/ProcessUi.h"
#include "stock/RaktarDataModule.h"

void WarnWhenStickersOut(const TComboBox* combo, const std::vector<ecknaplo::Plakett_szin>& colours,
                         const char* caption) {
  if (combo->ItemIndex() < 0) return;
  const int pos = tanbase::FindRow(colours, &ecknaplo::Plakett_szin::PLASZ_NEV, combo->Text());
  if (pos < 0 || !dmRaktar) return;
  double quantity = 0;
  // GetStock zeroes quantity before its lookup, so an article with no stock row also counts as
  // used up.
  dmRaktar->GetStock(tanbase::kIssuableStore, ec::HostText(colours[static_cast<size_t>(pos)].CIKK_ID), &quantity);
  if (quantity == 0) tanbase::InfoMessage(caption, "Hiba", "A " + combo->Text() + " színű plakettek elfogytak!");
}

int GiveOutCertificateStock(const AnsiString& tanId, const AnsiString& sheetArticle, const AnsiString& sheetNo,
                            const AnsiString& stickerArticle, const char* caption, const QorErrPos& where) {
  StoreItem sheet;
  sheet.CIK_ID = sheetArticle;
  sheet.EGYEDIAZON = sheetNo;
  sheet.MENNYISEG = 1;
  sheet.TAN_ID = tanId;
  // EGYEDIAZON and RAK_ID stay empty, so MoveItem takes the sticker under serial "0" from the
  // issuable store.
  StoreItem sticker;
  sticker.CIK_ID = stickerArticle;
  sticker.MENNYISEG = 1;
  sticker.TAN_ID = tanId;
  std::vector<StoreItem> items{sheet, sticker};
  if (!dmRaktar) throw QorExceptBaseArg(8, where, StrVector("dmRaktar"));
  if (!dmRaktar->GiveOut(tanbase::Key(5), &items)) {
    tanbase::InfoMessage(caption, "Figyelem", dmRaktar->LastError);
    return 1;
  }
  DbHandler& db = tanbase::SharedDb(where.function.c_str());
  for (const StoreItem& item : items) {
    Tanus_Keszlei link{};
    ec::SetHostText(link.KEL_ID, item.KEL_ID);
    ec::SetHostText(link.TAN_ID, tanId);
    // GiveOut has already ended its own transaction level, so undoing the issue after a failed
    // link is left to the caller's transaction.
    if (const int st = db.NewRec(ECKRAKT::kDbNumber, &link, ECKRAKT::REC_TANUS_KESZLEI)) return st;
  }
  return 0;
}
