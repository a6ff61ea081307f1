// Archiving a finished certificate: the map as a blob, its header row and the hand-over to
// the exchange, in one transaction level.
#include "base/MadeAtLoad.h"
#include "base/ThreadEnd.h"
#include "certstore/ArchivedHandOver.h"
#include "certstore/QorMuszMap.h"
#include "certstore/QorTanusBase.h"
#include "certstore/StoreLevel.h"
#include "dbclient/RdmDateTimeFld.h"
#include "foundation/QorExcept.h"
#include "certstore/StoreCodes.h"

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using storecodes::kNotFound;
constexpr int kUnknownError = 10044;
const char* const kResultValid = "00000000000000000000003";  // OSSZESEN_EREDMENY_ID "megfelelt"
const char* const kColumnN = "00000000000000000000003";      // measured values of measurement N
const char* const kColumnG = "00000000000000000000004";      // measured values of the gas measurement
const char* const kGroupEvidence = "00000000000000000000007";

QorTanusBase::ArchiveExchange archiveExchange;

// What the open transaction hands over after its commit: the XBH_IDs of its header rows;
// and why a certificate archived in it has no row to send.
struct PendingHandOver {
  std::vector<int32_t> headerIds;
  std::string unsentReason;
};
// Shared by all maps: certificates archived inside one caller's transaction add up here until
// HandOverArchived or DropArchived empties it.
PendingHandOver pending;

// A measurement id from the leading digits of a map text; 0 for none.
int32_t LeadingNumber(const std::string& text) {
  // "123/4" gives 123; "", "-5" and "x7" give 0. A number above INT32_MAX, such as 2147483648,
  // also gives 0 instead of being cut, and testing after each digit keeps the 64-bit sum from
  // overflowing.
  int64_t n = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    n = n * 10 + (c - '0');
    if (n > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(n);
}

std::string Param(const std::map<std::string, std::string>& params, const char* key) {
  auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

// The measurement-type group whose columns decide the ids N and G; empty for other kinds.
std::string GroupOfKind(const std::string& kind) {
  static const std::map<std::string, std::string> groups = {
      {"00000000000000000000006", "00000000000000000000005"}, {"00000000000000000000007", "00000000000000000000005"},
      {"00000000000000000000008", "00000000000000000000006"}, {"00000000000000000000009", "00000000000000000000006"},
      {"00000000000000000000010", "00000000000000000000007"}, {"00000000000000000000011", "00000000000000000000007"},
      {"00000000000000000000014", "00000000000000000000011"}, {"00000000000000000000015", "00000000000000000000011"},
      {"00000000000000000000016", "00000000000000000000011"}};
  auto it = groups.find(kind);
  // An unlisted kind gives an empty group, which matches none of the group tests in MoveToBlob and
  // WriteModeStock.
  return it == groups.end() ? std::string() : it->second;
}

// The two kinds that GroupOfKind puts in group 5: they take no journal number, skip
// FillCertificateParties and have no sticker colour issued in WriteModeStock.
bool IsSheetOnlyKind(const std::string& kind) {
  return kind == "00000000000000000000006" || kind == "00000000000000000000007";
}

// Made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool groupsMadeAtLoad = forkfresh::MadeAtLoad([] { GroupOfKind(std::string()); });

}  // namespace

void QorTanusBase::SetArchiveExchange(const ArchiveExchange& exchange) { archiveExchange = exchange; }

// For a transaction taken back: its header rows are gone, so their ids must not reach the
// exchange.
void QorTanusBase::DropArchived() { pending = PendingHandOver(); }

void QorTanusBase::HandOverArchived() {
  // Emptied before the callback runs, so a callback that throws or archives again cannot hand the
  // same ids over twice.
  const PendingHandOver handed = std::exchange(pending, PendingHandOver());
  if (archiveExchange.handOver != nullptr) archiveExchange.handOver(handed.headerIds, handed.unsentReason);
}

// Takes the next XBH_ID, copies plate and chassis from the owner row, appends the header and
// queues its id for sending. An empty tanId means a vehicle without a certificate. *headerId is
// written only once the row is appended.
int QorTanusBase::WriteXmlBlobHeader(int32_t blobAddr, int32_t blobSize, std::string tanId, std::string gjId,
                                     std::string sheetNumber, int32_t type, int32_t status, int32_t idN,
                                     int32_t idG, int32_t idS, int32_t* headerId, std::string* errText) {
  int32_t xbhId = 0;
  const int counter = GetNaploSysNextId("XML_BLOB_HEADER", &xbhId);
  if (counter != 0) return counter;
  int result = 0;
  try {
    RdmTable header(eckmuszer, "XML_BLOB_HEADER");
    // The plate and chassis number of the certificate, or of the vehicle without one.
    const bool vehicleCase = tanId.empty();
    struct Source {
      const char *table, *key, *plate, *chassis, *missing;
    };
    const Source source = vehicleCase ? Source{"GEPJARMU", "GJ_ID", "GJ_RENDSZAM", "GJ_ALVAZSZAM",
                                               "A keresett gépjármű nem található!"}
                                      : Source{"Tanusitvany", "TAN_ID", "TAN_RENDSZAM", "TAN_ALVAZSZAM",
                                               "A keresett tanúsítvány nem található!"};
    RdmTable owner(ecknaplo, source.table);
    owner[source.key] = vehicleCase ? gjId : tanId;
    if (!owner.Find(source.key)) {
      *errText = source.missing;
      return kNotFound;
    }
    const std::string plate = owner[source.plate];
    const std::string chassis = owner[source.chassis];
    if (vehicleCase) sheetNumber.clear();
    RdmDateTimeFld now;
    now.Now(&registry);
    header.ClearRecBuffer();
    header["XBH_ID"] = static_cast<long>(xbhId);
    header["XBH_BLOB_ADDR"] = static_cast<long>(blobAddr);
    header["XBH_BLOB_SIZE"] = static_cast<long>(blobSize);
    header["TAN_ID"] = tanId;
    header["TAN_RENDSZAM"] = plate;
    header["XBH_IGLAPSZAM"] = sheetNumber;
    header["GJ_ID"] = gjId;
    header["TAN_ALVAZSZAM"] = chassis;
    header["XBH_TYPE"] = static_cast<long>(type);
    header["XBH_STATUS"] = static_cast<long>(status);
    header["XBH_DATUM"] = now.ToDouble();
    header["XBH_MERES_AZONOSITO_N"] = static_cast<long>(idN);
    header["XBH_MERES_AZONOSITO_G"] = static_cast<long>(idG);
    header["XBH_MERES_AZONOSITO_S"] = static_cast<long>(idS);
    // A row with nothing to send, or archived while there is no exchange to send it to, is
    // done now: no later round walks it or sends the station's history.
    const bool withoutExchange = archiveExchange.withoutAddress && archiveExchange.withoutAddress();
    // Nothing to send is tested first, so ids 0, 0, 0 give kNothingToSend even without an
    // exchange. kDelivered is also the state of a row still waiting to be sent; the zero
    // XBH_SENT_DTM marks it as unsent.
    const SendState state = idN == 0 && idG == 0 && idS == 0 ? kNothingToSend
                            : withoutExchange                ? kWithoutExchange
                                                             : kDelivered;
    header["XBH_SENT_DTM"] = state == kDelivered ? 0.0 : now.ToDouble();
    header["XBH_SEND_STATE"] = static_cast<long>(state);
    header.Append();
    *headerId = xbhId;

    // Sent once the transaction has committed; the row stays "not sent" (XBH_SENT_DTM 0)
    // until the exchange took every id of it.
    if (state == kDelivered) pending.headerIds.push_back(xbhId);
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    result = e.GetCode();
  }
  return result;
}

// Fills measurement ids and the journal number into the tree first and stores the tree afterwards,
// so the blob holds them. The header row follows because it needs the blob's address and size.
// Every return ahead of Commit leaves the level uncommitted, which takes the written rows back.
int QorMuszMap::MoveToBlob(std::map<std::string, std::string>& params, int32_t* headerId, std::string* errText,
                           bool write) {
  // Without its own level (or the caller's) nothing could be taken back, so a refused
  // begin stops here.
  StoreLevel level(*this, "QorMuszMap::MoveToBlob");
  if (level.Status() != 0) {
    *errText = "Az archiválás tranzakciója nem indítható!";
    return level.Status();
  }
  // Archiving in a transaction of its own hands its certificate over after its own commit;
  // inside a caller's, the caller's save does so after the outermost commit.
  std::optional<ArchivedHandOver> handOver;
  if (EndsOnServer()) handOver.emplace();
  // The parameters as they came in: WriteModeCertificate reads from this copy while it may put a
  // new TAN_ID into params.
  const std::map<std::string, std::string> working = params;
  try {
    const std::string onlyMeasurement = Param(params, "CSAK_MERES");
    const std::string kind = GetCertificateKind();
    const std::string group = GroupOfKind(kind);
    std::string text;

    // Only modes 2 and 3 fill in missing measurement ids; the other modes archive what the tree
    // already holds.
    if (onlyMeasurement == "3" || onlyMeasurement == "2") {
      std::string n, g;
      GetDataByName("BELSO_MERESAZON", &n);
      GetDataByName("BELSO_MERESAZON_GAZOS", &g);
      // A column the tree cannot answer for counts as hidden and needs no id. For kGroupEvidence N
      // is taken every time, even over an existing number.
      const bool needN = (!IsColumnHidden(group, kColumnN) && n.empty()) || group == kGroupEvidence;
      const bool needG = !IsColumnHidden(group, kColumnG) && g.empty();
      // N goes first and so gets the subjective id if there is one: with "57" there and both
      // needed, TakeMeasurementId gives 57 to N and empties the field, and G has to draw from the
      // counter.
      for (auto [need, name] : {std::pair{needN, "BELSO_MERESAZON"}, std::pair{needG, "BELSO_MERESAZON_GAZOS"}}) {
        if (!need) continue;
        int32_t id = 0;
        if (!TakeMeasurementId(*this, &id, errText)) return kNotFound;
        std::string ignored;
        SetDataByName(name, std::to_string(id), &ignored);
      }
    }

    std::string overall;
    GetDataByName("OSSZESEN_EREDMENY_ID", &overall);
    GetDataByName("BELSO_MERESAZON", &text);
    // Read after the ids were filled in, so the header row gets the newly taken numbers.
    const int32_t idN = LeadingNumber(text);
    GetDataByName("BELSO_MERESAZON_GAZOS", &text);
    const int32_t idG = LeadingNumber(text);
    GetDataByName("BELSO_MERESAZON_SZUBJ", &text);
    const int32_t idS = LeadingNumber(text);

    // path1 is mode 3, or mode 0 with an overall result other than kResultValid; mode 0 with
    // kResultValid goes the other way, like modes 1 and 2.
    const bool path1 = onlyMeasurement == "3" || (onlyMeasurement == "0" && overall != kResultValid);
    // Any other mode text, an empty one included, is refused unless the overall result is
    // kResultValid.
    if (!path1 && onlyMeasurement != "1" && onlyMeasurement != "2" && overall != kResultValid) {
      *errText =
          "A műszeres tanúsítvány archiválása nem sikerült,\r\nmert a CSAK_MERES paraméter csak 1 és 0 értéket vehet "
          "fel!";
      return kNotFound;
    }

    std::string journalId;
    if (!path1 && !IsSheetOnlyKind(kind)) {
      std::map<std::string, TextMap> journal;
      const int status = AssignJournalNumber(kind, true, &journal, errText);
      if (status != 0 || journal.empty()) {
        *errText = "A pótlónapló egyedi azonosítójának elkérése sikertelen!";
        return kNotFound;
      }
      journalId = journal.begin()->second["NAP_ID"];
      // Put into the tree before SaveTreeBlob, so the archived certificate names its journal.
      if (!SetDataByName("VIZSGALATI_NAPLOSZAM", journal.begin()->second["NAPLOSZAM"], errText)) return kNotFound;
    }

    if (write) {
      // Must run before the header row: for kinds other than the sheet-only ones it sets
      // params["TAN_ID"], which WriteXmlBlobHeader and WriteModeStock are given. Were it still
      // empty, the header would describe the vehicle instead.
      const int status = WriteModeCertificate(params, working, path1, journalId, errText);
      if (status != 0) return status;
    }

    int32_t blobAddr = 0, blobSize = 0;
    const int stored = SaveTreeBlob(*this, &blobAddr, &blobSize, errText);
    if (stored != 0) return stored;

    // Mode 3 is always path1 and mode 2 never is, so this comes down to: modes 2 and 3 may lack an
    // overall result, the others may not.
    const bool checkOverall = !(path1 && onlyMeasurement == "3") && !(!path1 && onlyMeasurement == "2");
    std::string checked;
    if (checkOverall && !GetDataByName("OSSZESEN_EREDMENY_ID", &checked)) {
      *errText = "Nem található összeredmény!";
      return kNotFound;
    }
    // Mode 3 gets 0. Otherwise kResultValid gives 1 and anything else 2; mode 2 lands on 2 as
    // well, since checked was not read and is empty.
    const int32_t headerStatus = (path1 && onlyMeasurement == "3") ? 0 : (checked == kResultValid ? 1 : 2);

    // A failed header row keeps the certificate: it cannot be sent, which the user is told
    // once after the commit; the message goes back with status 0.
    const int header = WriteXmlBlobHeader(blobAddr, blobSize, Param(params, "TAN_ID"), Param(params, "GJ_ID"),
                                          Param(params, "IGAZOLOLAPSZAM"), 0, headerStatus, idN, idG, idS, headerId,
                                          errText);
    // The first reason is kept when several certificates fail within one transaction.
    if (header != 0 && pending.unsentReason.empty()) pending.unsentReason = *errText;

    if (write) {
      const int status = WriteModeStock(params, group, path1, errText);
      if (status != 0) return status;
    }
  } catch (const QorExceptBase& e) {
    *errText = e.what();
    return e.GetCode();
  } catch (...) {
    ec::PassThreadEnd();
    *errText = "Ismeretlen hibakód!";
    return kUnknownError;
  }
  const int committed = level.Commit();
  // Told only after a commit that succeeded: after a failed one there are no rows to send.
  if (committed == 0 && handOver) handOver->Committed();
  return committed;
}

int QorMuszMap::WriteModeCertificate(std::map<std::string, std::string>& params,
                                     const std::map<std::string, std::string>& working, bool path1,
                                     const std::string& journalId, std::string* errText) {
  // path1 needs none of the values gathered below: it writes under the TAN_ID and PLAKETT_SZIN_ID
  // the caller gave, with 0 where the other way passes 1.
  if (path1) return WriteCertificate(*this, Param(params, "TAN_ID"), Param(params, "PLAKETT_SZIN_ID"), 0, errText);

  const std::string kind = GetCertificateKind();
  std::map<std::string, std::string> copy = working;
  std::string value;
  // The map's values of the certificate row, each only when the map holds it.
  if (GetDataByName("PLAKETT_SZIN_ID", &value)) copy["PLASZ_ID"] = value;
  // journalId is empty for sheet-only kinds, since MoveToBlob takes no number for them; their
  // NAP_ID comes from the caller.
  copy["NAP_ID"] = IsSheetOnlyKind(kind) ? Param(working, "NAP_ID") : journalId;
  std::string result;
  const bool hasOverall = GetDataByName("OSSZESEN_EREDMENY_ID", &result);
  // Mode 2, or a tree without an overall result, keeps the caller's MIN_ID. Results 1 and 3 are
  // stored as they are; any other, an empty one too, becomes 2.
  if (Param(working, "CSAK_MERES") == "2" || !hasOverall) {
    copy["MIN_ID"] = Param(working, "MIN_ID");
  } else if (result == "00000000000000000000001" || result == kResultValid) {
    copy["MIN_ID"] = result;
  } else {
    copy["MIN_ID"] = "00000000000000000000002";
  }
  if (GetDataByName("KM_ALLAS", &value)) copy["KM_ORA_ALLAS"] = value;
  if (GetDataByName("MUNKALAP_SZAM", &value)) copy["MUNKALAPSZAM"] = value;
  if (GetDataByName("ERVENYESSEG_IDO", &value)) {
    std::map<std::string, std::string> parts;
    SplitDateTime(value, &parts, true);
    copy["ERVENYESSEG"] = parts["YEAR"] + parts["MONTH"] + parts["DAY"];
  }
  if (GetDataByName("DATUM", &value)) copy["KIALLITAS"] = value;
  copy["UGYI_DOL_ID"] = Param(working, "UGYINTEZO_ID");
  copy["TANA_DOL_ID"] = "";
  copy["GJ_ID"] = Param(working, "GJ_ID");

  if (!IsSheetOnlyKind(kind)) {
    const int status = FillCertificateParties(&copy);
    // From here on params names the certificate just filled in; MoveToBlob's header row and stock
    // issue depend on it.
    if (status == 0) params["TAN_ID"] = copy["TAN_ID"];
    if (status != 0) {
      *errText = "Sikertelen tanúsítvány létrehozás!";
      return status;
    }
  }
  // Sheet-only kinds skipped the block above, so their TAN_ID here is the one the caller passed.
  const int status = WriteCertificate(*this, copy["TAN_ID"], Param(working, "PLASZ_ID"), 1, errText);
  if (status != 0) {
    *errText = "A tanúsítványhoz kapcsolódó adatok mentése sikertelen!";
    return status;
  }
  return 0;
}

int QorMuszMap::WriteModeStock(const std::map<std::string, std::string>& params, const std::string& group, bool path1,
                               std::string* errText) {
  const std::string colour = Param(params, "PLAKETT_SZIN_ID");
  const std::string sheet = Param(params, "IGAZOLOLAPSZAM");
  const std::string tanId = Param(params, "TAN_ID");
  const char* const store = "00000000000000000000005";
  // The group tests come before the mode test, so mode 1 still issues for these two groups: a
  // sticker colour without a sheet for group 6, a sheet without a colour for group 5.
  if (group == "00000000000000000000006") return IssueSheetAndSticker(store, colour, tanId, "", errText);
  if (group == "00000000000000000000005") return IssueSheetAndSticker(store, "", tanId, sheet, errText);
  // In the remaining groups mode 1 issues nothing, and that counts as success.
  if (!path1 && Param(params, "CSAK_MERES") == "1") return 0;
  return IssueSheetAndSticker(store, colour, tanId, sheet, errText);
}
