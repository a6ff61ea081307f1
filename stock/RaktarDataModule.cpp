#include "stock/RaktarDataModule.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "dbclient/DbTransLevel.h"
#include "platform/vcl/Dialogs.h"
#include "process/ProcessShared.h"
#include "schema/ecknaplo.h"

TdmRaktar* dmRaktar = nullptr;

namespace {

using ec::HostText;
using ec::SetHostText;
using namespace ECKRAKT;

constexpr int kDb = ECKRAKT::kDbNumber;

DbHandler& Db(const char* function) { return tanbase::SharedDb(function); }

std::string ErrorCodeText(int status) {
  char text[40];
  std::snprintf(text, sizeof text, "Hiba kód : (%i)", status);
  return text;
}

// Whether row is a descriptor of key's article, store and serial.
bool SameSerial(const Keszlet_Leiro& row, const Keszlet_Leiro& key) {
  return std::strncmp(row.CIK_ID, key.CIK_ID, sizeof row.CIK_ID) == 0 &&
         std::strncmp(row.RAK_ID, key.RAK_ID, sizeof row.RAK_ID) == 0 &&
         std::strncmp(row.KEL_EGYAZON, key.KEL_EGYAZON, sizeof row.KEL_EGYAZON) == 0;
}

// A walk forwards over the descriptors of one serial by a key that begins with the serial
// (key 9006: list order, key 9007: by quantity, each then in the order written), from the
// serial's first descriptor (key 9006 only) or from a given one. It goes in turns: each turn
// places the cursor again on the last row met, so walks may take turns.
class SerialWalk {
 public:
  SerialWalk(DbHandler& db, const Keszlet_Leiro& key, int keyField, const Keszlet_Leiro* from = nullptr)
      : db_(db), key_(key), keyField_(keyField), started_(from != nullptr) {
    if (from) at_ = *from;
  }
  bool Done() const { return done_; }
  // Up to steps rows, each handed to visit until it answers true; Done() once the serial's
  // rows are passed.
  int Turn(int steps, const std::function<bool(const Keszlet_Leiro&)>& visit) {
    if (done_) return 0;
    Keszlet_Leiro row = at_;
    int st = 0;
    bool stop = false;
    if (!started_) {
      row = key_;
      st = db_.FindRec(kDb, row, REC_KESZLET_LEIRO, keyField_);
      started_ = true;
      if (st == 0) {
        at_ = row;
        stop = visit(row);
        --steps;
      }
    } else {
      st = db_.FindRec(kDb, row, REC_KESZLET_LEIRO, KEY_KESZLET_LEIRO_KEL_ID);
      if (st == 0) st = db_.DefineKey(kDb, REC_KESZLET_LEIRO, keyField_);
    }
    for (; st == 0 && !stop && steps > 0; --steps) {
      st = db_.NextRec(kDb, row, REC_KESZLET_LEIRO);
      if (st == 0 && !SameSerial(row, key_)) st = 10002;
      if (st == 0) {
        at_ = row;
        stop = visit(row);
      }
    }
    if (st == 10002) {
      done_ = true;
      st = 0;
    }
    return st;
  }

 private:
  DbHandler& db_;
  Keszlet_Leiro key_;
  Keszlet_Leiro at_{};
  int keyField_;
  bool started_, done_ = false;
};

// The serial's descriptor written last among those at 0 (key 9007 keeps them in the order
// written, after those below 0 and before the holders); 10002 when it has none.
int LastUsedUp(DbHandler& db, const Keszlet_Leiro& key, Keszlet_Leiro* out) {
  // The cursor goes past every row of the serial, unless the last row of all is the one sought.
  if (const int st = db.LastRec(kDb, *out, REC_KESZLET_LEIRO, KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON_MENNYI)) return st;
  if (SameSerial(*out, key) && out->KEL_MENNYI == 0) return 0;
  *out = key;
  out->KEL_MENNYI = 0;
  return db.FindPrevRec(kDb, *out, REC_KESZLET_LEIRO, KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON_MENNYI);
}

// Puts the serial's descriptors that hold some (above 0) in list order, as far as they cover
// quantity the way the issue takes it; 10002 when the serial has no descriptor. A walk in list
// order from the serial's first descriptor stops once the quantity is covered. The used-up
// rows before the holders are passed over by a walk over the holders alone (key 9007 after
// the last row at 0), each read with its place in the order written, which takes turns with
// the first until the first is covered or the second has met every holder. So the rows read
// follow the rows before the holders taken or the holders, whichever are fewer, never the
// serial's whole history; a station that orders stock as it uses it reads the lots it takes.
int HoldersInListOrder(DbHandler& db, const Keszlet_Leiro& key, double quantity, std::vector<Keszlet_Leiro>& holders) {
  constexpr int kTurn = 32;
  holders.clear();
  double remaining = quantity;
  bool any = false;
  SerialWalk start(db, key, KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON);
  std::optional<SerialWalk> byQuantity;
  bool noneUsedUp = false;
  std::vector<std::pair<int, Keszlet_Leiro>> written;  // every holder, with its place in the order written
  for (;;) {
    if (const int st = start.Turn(kTurn, [&](const Keszlet_Leiro& r) {
          any = true;
          if (!(r.KEL_MENNYI > 0)) return false;
          holders.push_back(r);
          remaining = r.KEL_MENNYI > remaining ? 0 : remaining - r.KEL_MENNYI;
          return remaining <= 0;
        }))
      return st;
    if (remaining <= 0 || start.Done()) return any ? 0 : 10002;
    if (!byQuantity && !noneUsedUp) {
      // Without a row at 0 the first walk meets the holders at once.
      Keszlet_Leiro last{};
      const int st = LastUsedUp(db, key, &last);
      if (st != 0 && st != 10002) return st;
      noneUsedUp = st == 10002;
      if (!noneUsedUp) byQuantity.emplace(db, key, KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON_MENNYI, &last);
    }
    if (!byQuantity) continue;
    int orderStatus = 0;
    if (const int st = byQuantity->Turn(kTurn, [&](const Keszlet_Leiro& r) {
          if (!(r.KEL_MENNYI > 0)) return false;
          int order = 0;
          orderStatus = db.GetRecOrder(kDb, REC_KESZLET_LEIRO, &order);
          written.emplace_back(order, r);
          return orderStatus != 0;
        }))
      return st;
    if (orderStatus != 0) return orderStatus;
    if (byQuantity->Done()) {
      std::sort(written.begin(), written.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      holders.clear();
      for (const auto& [order, row] : written) holders.push_back(row);
      return 0;
    }
  }
}

}  // namespace

TdmRaktar::TdmRaktar(TComponent* AOwner) : TDataModule(AOwner) { SetName("dmRaktar"); }

TdmRaktar::~TdmRaktar() {
  if (dmRaktar == this) dmRaktar = nullptr;
}

// --- stock issue ---

int TdmRaktar::WriteHeader(const char* typeId, std::string* mozId) {
  DbHandler& db = Db("TdmRaktar::WriteHeader");
  TdmShared& shared = tanbase::Shared("TdmRaktar::WriteHeader");
  Mozg_Tip type{};
  SetHostText(type.MTI_ID, typeId);
  if (const int st = db.FindRec(kDb, type, REC_MOZG_TIP, KEY_MOZG_TIP_MTI_ID)) return st;
  const int32_t number = type.MTI_NEXTBIZ;
  ++type.MTI_NEXTBIZ;
  if (const int st = db.ModRec(kDb, &type, REC_MOZG_TIP, 1)) return st;
  AnsiString id;
  if (const int st = shared.TryGetNextId(kDb, raktar::kMovementCounter, &id)) return st;
  Mozgas header{};
  SetHostText(header.MOZ_ID, id);
  std::memcpy(header.MTI_ID, type.MTI_ID, sizeof header.MTI_ID);
  header.MOZ_BIZONYLAT = number;
  const int32_t now = shared.GetServerSeconds();
  header.MOZ_KELT = TdmShared::DateToInt(TdmShared::UnixToDateTime(now));
  header.MOZ_LETREHOZAS = now;
  if (const int st = db.NewRec(kDb, &header, REC_MOZGAS)) return st;
  *mozId = id;
  return 0;
}

int TdmRaktar::MoveItem(const std::string& target, StoreItem& item, const std::string& issueHeader,
                        const std::string& receiptHeader) {
  DbHandler& db = Db("TdmRaktar::MoveItem");
  TdmShared& shared = tanbase::Shared("TdmRaktar::MoveItem");
  std::string source = raktar::kIssuableStore;
  if (item.EGYEDIAZON.empty()) item.EGYEDIAZON = "0";
  if (!item.RAK_ID.empty()) source = item.RAK_ID;
  const double quantity = item.MENNYISEG;

  LastError = "Nincs készleten.";
  Keszlet stock{};
  SetHostText(stock.CIK_ID, item.CIK_ID);
  SetHostText(stock.RAK_ID, source);
  if (const int st = db.FindRec(kDb, stock, REC_KESZLET, KEY_KESZLET_CIK_RAK)) return st;
  if (quantity > stock.KESZ_MENNYISEG) return 10002;
  LastError = "";
  // No descriptor holds a serial wider than its field.
  if (item.EGYEDIAZON.size() > raktar::kSerialWidth) return 10002;

  // The issue line and the receipt line.
  auto writeLine = [&](const std::string& header, const std::string& store, std::string* lineId) {
    AnsiString id;
    if (const int st = shared.TryGetNextId(kDb, raktar::kMovementCounter, &id)) return st;
    Mozgas_Tetel line{};
    SetHostText(line.MZT_ID, id);
    SetHostText(line.MOZ_ID, header);
    SetHostText(line.CIK_ID, item.CIK_ID);
    SetHostText(line.RAK_ID, store);
    line.MZT_MENNYI = quantity;
    line.MZT_AR = item.AR;
    *lineId = id;
    return db.NewRec(kDb, &line, REC_MOZGAS_TETEL);
  };
  // A link of a line to a descriptor with a signed quantity.
  auto writeLink = [&](const std::string& lineId, const char (&kelId)[24], double signedQuantity) {
    AnsiString id;
    if (const int st = shared.TryGetNextId(kDb, raktar::kLineLinkCounter, &id)) return st;
    Mozgtet_Keszlei link{};
    SetHostText(link.MTKL_ID, id);
    SetHostText(link.MZT_ID, lineId);
    std::memcpy(link.KEL_ID, kelId, sizeof link.KEL_ID);
    link.MTKL_MENNYI = signedQuantity;
    return db.NewRec(kDb, &link, REC_MOZGTET_KESZLEI);
  };

  std::string issueLine, receiptLine;
  if (const int st = writeLine(issueHeader, source, &issueLine)) return st;
  if (const int st = writeLine(receiptHeader, target, &receiptLine)) return st;

  stock.KESZ_MENNYISEG -= quantity;
  if (const int st = db.ModRec(kDb, &stock, REC_KESZLET, 1)) return st;

  // The new descriptor in the target store.
  AnsiString kelId;
  if (const int st = shared.TryGetNextId(kDb, raktar::kDescriptorCounter, &kelId)) return st;
  Keszlet_Leiro created{};
  SetHostText(created.KEL_ID, kelId);
  SetHostText(created.CIK_ID, item.CIK_ID);
  SetHostText(created.RAK_ID, target);
  SetHostText(created.KEL_EGYAZON, item.EGYEDIAZON);
  created.KEL_MENNYI = quantity;
  item.KEL_ID = kelId;
  if (const int st = db.NewRec(kDb, &created, REC_KESZLET_LEIRO)) return st;
  if (const int st = writeLink(receiptLine, created.KEL_ID, quantity)) return st;

  // The target store's quantity; its first receipt creates the row.
  Keszlet targetStock{};
  SetHostText(targetStock.CIK_ID, item.CIK_ID);
  SetHostText(targetStock.RAK_ID, target);
  int st = db.FindRec(kDb, targetStock, REC_KESZLET, KEY_KESZLET_CIK_RAK);
  if (st == 10002) {
    AnsiString id;
    if ((st = shared.TryGetNextId(kDb, raktar::kStockCounter, &id)) != 0) return st;
    SetHostText(targetStock.KESZ_ID, id);
    targetStock.KESZ_MENNYISEG = quantity;
    targetStock.KESZ_ATLAGAR = 0;
    st = db.NewRec(kDb, &targetStock, REC_KESZLET);
  } else if (st == 0) {
    targetStock.KESZ_MENNYISEG += quantity;
    st = db.ModRec(kDb, &targetStock, REC_KESZLET, KEY_KESZLET_KESZ_ID);
  }
  if (st != 0) return st;

  // Take the quantity from the source store's descriptors of the serial, in list order.
  Keszlet_Leiro key{};
  SetHostText(key.CIK_ID, item.CIK_ID);
  SetHostText(key.RAK_ID, source);
  SetHostText(key.KEL_EGYAZON, item.EGYEDIAZON);
  std::vector<Keszlet_Leiro> rows;
  if ((st = HoldersInListOrder(db, key, quantity, rows)) != 0) return st;
  double remaining = quantity;
  for (Keszlet_Leiro& row : rows) {
    if (remaining <= 0) break;
    if (row.KEL_MENNYI <= 0) continue;
    double taken;
    if (row.KEL_MENNYI > remaining) {
      taken = remaining;
      row.KEL_MENNYI -= remaining;
      remaining = 0;
    } else {
      taken = row.KEL_MENNYI;
      remaining -= row.KEL_MENNYI;
      row.KEL_MENNYI = 0;
    }
    if ((st = db.DefineKey(kDb, REC_KESZLET_LEIRO, KEY_KESZLET_LEIRO_KEL_ID)) != 0) return st;
    if ((st = db.ModRec(kDb, &row, REC_KESZLET_LEIRO, 1)) != 0) return st;
    if ((st = writeLink(issueLine, row.KEL_ID, -taken)) != 0) return st;
  }
  if (remaining > 0) {
    LastError = "Nincs tétel elég készleten.";
    return 10002;
  }
  return 0;
}

bool TdmRaktar::GiveOut(std::string targetStore, std::vector<StoreItem>* items) {
  LastError = "";
  DbTransLevel level(Db("TdmRaktar::GiveOut"), "GiveOut");
  int st = level.Status();
  std::string issueHeader, receiptHeader;
  if (st == 0) st = WriteHeader(raktar::kIssueType, &issueHeader);
  if (st == 0) st = WriteHeader(raktar::kReceiptType, &receiptHeader);
  for (size_t i = 0; st == 0 && items && i < items->size(); ++i)
    st = MoveItem(targetStore, (*items)[i], issueHeader, receiptHeader);
  // A commit the server refuses is a failed issue too.
  if (st == 0) st = level.End(true);
  if (st == 0) return true;
  if (LastError.empty()) LastError = ErrorCodeText(st);
  level.End(false);
  return false;
}

// --- queries ---

int TdmRaktar::FindCertItem(std::string tanId, Keszlet_Leiro* out, std::string* storeFilter) {
  DbHandler& db = Db("TdmRaktar::FindCertItem");
  Tanus_Keszlei key{};
  SetHostText(key.TAN_ID, tanId);
  std::vector<Tanus_Keszlei> links;
  if (const int st = db.FindList(kDb, &key, links, REC_TANUS_KESZLEI, KEY_TANUS_KESZLEI_TAN_ID)) return st;
  Keszlet_Leiro row{};
  for (const Tanus_Keszlei& link : links) {
    std::memcpy(row.KEL_ID, link.KEL_ID, sizeof row.KEL_ID);
    if (const int st = db.FindRec(kDb, row, REC_KESZLET_LEIRO, KEY_KESZLET_LEIRO_KEL_ID)) return st;
    const bool inStore = !storeFilter || storeFilter->empty() || *storeFilter == HostText(row.RAK_ID);
    if (row.KEL_MENNYI > 0 && IsSheetArticle(HostText(row.CIK_ID)) && inStore) {
      if (out) *out = row;
      return 0;
    }
  }
  return 10002;
}

int TdmRaktar::GetLogItems(std::string* napId, std::vector<StoreItem>* out, std::string* storeFilter) {
  DbHandler& db = Db("TdmRaktar::GetLogItems");
  ecknaplo::Tanusitvany key{};
  SetHostText(key.NAP_ID, napId ? *napId : std::string());
  std::vector<ecknaplo::Tanusitvany> certificates;
  int st = db.FindList(ecknaplo::kDbNumber, &key, certificates, ecknaplo::REC_Tanusitvany,
                       ecknaplo::KEY_Tanusitvany_NAP_ID);
  if (st == 10002) return 0;
  if (st != 0) return st;
  for (const ecknaplo::Tanusitvany& c : certificates) {
    Keszlet_Leiro row{};
    st = FindCertItem(HostText(c.TAN_ID), &row, storeFilter);
    if (st == 10002) continue;
    if (st != 0) {
      tanbase::Shared("TdmRaktar::GetLogItems")
          .MsgBox("Adatbázis hiba!", "Tanússítványhoz nem található igazolólap!", MB_ICONERROR);
      return st;
    }
    if (row.KEL_MENNYI > 0 && out) {
      StoreItem item;
      ItemFromDescriptor(&item, &row, c.TAN_ID);
      out->push_back(item);
    }
  }
  return 0;
}

int TdmRaktar::GetLogItemsByState(std::string* naaId, std::vector<StoreItem>* out, std::string* storeFilter) {
  if (out) out->clear();
  ecknaplo::Naplo key{};
  SetHostText(key.NAA_ID, naaId ? *naaId : std::string());
  std::vector<ecknaplo::Naplo> logs;
  const int st = Db("TdmRaktar::GetLogItemsByState")
                     .FindList(ecknaplo::kDbNumber, &key, logs, ecknaplo::REC_Naplo, ecknaplo::KEY_Naplo_NAA_ID);
  if (st != 0 && st != 10002) return st;
  for (const ecknaplo::Naplo& log : logs) {
    std::string napId = HostText(log.NAP_ID);
    GetLogItems(&napId, out, storeFilter);
  }
  return 0;
}

int TdmRaktar::GetStock(std::string storeId, std::string articleId, double* quantity) {
  if (quantity) *quantity = 0;
  Keszlet row{};
  SetHostText(row.CIK_ID, articleId);
  SetHostText(row.RAK_ID, storeId);
  const int st = Db("TdmRaktar::GetStock").FindRec(kDb, row, REC_KESZLET, KEY_KESZLET_CIK_RAK);
  if (st == 0 && quantity) *quantity = row.KESZ_MENNYISEG;
  return st;
}

int TdmRaktar::LoadSheetArticles(std::map<std::string, DictItem>* out) {
  out->clear();
  std::vector<Cikk> rows;
  if (const int st = Db("TdmRaktar::LoadSheetArticles").GetAllRec(kDb, rows, REC_CIKK)) return st;
  for (const Cikk& r : rows)
    if (IsSheetArticle(HostText(r.CIK_ID))) (*out)[HostText(r.CIK_ID)] = ArticlePair(r);
  return 0;
}

int TdmRaktar::LoadStickerArticles(std::vector<DictItem>* out) {
  out->clear();
  std::vector<Cikk> rows;
  if (const int st = Db("TdmRaktar::LoadStickerArticles").GetAllRec(kDb, rows, REC_CIKK)) return st;
  for (const Cikk& r : rows)
    if (IsStickerArticle(HostText(r.CIK_ID))) out->push_back(ArticlePair(r));
  return 0;
}

int TdmRaktar::LoadStores(std::map<std::string, DictItem>* out) {
  out->clear();
  std::vector<Raktar> rows;
  if (const int st = Db("TdmRaktar::LoadStores").GetAllRec(kDb, rows, REC_RAKTAR)) return st;
  for (const Raktar& r : rows)
    if (IsKnownStore(HostText(r.RAK_ID))) (*out)[HostText(r.RAK_ID)] = StorePair(r);
  return 0;
}

int TdmRaktar::LoadMarkStates(std::vector<DictItem>* out, bool currentStates) {
  std::vector<Raktar> rows;
  if (const int st = Db("TdmRaktar::LoadMarkStates").GetAllRec(kDb, rows, REC_RAKTAR)) return st;
  for (const Raktar& r : rows) {
    const std::string id = HostText(r.RAK_ID);
    // Store ids are digits, so comparing without regard to case is comparing.
    const bool passes = currentStates ? IsSearchState(id) && id != raktar::kUsedStore : IsMarkTargetState(id);
    if (passes) out->push_back(StorePair(r));
  }
  return 0;
}

bool TdmRaktar::IsSearchState(const std::string& id) {
  return id == raktar::kIssuableStore || id == raktar::kUsedStore;
}

bool TdmRaktar::IsMarkTargetState(const std::string& id) {
  return id == "00000000000000000000002" || id == "00000000000000000000006" || id == raktar::kSpoiledStore ||
         id == "00000000000000000000009";
}

void TdmRaktar::ItemFromDescriptor(StoreItem* out, const Keszlet_Leiro* row, const char* tanId) {
  if (!out) return;
  if (row) {
    const StoreItem from = raktar::ItemFromDescriptor(*row, out->TAN_ID);
    out->CIK_ID = from.CIK_ID;
    out->EGYEDIAZON = from.EGYEDIAZON;
    out->MENNYISEG = from.MENNYISEG;
    out->RAK_ID = from.RAK_ID;
  }
  if (tanId) out->TAN_ID = std::string(tanId, strnlen(tanId, 24));
}

DictItem TdmRaktar::StorePair(const Raktar& row) { return {HostText(row.RAK_ID), HostText(row.RAK_NEV)}; }

DictItem TdmRaktar::ArticlePair(const Cikk& row) { return {HostText(row.CIK_ID), HostText(row.CIK_NEV)}; }
