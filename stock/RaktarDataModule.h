// TdmRaktar: the stock ledger's data module, dmRaktar, created once at start-up. GiveOut is
// the one routine that moves sheets and stickers between stores; the queries read the
// ledger without writing. Every call runs through the shared data module's record wrapper.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/Forms.h"
#include "stock/RaktarRecords.h"

// An id and its display name.
struct DictItem {
  std::string id;
  std::string name;
  bool operator==(const DictItem&) const = default;
};

class TdmRaktar : public TDataModule {
 public:
  explicit TdmRaktar(TComponent* AOwner);
  // Clears dmRaktar when it names this module.
  ~TdmRaktar() override;

  // Moves the items, in order, from their stores (empty: store 4) into targetStore as one
  // issue and one receipt document, inside the transaction level "GiveOut". Writes back
  // into the caller's items an empty serial as "0" and the id of the descriptor created in
  // the target store (KEL_ID). True when every item moved and the level closed with
  // commit; false with the level rolled back and LastError set. A database error raised as
  // an exception rolls the level back and passes to the caller unchanged.
  bool GiveOut(std::string targetStore, std::vector<StoreItem>* items);

  // The first descriptor with a positive quantity of a sheet article linked to the
  // certificate (in the store filter's store when it is not empty) into *out: 0, 10002 when
  // there is none, or the status that stopped it.
  int FindCertItem(std::string tanId, Keszlet_Leiro* out, std::string* storeFilter);
  // Appends one item per certificate of the log whose sheet FindCertItem finds. 0, or the
  // status that stopped it (then "Adatbázis hiba!" was shown); a log without certificates 0.
  int GetLogItems(std::string* napId, std::vector<StoreItem>* out, std::string* storeFilter);
  // Clears out, then GetLogItems for every log in the state.
  int GetLogItemsByState(std::string* naaId, std::vector<StoreItem>* out, std::string* storeFilter);
  // The quantity of the article in the store (0 unless found): the status of the find.
  int GetStock(std::string storeId, std::string articleId, double* quantity);
  // The loaders clear their output first (LoadMarkStates appends): 0 or the status.
  int LoadSheetArticles(std::map<std::string, DictItem>* out);
  int LoadStickerArticles(std::vector<DictItem>* out);
  int LoadStores(std::map<std::string, DictItem>* out);
  // currentStates: the states a sticker is marked from (store 4); else the new states
  // offered by marking (stores 2, 6, 7, 9), in table order.
  int LoadMarkStates(std::vector<DictItem>* out, bool currentStates);

  static bool IsSheetArticle(const std::string& id) { return raktar::IsSheetArticle(id); }
  static bool IsStickerArticle(const std::string& id) { return raktar::IsStickerArticle(id); }
  static bool IsKnownStore(const std::string& id) { return raktar::IsKnownStore(id); }
  // Stores 4 and 5.
  static bool IsSearchState(const std::string& id);
  // Stores 2, 6, 7 and 9.
  static bool IsMarkTargetState(const std::string& id);
  // Sets article, serial, quantity (truncated) and store from the row when it is given and
  // the certificate when it is given; other fields stay.
  static void ItemFromDescriptor(StoreItem* out, const Keszlet_Leiro* row, const char* tanId);
  static Keszlet_Leiro DescriptorFromItem(const StoreItem* item) { return raktar::DescriptorFromItem(*item); }
  static DictItem StorePair(const Raktar& row);
  static DictItem ArticlePair(const Cikk& row);

  AnsiString LastError;  // the text of GiveOut's last failure

 private:
  // One movement document header of the type; its id into *mozId. 0 or the status.
  int WriteHeader(const char* typeId, std::string* mozId);
  // Steps of one item; 0 or the status that fails the issue.
  int MoveItem(const std::string& target, StoreItem& item, const std::string& issueHeader,
               const std::string& receiptHeader);
};

extern TdmRaktar* dmRaktar;
