/*
 * Marks a sheet or a batch of stickers as moved to another store, and fills the lists the marking
 * window offers. Init loads the names and states, FilterSheets finds sheets by serial prefix in a
 * cached list, and MarkSheet or MarkSticker then does the work after a confirmation. Both markings
 * run inside Guarded, which turns exceptions into a message and a status, and both write the stock
 * movement and its log row within one transaction level. A sheet also carries its certificate link
 * and invoices along; receipts are printed only after the commit.
 */
#include "stock/dm_Iglap.h"

#include "core/SharedDataModule.h"
#include "dbclient/DbTransLevel.h"
#include "foundation/QorExcept.h"
#include "invoices/Dm_bill.h"
#include "invoices/dm_EcBizPrint.h"
#include "platform/vcl/Dialogs.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"
#include "process/SheetOffer.h"
#include "process/frm_DolgozoKereses.h"
#include "schema/ecknaplo.h"
#include "stock/fra_Iglap.h"

TdmIglap* dmIglap = nullptr;

using tanbase::HostText;
using tanbase::SetHostText;

namespace {

constexpr int kLogDb = ecknaplo::kDbNumber;
constexpr int kStockDb = ECKRAKT::kDbNumber;
// The log state whose sheets FilterSheets loads into the cache.
constexpr const char* kOpenLogState = "00000000000000000000001";
constexpr const char* kMarkLogCounter = "MARKLOG";

// A failure already shown to the user: the marking ends with the status, without a box.
struct Reported {
  int status;
};

// A nonzero status aborts the marking with it.
void Need(int status) {
  if (status != 0) throw DbStatusError(status);
}

// Gives the stock module or throws, so callers can use the reference without a null test of their
// own.
TdmRaktar& StockModule(const char* function) {
  if (!dmRaktar) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("dmRaktar"));
  return *dmRaktar;
}

// The window's actions disabled while a marking runs, their states given back on every path.
class ActionStatesScope {
 public:
  ActionStatesScope(TdmShared& shared, TCustomActionList* list) : shared_(shared) {
    // The states must be saved before the actions are disabled, or the destructor would restore
    // them as disabled.
    shared_.SaveActionStates(list, states_);
    shared_.DisableActions(states_);
  }
  ~ActionStatesScope() { shared_.RestoreActionStates(states_); }

 private:
  TdmShared& shared_;
  QorActionStates states_;
};

// Runs a marking's steps; a failure is shown under caption and becomes the result.
template <class Steps>
int Guarded(TdmShared& shared, const char* caption, Steps steps) {
  // A database status is kept as the result, while the other two exception kinds carry no status
  // here and become 10002. Reported comes without a box because its message has already been on
  // screen.
  int result = 0;
  try {
    result = steps();
  } catch (const Reported& r) {
    result = r.status;
  } catch (const DbStatusError& e) {
    shared.MsgBox(caption, e.what(), MB_ICONERROR);
    result = e.Status();
  } catch (const Exception& e) {
    shared.MsgBox(caption, e.Message(), MB_ICONERROR);
    result = 10002;
  } catch (const QorExceptBase& e) {
    shared.MsgBox(caption, e.what(), MB_ICONERROR);
    result = 10002;
  }
  // The marking's transaction has ended: what it told meanwhile is shown now.
  shared.ShowToldLater();
  return result;
}

// The descriptor that holds the listed sheet in its store; one that another workstation issued
// or marked since the sheet was listed is said so.
Keszlet_Leiro HeldDescriptor(DbHandler& db, const StoreItem& sheet) {
  // Starts as the search key built from the listed item and is overwritten by the row found. The
  // key includes store and quantity, so a sheet that has since moved to another store is no longer
  // found under it.
  Keszlet_Leiro descriptor = TdmRaktar::DescriptorFromItem(&sheet);
  const int st =
      db.FindRec(kStockDb, descriptor, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_CIK_RAK_EGYAZON_MENNYI);
  if (st == 10002) throw Exception(tanbase::SheetTakenText(sheet.EGYEDIAZON));
  Need(st);
  return descriptor;
}

// Yes to the question that the marking cannot be undone.
bool Confirmed(TdmShared& shared, const char* caption) {
  return shared.MsgBox(caption, "EZ A MŰVELET NEM VISSZAVONHATÓ!\r\nBIZTOS, HOGY FOLYTATJA?",
                       MB_YESNO | MB_ICONWARNING) == IDYES;
}

// The text with each "%s" replaced by the next value.
std::string Fill(std::string text, std::initializer_list<std::string> values) {
  // The search resumes behind the inserted value, so a "%s" inside a value is never filled: with
  // "A %s b %s" and the value "X1", at goes from 2 to 4 before the next search. Surplus values are
  // ignored and surplus placeholders stay in the text.
  size_t at = 0;
  for (const std::string& v : values) {
    at = text.find("%s", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
    at += v.size();
  }
  return text;
}

AnsiString NameIn(const std::map<std::string, DictItem>& names, const std::string& id) {
  // Looked up with find because the map is const; an unknown id gives an empty name, not an error.
  const auto it = names.find(id);
  return it == names.end() ? AnsiString() : AnsiString(it->second.name);
}

}  // namespace

TdmIglap::TdmIglap(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmIglap");
  alIglap = new TActionList(this);
  alIglap->SetName("alIglap");
  if (dmShared) alIglap->Images = dmShared->ilSharedToolbar;
  aCancel = new TAction(this);
  aCancel->SetName("aCancel");
  aCancel->SetCaption("Mégsem");
  aCancel->SetHint("Kilépés mentés nélkül");
  aCancel->SetImageIndex(0);
  aCancel->SetActionList(alIglap);
  aCancel->OnExecute = [this](TObject* s) { aCancelExecute(s); };
  aUgyintezoSearch = new TAction(this);
  aUgyintezoSearch->SetName("aUgyintezoSearch");
  aUgyintezoSearch->SetCaption("...");
  aUgyintezoSearch->SetActionList(alIglap);
  aUgyintezoSearch->OnExecute = [this](TObject* s) { aUgyintezoSearchExecute(s); };
  // Owned by this module, like the action list and the actions above, so the destructor deletes
  // none of them.
  CertBase = new TTanusitvanyBase(this);
}

TdmIglap::~TdmIglap() {
  if (dmIglap == this) dmIglap = nullptr;
}

// With load false only the button and the frame are prepared and the result is 0. With load true
// the first of the four lists that fails is shown and ends the call before the frame is prepared.
int TdmIglap::Init(bool load) {
  int status = 0;
  if (load) {
    TdmRaktar& raktar = StockModule("TdmIglap::Init");
    // LoadMarkStates appends, so without clearing, a second Init would list every state twice.
    StickerFromStates.clear();
    MarkStates.clear();
    const std::function<int()> loads[] = {
        [&] { return raktar.LoadSheetArticles(&SheetTypes); },
        [&] { return raktar.LoadStores(&StoreNames); },
        [&] { return raktar.LoadMarkStates(&StickerFromStates, true); },
        [&] { return raktar.LoadMarkStates(&MarkStates, false); },
    };
    for (const auto& loadList : loads) {
      status = loadList();
      if (status != 0) {
        tanbase::Shared("TdmIglap::Init").MsgBox("adatbázis hiba", DbHandler::FailureText(status), MB_ICONERROR);
        return status;
      }
    }
    // The sticker types fail without a message; the window is still prepared.
    status = raktar.LoadStickerArticles(&StickerTypes);
  }
  aCancel->SetVisible(true);
  if (fraIglap) fraIglap->Prepare(load);
  return status;
}

// Matches the start of the serial without regard to case, so "ab1" finds "AB123". An empty prefix
// gives an empty list and reads nothing. The pattern is a copy, so clearing out cannot destroy the
// prefix even when the pattern was an element of it.
int TdmIglap::FilterSheets(std::vector<StoreItem>* out, StoreItem pattern) {
  out->clear();
  const std::string& prefix = pattern.EGYEDIAZON;
  if (prefix.empty()) return 0;
  // The list is read from the database only while the cache is empty and is reused for later
  // prefixes. An entry may therefore be out of date, which is why HeldDescriptor looks the sheet
  // up again before it is marked.
  if (SheetCache.empty()) {
    std::string state = kOpenLogState;
    const int status = StockModule("TdmIglap::FilterSheets").GetLogItemsByState(&state, &SheetCache, nullptr);
    if (SheetCache.empty()) return status;
  }
  const AnsiString wanted = AnsiUpperCase(prefix);
  for (const StoreItem& item : SheetCache) {
    if (item.EGYEDIAZON.size() < prefix.size()) continue;
    if (AnsiUpperCase(item.EGYEDIAZON.substr(0, prefix.size())) != wanted) continue;
    // The load above passes no store filter, so items of other stores are in the cache and are
    // dropped here.
    if (TdmRaktar::IsSearchState(item.RAK_ID)) out->push_back(item);
  }
  return 0;
}

AnsiString TdmIglap::ArticleName(const std::string& id) const { return NameIn(SheetTypes, id); }
AnsiString TdmIglap::StoreName(const std::string& id) const { return NameIn(StoreNames, id); }

// Returns 0 only when the marking was committed. A refused confirmation gives 10002 without a
// further message, and the window's actions stay disabled from before the question until the
// return.
int TdmIglap::MarkSheet(std::string newStore, StoreItem sheet) {
  TdmShared& shared = tanbase::Shared("TdmIglap::MarkSheet");
  ActionStatesScope actions(shared, alIglap);
  if (!Confirmed(shared, "IGAZOLÓLAP JELÖLÉS")) return 10002;
  return Guarded(shared, "Igazolólap jelölés", [&] { return MarkSheetSteps(newStore, sheet); });
}

// Runs the marking in a fixed order: find descriptor and certificate, open the level, check
// worksheet and invoice, move the stock, link and log it, replace the invoice, commit, print. Each
// failure leaves by exception for Guarded to report, so no later step runs on the result of a
// failed one.
int TdmIglap::MarkSheetSteps(const std::string& newStore, const StoreItem& sheet) {
  DbHandler& db = tanbase::SharedDb("TdmIglap::MarkSheet");
  TdmShared& shared = tanbase::Shared("TdmIglap::MarkSheet");
  TdmRaktar& raktar = StockModule("TdmIglap::MarkSheet");

  // The sheet's descriptor, its certificate, and every descriptor of that certificate.
  const Keszlet_Leiro descriptor = HeldDescriptor(db, sheet);
  Tanus_Keszlei link{};
  // The descriptor id leads to the link row, and the link row to the certificate.
  std::memcpy(link.KEL_ID, descriptor.KEL_ID, sizeof link.KEL_ID);
  Need(db.FindRec(kStockDb, link, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_KEL_ID));
  const std::string tanId = HostText(link.TAN_ID);
  std::vector<Tanus_Keszlei> links;
  // The link found above serves as the key, since the find has filled in its TAN_ID.
  Need(db.FindList(kStockDb, &link, links, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_TAN_ID));
  for (const Tanus_Keszlei& l : links) {
    Keszlet_Leiro linked{};
    std::memcpy(linked.KEL_ID, l.KEL_ID, sizeof linked.KEL_ID);
    // Nothing is kept from these rows; the read only makes the marking stop when a descriptor
    // linked to the certificate cannot be read.
    Need(db.FindRec(kStockDb, linked, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID));
  }

  // All writes up to End(true) belong to this level, and GiveOut opens its own level inside it. A
  // movement therefore does not stand without its link, log row and new invoice.
  DbTransLevel level(db, "MarkIglap");
  Need(level.Status());
  Need(CheckWorksheet(tanId, sheet));
  std::string invoiceId;
  bool cancel = false;
  const int lookup = Szf_IdFromTan_Id(tanId, &invoiceId, &cancel);
  // A failed lookup was shown by the lookup itself; it must not pass for "no invoice".
  if (lookup == -1) throw Reported{10002};
  // 10002 is let through as "nothing found", so a sheet without an invoice can still be marked.
  // Other statuses have been shown already and go on as Reported to avoid a second box.
  if (lookup != 0 && lookup != 10002) throw Reported{lookup};

  HeldDescriptor(db, sheet);  // read again under the lock
  // A copy, because GiveOut writes the new descriptor's id and possibly the serial into the item,
  // while the log row below needs the sheet as it was listed.
  std::vector<StoreItem> items{sheet};
  if (!raktar.GiveOut(newStore, &items)) throw Exception(raktar.LastError);
  // Ties the certificate to the descriptor created in the target store. Without this row a later
  // marking of the sheet would fail at the link lookup by KEL_ID.
  Tanus_Keszlei moved{};
  SetHostText(moved.KEL_ID, items[0].KEL_ID);
  SetHostText(moved.TAN_ID, tanId);
  Need(db.NewRec(kStockDb, &moved, ECKRAKT::REC_TANUS_KESZLEI));
  WriteMarkLog(sheet.CIK_ID, sheet.RAK_ID, newStore, 1, sheet.EGYEDIAZON);

  // For a spoiled sheet the certificate also records the chosen clerk. The record is read first so
  // that its other fields survive the ModRec, and an issue date already set is kept; only 0 is
  // replaced by the server's date.
  if (newStore == raktar::kSpoiledStore) {
    ecknaplo::Tanusitvany certificate{};
    SetHostText(certificate.TAN_ID, tanId);
    Need(db.FindRec(kLogDb, certificate, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID));
    SetHostText(certificate.TAN_UGYINTEZO, HostText(CertBase->Clerk.DOL_AZONOSITO));
    SetHostText(certificate.TAN_UGYINTEZONEV, HostText(CertBase->Clerk.DOL_NEV));
    if (certificate.TAN_KIALLITAS == 0) certificate.TAN_KIALLITAS = TdmShared::DateToInt(shared.GetServerTime());
    Need(db.ModRec(kLogDb, &certificate, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID));
  }

  std::string stornoId;
  // The issued invoice is cancelled before its replacement is created, both still inside the
  // level, so a failure in either undoes the pair together with the stock movement.
  if (cancel) Need(StornoBill(invoiceId, &stornoId));
  std::string newInvoiceId;
  Need(CreateBill(tanId, true, &newInvoiceId));
  Need(level.End(true));

  // Printing waits for the commit so that no receipt exists for a marking that was rolled back.
  // The print results are ignored: the marking has succeeded whatever the printer does.
  if (cancel) PrintReceipt(stornoId);
  PrintReceipt(newInvoiceId);
  return 0;
}

// Stickers move as one item with a count and no serial, so there is no descriptor check,
// certificate or invoice here. The result follows MarkSheet: 0 after the commit, 10002 when the
// question is refused.
int TdmIglap::MarkSticker(std::string fromStore, std::string newStore, std::string article, int count) {
  TdmShared& shared = tanbase::Shared("TdmIglap::MarkSticker");
  ActionStatesScope actions(shared, alIglap);
  if (!Confirmed(shared, "PLAKETT JELÖLÉS")) return 10002;
  return Guarded(shared, "Plakett kiadás", [&] {
    StoreItem item;
    item.CIK_ID = article;
    item.RAK_ID = fromStore;
    item.MENNYISEG = count;
    std::vector<StoreItem> items{item};
    // Fetched before the level is opened, so a missing stock module fails before any transaction
    // starts.
    TdmRaktar& raktar = StockModule("TdmIglap::MarkSticker");
    DbTransLevel level(tanbase::SharedDb("TdmIglap::MarkSticker"), "MarkIglap");
    Need(level.Status());
    if (!raktar.GiveOut(newStore, &items)) throw Exception(raktar.LastError);
    // The serial is passed as an empty text and not taken from the item, where GiveOut has
    // replaced it by "0".
    WriteMarkLog(article, fromStore, newStore, count, "");
    Need(level.End(true));
    return 0;
  });
}

// Call it inside the marking's open level: a failed insert throws through Need and so takes the
// stock movement down with it. The stores are those before and after the move, and both time and
// id come from the shared module.
void TdmIglap::WriteMarkLog(const std::string& article, const std::string& storeBefore, const std::string& storeAfter,
                            int quantity, const std::string& serial) {
  TdmShared& shared = tanbase::Shared("TdmIglap::WriteMarkLog");
  ecknaplo::MARKLOG row{};
  SetHostText(row.MAR_ID, shared.GetNextId(kLogDb, kMarkLogCounter));
  SetHostText(row.CIK_ID, article);
  row.MAR_MENNYI = quantity;
  SetHostText(row.KEL_EGYAZON, serial);
  SetHostText(row.MAR_RAK_ELOTTE, storeBefore);
  SetHostText(row.MAR_RAK_UTANA, storeAfter);
  row.MAR_IDO = shared.GetServerSeconds();
  SetHostText(row.MAR_FELHASZNALO, shared.UserName);
  Need(tanbase::SharedDb("TdmIglap::WriteMarkLog").NewRec(kLogDb, &row, ecknaplo::REC_MARKLOG));
}

// Asks the optional hook whether a worksheet stands in the way of the marking; without a hook
// nothing is checked. Answer 1 needs a successful release, answer 2 refuses with the invoice
// number in the message, and other answers let the marking go on. The caller wraps the result in
// Need, so a returned status aborts just as the exceptions do.
int TdmIglap::CheckWorksheet(const std::string& tanId, const StoreItem& sheet) {
  if (!QueryHook) return 0;
  short answer = 0;
  AnsiString number;
  const int status = QueryHook(tanId, answer, number);
  if (status != 0) return status;
  if (answer == 1) {
    // Without a release hook the worksheet cannot be released, so the marking fails with 10002.
    const int released = ReleaseHook ? ReleaseHook(tanId) : 10002;
    if (released != 0) throw DbStatusError(released);
  } else if (answer == 2) {
    throw Exception(Fill("A %s igazolólap a %s számú számlán már ki lett számlázva!", {sheet.EGYEDIAZON, number}));
  }
  return 0;
}

// Prints one invoice by id and shows a failure in a window of its own. Without the print module it
// does nothing and returns 0. The two exception kinds are caught here so that Guarded cannot
// report a committed marking as failed.
int TdmIglap::PrintReceipt(const std::string& invoiceId) {
  if (!dmEcBizPrint) return 0;
  std::string error;
  int status = 0;
  try {
    dmEcBizPrint->Open(tanbase::Shared("TdmIglap::PrintReceipt").GetDbDescMap());
    status = dmEcBizPrint->PrintById(invoiceId, &error, true);
  } catch (const QorExceptBase& e) {
    // The marking is committed: a failing print is reported here and changes nothing.
    error = e.what();
    // A code of 0 becomes -1, otherwise the error would pass for success and the window below
    // would not open.
    status = e.GetCode() != 0 ? e.GetCode() : -1;
  } catch (const Exception& e) {
    error = e.Message();
    status = -1;
  }
  if (status != 0) tanbase::InfoWindow("Igazolólap és plakett jelölése", "Hiba", error, true, false, false, 600, 300);
  return status;
}

void TdmIglap::aCancelExecute(TObject*) {
  // Setting the modal result closes the window that hosts the frame, if there is one.
  if (TCustomForm* form = TdmShared::GetParentForm(fraIglap)) form->SetModalResult(mrCancel);
}

void TdmIglap::aUgyintezoSearchExecute(TObject*) {
  if (!frmDolgozoKereses)
    throw QorExceptBaseArg(8, QOR_POS("TdmIglap::aUgyintezoSearchExecute"), StrVector("frmDolgozoKereses"));
  frmDolgozoKereses->Prepare(zovuzed::KEY_Dolgozo_DGT_TOR_NEV, tanbase::kClerkKind);
  // Leaving the search without OK keeps the clerk chosen before.
  if (frmDolgozoKereses->ShowModal() != mrOk) return;
  // MarkSheetSteps writes this clerk into the certificate of a spoiled sheet.
  CertBase->SetClerk(frmDolgozoKereses->GetSelectedId());
  if (fraIglap) fraIglap->ebUgyintezo->SetText(HostText(CertBase->Clerk.DOL_NEV));
}

// Finds the invoice that belongs to a certificate and tells whether it has to be cancelled. Gives
// 0 when the links were read, 10002 when the certificate or a linked invoice header is not found,
// a database status, or -1 for other exceptions; the last two have been shown in a box. When no
// linked invoice is in either state, invoiceId stays untouched and cancel is false.
int Szf_IdFromTan_Id(const std::string& tanId, std::string* invoiceId, bool* cancel) {
  const char* const kLookup = "Szf_IdFromTan_Id";
  *cancel = false;
  try {
    DbHandler& db = tanbase::SharedDb(kLookup);
    ecknaplo::Tanusitvany certificate{};
    SetHostText(certificate.TAN_ID, tanId);
    if (ThrowIfFailed(db.FindRec(kLogDb, certificate, ecknaplo::REC_Tanusitvany, ecknaplo::KEY_Tanusitvany_TAN_ID)) != 0)
      return 10002;
    ecknaplo::SZAMLAF_TAN key{};
    SetHostText(key.TAN_ID, tanId);
    std::vector<ecknaplo::SZAMLAF_TAN> links;
    const int listed = db.FindList(kLogDb, &key, links, ecknaplo::REC_SZAMLAF_TAN, ecknaplo::KEY_SZAMLAF_TAN_TAN_ID);
    ThrowIfFailed(listed);
    // An invoice already being cancelled outranks an issued one and ends the scan, so the caller
    // does not cancel again. Issued A then cancelling B gives B with cancel false; issued A then
    // issued B gives B with cancel true.
    for (const ecknaplo::SZAMLAF_TAN& link : links) {
      ecknaplo::SZAMLA_FEJ header{};
      std::memcpy(header.SZF_ID, link.SZF_ID, sizeof header.SZF_ID);
      if (ThrowIfFailed(db.FindRec(kLogDb, header, ecknaplo::REC_SZAMLA_FEJ, ecknaplo::KEY_SZAMLA_FEJ_SZF_ID)) != 0)
        return 10002;
      const std::string state = HostText(header.SZA_ID);
      if (state == bill::kIssued) {
        *invoiceId = HostText(header.SZF_ID);
        *cancel = true;
      } else if (state == bill::kCancelling) {
        *invoiceId = HostText(header.SZF_ID);
        *cancel = false;
        break;
      }
    }
    return 0;
  } catch (const DbStatusError& e) {
    tanbase::Shared(kLookup).MsgBox(kLookup, e.what(), MB_ICONERROR);
    return e.Status();
  } catch (const Exception& e) {
    tanbase::Shared(kLookup).MsgBox(kLookup, e.Message(), MB_ICONERROR);
    return -1;
  } catch (const QorExceptBase& e) {
    tanbase::Shared(kLookup).MsgBox(kLookup, e.what(), MB_ICONERROR);
    return -1;
  }
}
