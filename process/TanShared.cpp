/*
 * Finds the sheet and the sticker behind a certificate by following its stock links to the item
 * rows and matching each item's article against those of the sheet types and sticker colours.
 * GetSheetAndSticker takes its candidates from GetStockItems and turns a failing status into an
 * exception, so its caller gets a yes, a no or a throw.
 */
#include "process/TanShared.h"

#include <algorithm>

#include "process/ProcessShared.h"
#include "schema/ecknaplo.h"

using tanbase::HostText;
using tanbase::SetHostText;
using Item = ECKRAKT::KESZLET_LEIRO;

TanSharedEx::TanSharedEx(void* hostDb) : db_(reinterpret_cast<QdbHandle>(hostDb)) {}

TanShared* NewTanShared(void* hostDb) { return new TanSharedEx(hostDb); }

int TanSharedEx::GetStockItems(std::string tanId, std::vector<Item>& out) {
  using namespace ECKRAKT;
  out.clear();
  TANUS_KESZLEI key{};
  SetHostText(key.TAN_ID, tanId);
  std::vector<TANUS_KESZLEI> links;
  const int st = db_.FindList(kDbNumber, &key, links, REC_TANUS_KESZLEI, KEY_TANUS_KESZLEI_TAN_ID);
  // A certificate without links is a normal case: the caller gets success and the list emptied
  // above.
  if (st == 10002) return 0;
  if (st) return st;
  for (const auto& link : links) {
    Item item{};
    SetHostText(item.KEL_ID, HostText(link.KEL_ID));
    // The first item that cannot be read ends the walk. The items read before it stay in out, so
    // the list is complete only when the status is 0.
    if (const int s = db_.FindRec(kDbNumber, item, REC_KESZLET_LEIRO, KEY_KESZLET_LEIRO_KEL_ID)) return s;
    out.push_back(item);
  }
  return 0;
}

bool TanSharedEx::GetSheetAndSticker(std::string tanId, Item* sheet, Item* sticker) {
  using namespace ecknaplo;
  // An output that was not asked for starts as found, so it cannot hold back the result at the
  // end.
  bool sheetFound = sheet == nullptr, stickerFound = sticker == nullptr;
  std::vector<Item> items;
  std::vector<Igazololap_tipus> sheetTypes;
  std::vector<Plakett_szin> colours;
  if (const int st = GetStockItems(tanId, items)) throw DbStatusError(st);
  if (const int st = db_.GetAllRec(kDbNumber, sheetTypes, REC_Igazololap_tipus)) throw DbStatusError(st);
  if (const int st = db_.GetAllRec(kDbNumber, colours, REC_Plakett_szin)) throw DbStatusError(st);

  // An item of one of the articles with a positive quantity goes into out; another clears it.
  const auto take = [](const Item& item, const std::vector<std::string>& articles, Item* out, bool& found) {
    // Once an item is taken, later ones neither replace nor clear it; this is what makes the first
    // fit in link order win.
    if (!out || found) return;
    const std::string article = HostText(item.CIK_ID);
    const bool fits = item.KEL_MENNYI > 0 && std::find(articles.begin(), articles.end(), article) != articles.end();
    if (fits) {
      *out = item;
      found = true;
    } else {
      *out = Item{};
    }
  };
  std::vector<std::string> sheetArticles, stickerArticles;
  for (const auto& t : sheetTypes) sheetArticles.push_back(HostText(t.CIK_ID));
  for (const auto& c : colours) stickerArticles.push_back(HostText(c.CIKK_ID));
  for (const auto& item : items) {
    take(item, sheetArticles, sheet, sheetFound);
    take(item, stickerArticles, sticker, stickerFound);
  }
  return sheetFound && stickerFound;
}
