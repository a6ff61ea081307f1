/*
 * Finds an invoice and shows its receipt in a print preview. The three public prints locate the
 * header by number, certificate or id and pass it to PrintReceipt, which fills PrintData and
 * ModuleData and hands them to the report view. They run inside Guarded, which turns a foundation
 * exception into a text and a code. Open must have set the database descriptions beforehand:
 * PrintByNumber calls it itself, the other two rely on their caller.
 */
#include "invoices/dm_EcBizPrint.h"

#include "core/SharedDataModule.h"
#include "core/frm_QorPreview.h"
#include "dbclient/RdmDateTimeFld.h"
#include "foundation/NumAsText.h"
#include "foundation/QoString.h"
#include "foundation/QorExcept.h"
#include "schema/RaktarCodes.h"

TdmEcBizPrint* dmEcBizPrint = nullptr;

namespace {

constexpr const char* kMissingInvoice = "Sérült az adatbázis! A hivatkozott számla nem található!";

std::string Text(RdmTable& table, const char* field) { return static_cast<std::string>(table[field]); }

// "%s. %s, %s": post code, town, street and number.
std::string Address(const std::string& postCode, const std::string& town, const std::string& street) {
  return qoString().Format("%s. %s, %s", postCode.c_str(), town.c_str(), street.c_str());
}

// Runs a print; a failure of the foundation family gives its text and code.
template <class F>
int Guarded(std::string* error, F&& print) {
  // Exceptions outside the QorExceptBase family are not caught here. error may be null, in which
  // case just the code is returned.
  try {
    return print();
  } catch (const QorExceptBase& e) {
    if (error) *error = e.what();
    return e.GetCode();
  }
}

}  // namespace

TdmEcBizPrint::TdmEcBizPrint(TComponent* AOwner) : TDataModule(AOwner) { SetName("dmEcBizPrint"); }

TdmEcBizPrint::~TdmEcBizPrint() {
  // Clears the global pointer only when it names this object, so destroying a second module leaves
  // the registered one in place.
  if (dmEcBizPrint == this) dmEcBizPrint = nullptr;
}

void TdmEcBizPrint::Open(DbDescMap* map) {
  DbDescMap& m = *map;
  baseDb = m["ZovUzed"];
  logDb = m["EckNaplo"];
  stockDb = m["EckRakt"];
  // Built after logDb is assigned, because the cursor works on that description. PrintReceipt
  // looks up sticker colours in it.
  colours = std::make_unique<RdmTable>(logDb, "Plakett_Szin");
  colours->Select("", rdmFirst);
}

int TdmEcBizPrint::PrintByNumber(const std::string& number, std::string* error, bool primary) {
  return Guarded(error, [&] {
    Open(dmShared->GetDbDescMap());
    RdmTable header(logDb, "SZAMLA_FEJ");
    header.SetIndex("SZF_SZAMLASZAM");
    header["SZF_SZAMLASZAM"] = number;
    if (!header.Select("SZF_SZAMLASZAM", rdmFirst))
      throw QorExceptBase(qoString().Format("A %s azonosítójú számla nem található!", number.c_str()).c_str());
    // A number is expected to name one invoice; with several, printing is refused rather than
    // picking one.
    if (const int count = header.Size(); count > 1)
      throw QorExceptBase(
          qoString().Format("A %s azonosítójú számla %d példányban van az adatbázisban!", number.c_str(), count).c_str());
    PrintReceipt(header, primary, !Text(header, "SZF_ID_STORIG").empty());
    return 0;
  });
}

// The certificate's links decide: none gives 0 with nothing printed, one is the plain invoice, and
// several include cancellations to choose from.
int TdmEcBizPrint::PrintForCert(const std::string& tanId, std::string* error, bool storno, bool primary) {
  return Guarded(error, [&] {
    RdmTable links(logDb, "Szamlaf_Tan");
    RdmTable header(logDb, "Szamla_Fej");
    links.SetIndex("TAN_ID");
    links["TAN_ID"] = tanId;
    if (!links.Select("TAN_ID", rdmBeforeFirst)) return 0;
    header.SetIndex("SZF_ID");
    if (links.Size() == 1) {
      // A single link means that no cancelling invoice was written for the certificate, so there
      // is none to print.
      if (storno) return 10002;
      links.Fetch();
      header["SZF_ID"] = Text(links, "SZF_ID");
      if (!header.Find("SZF_ID")) throw QorExceptBase(kMissingInvoice);
    } else {
      // The first header that cancels (storno) or cancels nothing; else the last one read.
      while (links.Fetch()) {
        header["SZF_ID"] = Text(links, "SZF_ID");
        if (!header.Find("SZF_ID")) throw QorExceptBase("A hivatkozott számla nem található!");
        // With storno false, an empty SZF_ID_STORIG gives true != false and stops; with storno
        // true, a filled one gives false != true and stops.
        if (Text(header, "SZF_ID_STORIG").empty() != storno) break;
      }
    }
    PrintReceipt(header, primary, storno);
    return 0;
  });
}

int TdmEcBizPrint::PrintById(const std::string& szfId, std::string* error, bool primary) {
  return Guarded(error, [&] {
    RdmTable header(logDb, "Szamla_fej");
    header.SetIndex("SZF_ID");
    header["SZF_ID"] = szfId;
    // An empty id is refused before the search and reported like a missing invoice.
    if (szfId.empty() || !header.Find("SZF_ID")) throw QorExceptBase(kMissingInvoice);
    PrintReceipt(header, primary, !Text(header, "SZF_ID_STORIG").empty());
    return 0;
  });
}

void TdmEcBizPrint::PrintReceipt(RdmTable& header, bool primary, bool storno) {
  // Both are members that outlive a print. Without the reset, a RefNumber from an earlier
  // cancellation would appear on the next ordinary receipt, since it is set only when there is an
  // original.
  PrintData = CertifData();
  ModuleData = EcBizData();
  RdmTable items(logDb, "Szamla_Tetel");
  RdmTable stockLinks(logDb, "Keszlei_Szamlatet");
  RdmTable descriptors(stockDb, "Keszlet_Leiro");
  RdmTable info(baseDb, "PrintInfo");

  info["PRI_ID"] = "00000000000000000000001";
  if (info.Find("PRI_ID")) {
    PrintData.Copies = static_cast<int32_t>(static_cast<long>(info["PRI_COUNT"]));
    PrintData.NewPagePerCopy = static_cast<char>(info["PRI_DIFF_PAGE"]) == 1;
  } else {
    // Used when the settings row is missing, so printing does not depend on it: three copies
    // without a page break for each.
    PrintData.Copies = 3;
    PrintData.NewPagePerCopy = false;
  }
  PrintData.Primary = primary;
  PrintData.Storno = storno;

  PrintData.CertifCompany.Name = Text(header, "SZF_NEV");
  PrintData.CertifCompany.TaxNumber = Text(header, "SZF_ADOSZAM");
  PrintData.CertifCompany.Address =
      Address(Text(header, "SZF_IRSZ"), Text(header, "SZF_TELEPUL"), Text(header, "SZF_KOZTERHSZ"));
  PrintData.CertifClient.Name = Text(header, "SZF_UF_NEV");
  PrintData.CertifClient.Address =
      Address(Text(header, "SZF_UF_IRSZ"), Text(header, "SZF_UF_TELEPUL"), Text(header, "SZF_UF_KOZTERHSZ"));

  const std::string number = Text(header, "SZF_SZAMLASZAM");
  PrintData.CertifHead.Number = number;
  if (const std::string original = Text(header, "SZF_ID_STORIG"); !original.empty()) {
    // A cursor over a copy of the description, so the header being printed stays.
    DbDescription copy = logDb;
    RdmTable cancelled(copy, "Szamla_Fej");
    cancelled.SetIndex("SZF_ID");
    cancelled["SZF_ID"] = original;
    if (!cancelled.Find("SZF_ID")) throw QorExceptBase("Az eredeti számla nem található!");
    PrintData.CertifHead.RefNumber = Text(cancelled, "SZF_SZAMLASZAM");
  }
  PrintData.CertifHead.ClerkName = Text(header, "SZF_UGYINT_NEV");
  PrintData.CertifHead.ClerkCode = Text(header, "SZF_UGYINT_KOD");
  PrintData.CertifHead.Date = RdmDateTimeFld(header, "SZF_KELT", 1);
  ModuleData.RegNumber = Text(header, "SZF_RENDSZAM");

  items.SetIndex("SZF_ID");
  items["SZF_ID"] = Text(header, "SZF_ID");
  if (!items.Select("SZF_ID", rdmBeforeFirst))
    throw QorExceptBase(qoString().Format("A %s számlán nincs tétel!", number.c_str()).c_str());
  // Declared outside the loops because the sheet and the sticker may come from different stock
  // rows; the receipt's name needs both.
  std::string sheet, colour;
  auto missing = [](const char* table, const std::string& id) {
    return QorExceptBase(qoString().Format("A hivatkozott tétel nem található! (%s: %s)", table, id.c_str()).c_str());
  };
  while (items.Fetch()) {
    PrintData.CertifItem.Gross = Text(items, "SZE_BRUTTO");
    PrintData.CertifItem.GrossInWords = qorutils::NumAsText().ToText(PrintData.CertifItem.Gross, true);
    ModuleData.UnitPrice = Text(items, "SZE_EGYSEGAR");
    ModuleData.Quantity = Text(items, "SZE_DARAB");
    const std::string szeId = Text(items, "SZE_ID");
    stockLinks.SetIndex("SZE_ID");
    stockLinks["SZE_ID"] = szeId;
    // An item without stock rows stops the print, since the sheet number and colour could not be
    // determined.
    if (!stockLinks.Select("SZE_ID", rdmBeforeFirst)) throw missing("KESZLEI_SZAMLATET", szeId);
    while (stockLinks.Fetch()) {
      const std::string kelId = Text(stockLinks, "KEL_ID");
      descriptors["KEL_ID"] = kelId;
      if (!descriptors.Find("KEL_ID")) throw missing("KESZLET_LEIRO", kelId);
      const std::string article = Text(descriptors, "CIK_ID");
      // The article decides what a stock row adds: a sheet gives its serial, a sticker the name of
      // its colour.
      if (raktar::IsSheetArticle(article)) {
        sheet = Text(descriptors, "KEL_EGYAZON");
      } else if (raktar::IsStickerArticle(article)) {
        // A colour no row carries prints empty.
        colour = colours && colours->Locate("CIKK_ID", article, 0) ? Text(*colours, "PLASZ_NEV") : std::string();
      }
    }
  }
  // Sheet and colour together name both, a sheet alone names the sheet, and the remaining cases,
  // including neither found, name the sticker.
  PrintData.CertifItem.Name = std::string("Környezetvédelmi ") +
                              (!sheet.empty() && !colour.empty() ? "igazolólap és plakett"
                               : !sheet.empty()                  ? "igazolólap"
                                                                 : "plakett");
  ModuleData.SheetNumber = sheet;
  ModuleData.StickerColour = colour;

  // The preview shows a report that belongs to this view, so the view must outlive it; being
  // declared first, it is destroyed last. Both data sets go in before FillReport builds the report
  // from them.
  auto view = std::make_unique<TfrmEcBizPrintView>(nullptr);
  view->SetCertifData(PrintData);
  view->SetBizData(ModuleData);
  view->FillReport();
  TfrmQorPreview preview(nullptr);
  preview.Preview(view->qrSzamBizPrint);
}
