/*
 * Builds, numbers and stores invoices for issued certificates, and cancels them. Both writers
 * assemble an stSzamla in memory from database reads and pass it to WriteInvoice, which InLevel
 * runs in a transaction level, so the site's counter and the new rows stand or fall together.
 * CreateBill does its reading before that level; StornoBill checks the invoice before it and reads
 * it again inside. A nonzero status stops the work and goes up to the caller, except in PayerType,
 * which falls back to a default. The arithmetic and text rules in namespace bill need no database.
 */
#include "invoices/Dm_bill.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

#include "core/HostRecords.h"
#include "core/SharedDataModule.h"
#include "dbclient/DbTransLevel.h"
#include "dbclient/dbHandler.h"
#include "foundation/QorDateTime.h"
#include "foundation/QorExcept.h"
#include "platform/win/WinTime.h"
#include "process/ProcessShared.h"
#include "schema/ECKRAKT.h"
#include "schema/zovuzed.h"

namespace {

using ec::HostText;
using ec::SetHostText;

// The database number and the record type travel as separate arguments of each DbHandler call, so
// they must be kept paired by hand: zovuzed records with kBase, ecknaplo records with kLog,
// ECKRAKT records with kStock.
constexpr int kBase = zovuzed::kDbNumber;
constexpr int kLog = ecknaplo::kDbNumber;
constexpr int kStock = ECKRAKT::kDbNumber;
// The same text as kSitePartner, but an id of another kind: this one fills SZF_KOD1_ID and
// SZF_KOD2_ID, while the partner ids are searched in PAT_ID. Changing one must not change the
// other.
constexpr const char* kCode1 = "00000000000000000000001";
constexpr const char* kSitePartner = "00000000000000000000001";
constexpr const char* kStationPartner = "00000000000000000000002";

// Both arrays must have the same length N, so copying between id fields of different sizes does
// not compile. The whole array is copied, terminator included.
template <size_t N>
void CopyId(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
}

// What every invoice takes of its issuer: the company, its address and contacts, the
// station and its site with the site's county.
struct Issuer {
  zovuzed::CEGADAT company{};
  zovuzed::Cimek address{};
  zovuzed::Partner station{};
  zovuzed::Partner site{};
  ecknaplo::Megyekod county{};
  // May be empty; FillIssuer then leaves the contact fields blank.
  std::vector<zovuzed::Elerhetoseg> contacts;
};

// Searches by the partner's kind (PAT_ID), not by its own id. The record is cleared first, so
// nothing but the key is set when the search starts.
int FindPartner(DbHandler& db, const char* kind, zovuzed::Partner& out) {
  out = zovuzed::Partner{};
  SetHostText(out.PAT_ID, kind);
  return db.FindRec(kBase, out, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID);
}

int FindAddress(DbHandler& db, const char (&cimId)[24], zovuzed::Cimek& out) {
  out = zovuzed::Cimek{};
  CopyId(out.CIM_ID, cimId);
  return db.FindRec(kBase, out, zovuzed::REC_Cimek, zovuzed::KEY_Cimek_CIM_ID);
}

// A stock descriptor by its id.
int FindDescriptor(DbHandler& db, const char (&kelId)[24], ECKRAKT::KESZLET_LEIRO& out) {
  out = ECKRAKT::KESZLET_LEIRO{};
  CopyId(out.KEL_ID, kelId);
  return db.FindRec(kStock, out, ECKRAKT::REC_KESZLET_LEIRO, ECKRAKT::KEY_KESZLET_LEIRO_KEL_ID);
}

// Follows the keys from record to record, so the order matters: the company gives the address id
// and the site gives the county id. The first missing record ends the reading with its status.
int ReadIssuer(DbHandler& db, Issuer& is) {
  using namespace zovuzed;
  if (const int st = db.FirstRec(kBase, is.company, REC_CEGADAT, KEY_CEGADAT_CEG_ID)) return st;
  if (const int st = FindAddress(db, is.company.CIM_ID, is.address)) return st;
  if (const int st = FindPartner(db, kStationPartner, is.station)) return st;
  if (const int st = FindPartner(db, kSitePartner, is.site)) return st;
  CopyId(is.county.MEK_ID, is.site.MEK_ID);
  if (const int st = db.FindRec(kLog, is.county, ecknaplo::REC_Megyekod, ecknaplo::KEY_Megyekod_MEK_ID)) return st;
  // A company without contacts is invoiced all the same.
  Cegad_Eler key{};
  CopyId(key.CEG_ID, is.company.CEG_ID);
  std::vector<Cegad_Eler> links;
  int st = db.FindList(kBase, &key, links, REC_Cegad_Eler, KEY_Cegad_Eler_CEG_ID);
  // 10002 is taken here as an empty list and the reading goes on; another nonzero status is a
  // failure.
  if (st != 0 && st != 10002) return st;
  for (const Cegad_Eler& link : links) {
    Elerhetoseg contact{};
    CopyId(contact.ele_id, link.ele_id);
    // Having no links is accepted, but a link whose contact record cannot be read fails the whole
    // call.
    if ((st = db.FindRec(kBase, contact, REC_Elerhetoseg, KEY_Elerhetoseg_ele_id)) != 0) return st;
    is.contacts.push_back(contact);
  }
  return 0;
}

// The issuer's part of a header, the dates and the site that numbers it; street: the issuer's
// street line.
void FillIssuer(SzamlaFej& h, const Issuer& is, double now, const std::string& street) {
  // WriteInvoice finds the counter to use through this PAR_ID, so the header must pass through
  // here before it is written.
  CopyId(h.PAR_ID, is.site.PAR_ID);
  h.SZF_KELT = h.SZF_DATUM2 = h.SZF_DATUM3 = now;
  h.SZF_JELZO = 0;
  // The first issuer text is the tax number, stored under the schema's name SZF_ADOSZAM.
  SetHostText(h.SZF_ADOSZAM, HostText(is.company.CEG_ADAT1));
  SetHostText(h.SZF_CEGADAT2, HostText(is.company.CEG_ADAT2));
  SetHostText(h.SZF_CEGADAT3, HostText(is.company.CEG_ADAT3));
  struct Kind {
    const char* id;
    char (SzamlaFej::*field)[31];
  };
  // Maps a contact's type id to its header field. A contact of a type not listed, such as ...2, is
  // left out. The member pointer type requires the four fields to be 31 characters long.
  static constexpr Kind kKinds[] = {{"00000000000000000000001", &SzamlaFej::SZF_ELER1},
                                    {"00000000000000000000003", &SzamlaFej::SZF_ELER3},
                                    {"00000000000000000000004", &SzamlaFej::SZF_ELER4},
                                    {"00000000000000000000005", &SzamlaFej::SZF_ELER5}};
  // Emptied first because StornoBill passes a copy of the old invoice, whose contacts would
  // otherwise remain where the issuer has none today. With two contacts of one type, the later in
  // the list wins.
  for (const Kind& k : kKinds) SetHostText(h.*k.field, "");
  for (const zovuzed::Elerhetoseg& c : is.contacts)
    for (const Kind& k : kKinds)
      if (HostText(c.ELT_ID) == k.id) SetHostText(h.*k.field, HostText(c.ELE_ADAT));
  SetHostText(h.SZF_NEV, HostText(is.company.CEG_NEV));
  SetHostText(h.SZF_IRSZ, HostText(is.address.CIM_IRSZAM));
  SetHostText(h.SZF_TELEPUL, HostText(is.address.CIM_TELEPULES));
  SetHostText(h.SZF_KOZTERHSZ, street);
  SetHostText(h.SZF_JEL, "TN");
}

// Both parts named PAR_AZONOSITO come from partner records; the station's goes before the site's,
// with no space between them.
std::string Prefix(const Issuer& is) {
  return bill::NumberPrefix(HostText(is.county.MEK_RKOD), HostText(is.station.PAR_AZONOSITO),
                            HostText(is.site.PAR_AZONOSITO));
}

// Numbers the invoice from the site's counter and writes its rows: header, certificate
// links, items with their stock links.
int WriteInvoice(DbHandler& db, stSzamla& inv, const std::string& prefix, int yy) {
  using namespace ecknaplo;
  // The counter is read here, inside the level, and not taken from the Issuer read earlier, so the
  // number follows from the value stored at this moment.
  zovuzed::Partner site{};
  CopyId(site.PAR_ID, inv.rec.PAR_ID);
  if (const int st = db.FindRec(kBase, site, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID)) return st;
  const bill::NextNumber next = bill::TakeNumber(site.PAR_SZAMLASZAM, yy);
  SetHostText(inv.rec.SZF_SZAMLASZAM, bill::ComposeNumber(prefix, next.counterPart));
  site.PAR_SZAMLASZAM = next.stored;
  // The advanced counter is saved before the invoice rows. If a later row fails, the rollback of
  // the level takes this step back too, and the number is not used up.
  if (const int st = db.ModRec(kBase, &site, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID)) return st;
  if (const int st = db.NewRec(kLog, &inv.rec, REC_SZAMLA_FEJ)) return st;
  for (const std::string& tanId : inv.certificates) {
    SZAMLAF_TAN link{};
    CopyId(link.SZF_ID, inv.rec.SZF_ID);
    SetHostText(link.TAN_ID, tanId);
    if (const int st = db.NewRec(kLog, &link, REC_SZAMLAF_TAN)) return st;
  }
  // The caller must have set SZE_ID and SZF_ID in each item; here they are written as they stand.
  for (stSzamlaTetel& item : inv.items) {
    if (const int st = db.NewRec(kLog, &item.rec, REC_SZAMLA_TETEL)) return st;
    for (size_t i = 0; i < item.kelIds.size(); ++i) {
      KESZLEI_SZAMLATET row{};
      SetHostText(row.KEL_ID, item.kelIds[i]);
      CopyId(row.SZE_ID, item.rec.SZE_ID);
      // kelIds and prices run in parallel by index; a stock item without a price of its own is
      // stored with 0.
      row.KLST_ERTEK = i < item.prices.size() ? item.prices[i] : 0;
      if (const int st = db.NewRec(kLog, &row, REC_KESZLEI_SZAMLATET)) return st;
    }
  }
  return 0;
}

// Runs writes in a transaction level of its own. A nonzero status, or a database error that
// the client raises, ends the level with rollback and gives a nonzero status.
int InLevel(DbHandler& db, const char* name, const std::function<int()>& writes) {
  try {
    DbTransLevel level(db, name);
    // When the level could not be started, the writes are not run and its status is returned.
    int st = level.Status();
    if (st == 0) st = writes();
    // The commit is reached only with status 0, and its own status becomes the result, so a failed
    // commit is reported as a failure.
    if (st == 0) st = level.End(true);
    return st;
  } catch (const QorExceptBase& e) {
    // An exception that carries code 0 would read as success, so it becomes -1. Exceptions outside
    // the QorExceptBase family pass through to the caller.
    return e.GetCode() != 0 ? e.GetCode() : -1;
  }
}

// The server's clock as UTC calendar fields.
qorDate::QorDateTime ServerTime(DbHandler& db) {
  time_t t = 0;
  db.GetServerTime(&t);
  qorDate::QorDateTime now;
  now.SetUnixTime(t);
  return now;
}

// *id is assigned only on success; on failure it keeps its earlier value.
int NewId(const char* counter, std::string* id) {
  AnsiString value;
  const int st = tanbase::Shared("Dm_bill::NewId").TryGetNextId(kLog, counter, &value);
  if (st == 0) *id = value;
  return st;
}

// The local calendar date (yyyymmdd) of a Unix time.
int LocalDate(int32_t unixTime) {
  SYSTEMTIME lt{};
  WinUnixToLocalTime(unixTime, &lt);
  // 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 = 20240305, so a plain integer comparison puts
  // dates in order.
  return lt.wYear * 10000 + lt.wMonth * 100 + lt.wDay;
}

// The payer type of the customer who owned the vehicle on the issue date; ...1 when none is
// found.
std::string PayerType(DbHandler& db, const ecknaplo::Tanusitvany& cert) {
  using namespace ecknaplo;
  Gepjarmu vehicleKey{};
  SetHostText(vehicleKey.GJ_RENDSZAM, HostText(cert.TAN_RENDSZAM));
  std::vector<Gepjarmu> vehicles;
  if (db.FindList(kLog, &vehicleKey, vehicles, REC_Gepjarmu, KEY_Gepjarmu_GJ_RENDSZAM) != 0) return bill::kPayerDefault;
  const Gepjarmu* vehicle = nullptr;
  // One plate may bring several vehicles; TAN_ALVAZSZAM picks among them. There is no break, so
  // the last match counts.
  for (const Gepjarmu& v : vehicles)
    if (HostText(v.GJ_ALVAZSZAM) == HostText(cert.TAN_ALVAZSZAM)) vehicle = &v;
  if (!vehicle) return bill::kPayerDefault;
  Gepj_ugyfel linkKey{};
  CopyId(linkKey.GJ_ID, vehicle->GJ_ID);
  linkKey.GJUF_VEGE = 0;
  std::vector<Gepj_ugyfel> links;
  if (db.FindList(kLog, &linkKey, links, REC_Gepj_ugyfel, KEY_Gepj_ugyfel_GJ_AKTIV) != 0) return bill::kPayerDefault;
  const Gepj_ugyfel* owner = nullptr;
  for (const Gepj_ugyfel& l : links) {
    const int end = l.GJUF_VEGE == 0 ? 0 : LocalDate(l.GJUF_VEGE);
    // Both ends of the ownership are included, and an end of 0 means it is still open. A link from
    // 20240305 to 20240610 covers a certificate issued on either of those days. When several links
    // cover the day, the last one counts.
    if (LocalDate(l.GJUF_KEZDET) <= cert.TAN_KIALLITAS && (end == 0 || end >= cert.TAN_KIALLITAS)) owner = &l;
  }
  if (!owner) return bill::kPayerDefault;
  Ugyfel customer{};
  CopyId(customer.UF_ID, owner->UF_ID);
  if (db.FindRec(kLog, customer, REC_Ugyfel, KEY_Ugyfel_UF_ID) != 0) return bill::kPayerDefault;
  const std::string payer = HostText(customer.UBFT_ID);
  return payer.empty() ? bill::kPayerDefault : payer;
}

}  // namespace

namespace bill {

// 2.5 becomes 3.0 and gives 3; -2.5 becomes -2.0 and gives -2; -2.7 becomes -2.2 and also gives
// -2, because the cut is toward zero.
double Round(double x) {
  const long double v = static_cast<long double>(x) + 0.5L;
  // The limits come before the cast, since casting a value outside the 32-bit range is undefined.
  // The negated comparison also catches NaN, which gives the upper limit.
  if (!(v < 2147483648.0L)) return 2147483647.0;
  // The bound is one below the smallest integer because the fraction is cut off: -2147483648.5
  // still becomes -2147483648.
  if (!(v > -2147483649.0L)) return -2147483648.0;
  return static_cast<double>(static_cast<int32_t>(v));
}

// The net is rounded first and the later amounts start from the rounded value. Price 333.5,
// quantity 3, percentage 10 and VAT 27: net 1000.5 gives 1001, net with percentage 1101.1 gives
// 1101, VAT 270.27 gives 270. The gross is 1001 + 270 = 1271, built on the net without the
// percentage.
void ComputeAmounts(SzamlaTetel& item) {
  const long double p = item.SZE_EGYSEGAR, q = item.SZE_DARAB, s = item.SZE_SZAZALEK, r = item.SZE_AFAKULCS;
  constexpr long double kHundredth = 0.01L;
  item.SZE_NETTO = Round(static_cast<double>(p * q));
  const long double n = item.SZE_NETTO;
  item.SZE_EGYSEGAR2 = Round(static_cast<double>(p + kHundredth * s * p));
  item.SZE_NETTO2 = Round(static_cast<double>(n + kHundredth * s * n));
  item.SZE_AFA = Round(static_cast<double>(kHundredth * r * n));
  item.SZE_BRUTTO = Round(static_cast<double>(n + item.SZE_AFA));
}

// The stored value is the number to hand out next, not the last one used. Counter 1724 in year 24
// gives "00017/24" and stores 1824; counter 1723 in year 24 starts again at 124, gives "00001/24"
// and stores 224.
NextNumber TakeNumber(int counter, int yy) {
  int v = counter;
  // The test for 0 matters when yy is 0: the remainder would match, and the year would start at
  // sequence 0 instead of 1.
  if (v == 0 || v % 100 != yy) v = yy + 100;
  char text[32];
  std::snprintf(text, sizeof text, "%05i/%02i", v / 100, v % 100);
  return {text, v + 100};
}

std::string NumberPrefix(const std::string& county, const std::string& station, const std::string& site) {
  return county + " " + station + site;
}

// The counter part is what tells invoices apart, so the prefix loses characters from its end and
// the counter part stays whole.
std::string ComposeNumber(const std::string& prefix, const std::string& counterPart) {
  constexpr size_t kWidth = sizeof(SzamlaFej::SZF_SZAMLASZAM) - 1;
  // Handled apart because the subtraction below is unsigned and would wrap around for a counter
  // part longer than the field.
  if (counterPart.size() >= kWidth) return counterPart.substr(0, kWidth);
  return prefix.substr(0, kWidth - counterPart.size()) + counterPart;
}

std::string StreetLine(const std::string& street, const std::string& house) {
  constexpr size_t kWidth = sizeof(SzamlaFej::SZF_KOZTERHSZ) - 1;
  // 60 + 1 + 20 makes 81 characters, one more than the field holds, so the last cut is needed even
  // after the two parts are shortened.
  return (street.substr(0, 60) + " " + house.substr(0, 20)).substr(0, kWidth);
}

// A 70-character street with a 5-character house number makes 76 and is kept whole, where
// StreetLine would cut the street to 60.
std::string WholeStreetLine(const std::string& street, const std::string& house) {
  constexpr size_t kWidth = sizeof(SzamlaFej::SZF_KOZTERHSZ) - 1;
  const std::string whole = street + " " + house;
  return whole.size() <= kWidth ? whole : StreetLine(street, house);
}

}  // namespace bill

// Reads and builds the whole invoice first, then opens the level just for numbering and writing,
// so a missing record ends the call before an invoice row or the counter is touched.
int CreateBill(const std::string& certificateId, bool siteInvoice, std::string* invoiceId) {
  using namespace ecknaplo;
  DbHandler& db = tanbase::SharedDb("CreateBill");
  // One reading of the clock serves both the header's dates and the year in the number, so the two
  // agree even around midnight at the year's end.
  const qorDate::QorDateTime now = ServerTime(db);

  // Phase 1: read and build; nothing is written.
  Tanusitvany cert{};
  SetHostText(cert.TAN_ID, certificateId);
  if (const int st = db.FindRec(kLog, cert, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID)) return st;
  const bool replacement = !HostText(cert.PPO_ID).empty();
  Naplo log{};
  CopyId(log.NAP_ID, cert.NAP_ID);
  if (const int st = db.FindRec(kLog, log, REC_Naplo, KEY_Naplo_NAP_ID)) return st;
  // Read only for its ARL_LISTA_ID: the items below are priced from the list that the first row by
  // ARL_ID belongs to.
  ECKRAKT::ARLISTA firstPrice{};
  if (const int st = db.FirstRec(kStock, firstPrice, ECKRAKT::REC_ARLISTA, ECKRAKT::KEY_ARLISTA_ARL_ID)) return st;
  Issuer is;
  if (const int st = ReadIssuer(db, is)) return st;

  stSzamla inv;
  SzamlaFej& h = inv.rec;
  std::string szfId;
  if (const int st = NewId("SZAMLA_FEJ", &szfId)) return st;
  SetHostText(h.SZF_ID, szfId);
  SetHostText(h.SZF_KOD1_ID, kCode1);
  SetHostText(h.SZA_ID, bill::kIssued);
  SetHostText(h.SZF_KOD2_ID, kCode1);
  CopyId(h.SZF_CEGKOD_ID, is.company.CEG_KOD_ID);
  FillIssuer(h, is, now.ToDouble(),
             bill::StreetLine(HostText(is.address.CIM_KOZTER), HostText(is.address.CIM_HAZSZAM)));
  h.SZF_NETTO = h.SZF_AFA = h.SZF_BRUTTO = 0;

  // The own site is billed from its partner and address records with a fixed payer type. Otherwise
  // the customer's texts are taken as they stand on the certificate, and just the payer type is
  // looked up.
  if (siteInvoice) {
    zovuzed::Partner site{};
    zovuzed::Cimek address{};
    if (const int st = FindPartner(db, kSitePartner, site)) return st;
    if (const int st = FindAddress(db, site.CIM_ID, address)) return st;
    SetHostText(h.SZF_UF_NEV, HostText(site.PAR_NEV));
    SetHostText(h.SZF_UF_IRSZ, HostText(address.CIM_IRSZAM));
    SetHostText(h.SZF_UF_TELEPUL, HostText(address.CIM_TELEPULES));
    SetHostText(h.SZF_UF_KOZTERHSZ, bill::StreetLine(HostText(address.CIM_KOZTER), HostText(address.CIM_HAZSZAM)));
    SetHostText(h.UBFT_ID, bill::kPayerOwnSite);
  } else {
    SetHostText(h.SZF_UF_NEV, HostText(cert.TAN_UF_NEV));
    SetHostText(h.SZF_UF_IRSZ, HostText(cert.TAN_UF_IRSZAM));
    SetHostText(h.SZF_UF_TELEPUL, HostText(cert.TAN_UF_TELEPUL));
    SetHostText(h.SZF_UF_KOZTERHSZ, HostText(cert.TAN_UF_KUZTERHSZ));
    SetHostText(h.UBFT_ID, PayerType(db, cert));
  }
  SetHostText(h.SZF_RENDSZAM, HostText(cert.TAN_RENDSZAM));
  h.SZF_KILOMETER = cert.TAN_KILOMETER;
  SetHostText(h.SZF_UGYINT_KOD, HostText(cert.TAN_UGYINTEZO));
  SetHostText(h.SZF_UGYINT_NEV, HostText(cert.TAN_UGYINTEZONEV));
  inv.certificates.push_back(certificateId);

  // The certificate's stock items are gathered into this single invoice item; kelIds and prices
  // keep them apart for the stock link rows.
  stSzamlaTetel item;
  SzamlaTetel& t = item.rec;
  CopyId(t.SZF_ID, h.SZF_ID);
  ECKRAKT::TANUS_KESZLEI linkKey{};
  SetHostText(linkKey.TAN_ID, certificateId);
  std::vector<ECKRAKT::TANUS_KESZLEI> links;
  // Unlike the contacts in ReadIssuer, an empty result is not excused here: any nonzero status
  // ends the call.
  if (const int st = db.FindList(kStock, &linkKey, links, ECKRAKT::REC_TANUS_KESZLEI, ECKRAKT::KEY_TANUS_KESZLEI_TAN_ID))
    return st;
  std::string szeId;
  if (const int st = NewId("SZAMLA_TETEL", &szeId)) return st;
  SetHostText(t.SZE_ID, szeId);
  // siteInvoice is tested first, so a replacement certificate billed to the own site gets the
  // own-site price.
  const char* priceKind = siteInvoice ? bill::kPriceOwnSite : replacement ? bill::kPriceReplacement : bill::kPriceOrdinary;
  std::string names;
  for (const ECKRAKT::TANUS_KESZLEI& link : links) {
    ECKRAKT::KESZLET_LEIRO descriptor;
    if (const int st = FindDescriptor(db, link.KEL_ID, descriptor)) return st;
    // Skipped before the article and price are looked up, so a descriptor with nothing left needs
    // no price.
    if (descriptor.KEL_MENNYI <= 0) continue;
    ECKRAKT::CIKK article{};
    CopyId(article.CIK_ID, descriptor.CIK_ID);
    if (const int st = db.FindRec(kStock, article, ECKRAKT::REC_CIKK, ECKRAKT::KEY_CIKK_CIK_ID)) return st;
    ECKRAKT::ARLISTA price{};
    CopyId(price.ARL_LISTA_ID, firstPrice.ARL_LISTA_ID);
    CopyId(price.CIK_ID, descriptor.CIK_ID);
    SetHostText(price.ARL_TIPUS_ID, priceKind);
    // The key is list, article and price kind together. An article without a price of the chosen
    // kind fails the invoice.
    if (const int st = db.FindRec(kStock, price, ECKRAKT::REC_ARLISTA, ECKRAKT::KEY_ARLISTA_LISTA_CIKK_TIPUS)) return st;
    ECKRAKT::AFAKULCS rate{};
    CopyId(rate.AFK_ID, price.AFK_ID);
    if (const int st = db.FindRec(kStock, rate, ECKRAKT::REC_AFAKULCS, ECKRAKT::KEY_AFAKULCS_AFK_ID)) return st;
    t.SZE_DARAB = descriptor.KEL_MENNYI;
    t.SZE_AFAKULCS = rate.AFK_ERTEK;
    SetHostText(t.SZE_CIKKJEL, HostText(article.CIK_JEL));
    CopyId(t.AFK_ID, price.AFK_ID);
    // The item's unit price is the sum over its stock: prices of 1000 and 500 give 1500, while the
    // prices vector keeps 1000 and 500 for the link rows.
    t.SZE_EGYSEGAR += price.ARL_AR;
    t.SZE_SZAZALEK += 0;
    const std::string name = HostText(article.CIK_SZAMLANEV);
    names = names.empty() ? name : names + ", " + name;
    // Pushed in the same pass as the price below, so one index means the same stock item in both
    // vectors.
    item.kelIds.push_back(HostText(descriptor.KEL_ID));
    item.prices.push_back(price.ARL_AR);
  }
  SetHostText(t.SZE_MEGNEV, names);
  // Must wait for the end of the loop, because the unit price is complete only then.
  bill::ComputeAmounts(t);
  h.SZF_NETTO += t.SZE_NETTO;
  h.SZF_AFA += t.SZE_AFA;
  h.SZF_BRUTTO += t.SZE_BRUTTO;
  // The item is copied into the invoice, so a later change to t would not reach the written row.
  inv.items.push_back(item);

  // Phase 2: number and write in one level.
  const std::string prefix = Prefix(is);
  const int st = InLevel(db, "Számla rögzítése", [&] { return WriteInvoice(db, inv, prefix, now.Year(false) % 100); });
  // The id was drawn earlier but is handed out only once the level has ended well.
  if (st == 0 && invoiceId) *invoiceId = szfId;
  return st;
}

// Marks the old invoice as cancelled and writes its counterpart in one level, so neither can be
// stored without the other. invoiceId is taken by value, so the caller may pass the same string
// for input and result.
int StornoBill(std::string invoiceId, std::string* stornoId) {
  using namespace ecknaplo;
  DbHandler& db = tanbase::SharedDb("StornoBill");
  const qorDate::QorDateTime now = ServerTime(db);

  // An invoice that is missing or not issued is refused before any level is begun, so the
  // caller's transaction is left as it was.
  SzamlaFej cancelled{};
  SetHostText(cancelled.SZF_ID, invoiceId);
  if (const int st = db.FindRec(kLog, cancelled, REC_SZAMLA_FEJ, KEY_SZAMLA_FEJ_SZF_ID)) return st;
  if (HostText(cancelled.SZA_ID) != bill::kIssued) return 10002;
  Issuer is;
  if (const int st = ReadIssuer(db, is)) return st;

  std::string newId;
  const int st = InLevel(db, "Számla Sztornó", [&]() -> int {
    // Read again under the cancellation's transaction: an invoice is cancelled once.
    if (const int s = db.FindRec(kLog, cancelled, REC_SZAMLA_FEJ, KEY_SZAMLA_FEJ_SZF_ID)) return s;
    if (HostText(cancelled.SZA_ID) != bill::kIssued) return 10002;
    stSzamla inv;
    // Customer, vehicle, clerk and totals are carried over with their signs unchanged; the state
    // and SZF_ID_STORIG are what mark the new invoice as a cancellation.
    inv.rec = cancelled;
    SetHostText(cancelled.SZA_ID, bill::kCancelled);
    if (const int s = db.ModRec(kLog, &cancelled, REC_SZAMLA_FEJ, KEY_SZAMLA_FEJ_SZF_ID)) return s;

    SzamlaFej& h = inv.rec;
    if (const int s = NewId("SZAMLA_FEJ", &newId)) return s;
    SetHostText(h.SZF_ID, newId);
    SetHostText(h.SZA_ID, bill::kCancelling);
    // Replaces the copied issuer texts and dates, and sets PAR_ID to today's site, whose counter
    // then numbers the cancellation.
    FillIssuer(h, is, now.ToDouble(),
               bill::WholeStreetLine(HostText(is.address.CIM_KOZTER), HostText(is.address.CIM_HAZSZAM)));
    // Only the copy in inv.rec received the new id; cancelled still holds the original's, which
    // the lookups below use too.
    CopyId(h.SZF_ID_STORIG, cancelled.SZF_ID);

    SZAMLA_TETEL itemKey{};
    CopyId(itemKey.SZF_ID, cancelled.SZF_ID);
    std::vector<SZAMLA_TETEL> items;
    if (const int s = db.FindList(kLog, &itemKey, items, REC_SZAMLA_TETEL, KEY_SZAMLA_TETEL_SZF_ID)) return s;
    SZAMLAF_TAN certLink{};
    CopyId(certLink.SZF_ID, cancelled.SZF_ID);
    // One certificate link is read, which matches CreateBill: it puts a single certificate on an
    // invoice.
    if (const int s = db.FindRec(kLog, certLink, REC_SZAMLAF_TAN, KEY_SZAMLAF_TAN_SZF_ID)) return s;
    inv.certificates.push_back(HostText(certLink.TAN_ID));
    ECKRAKT::TANUS_KESZLEI stockKey{};
    CopyId(stockKey.TAN_ID, certLink.TAN_ID);
    std::vector<ECKRAKT::TANUS_KESZLEI> stockLinks;
    if (const int s = db.FindList(kStock, &stockKey, stockLinks, ECKRAKT::REC_TANUS_KESZLEI,
                                  ECKRAKT::KEY_TANUS_KESZLEI_TAN_ID))
      return s;

    for (const SZAMLA_TETEL& old : items) {
      KESZLEI_SZAMLATET rowKey{};
      CopyId(rowKey.SZE_ID, old.SZE_ID);
      std::vector<KESZLEI_SZAMLATET> rows;
      if (const int s = db.FindList(kLog, &rowKey, rows, REC_KESZLEI_SZAMLATET, KEY_KESZLEI_SZAMLATET_SZE_ID)) return s;
      stSzamlaTetel item;
      item.rec = old;
      std::string szeId;
      if (const int s = NewId("SZAMLA_TETEL", &szeId)) return s;
      SetHostText(item.rec.SZE_ID, szeId);
      // Ties the copied item to the new header; with the old id the row would be added to the
      // cancelled invoice.
      CopyId(item.rec.SZF_ID, h.SZF_ID);
      // Each stock row points at the item's current place: the certificate's descriptor of
      // the same serial that still holds it.
      for (const KESZLEI_SZAMLATET& row : rows) {
        // Stays the invoiced descriptor when no link matches. If the row names descriptor A, now
        // at quantity 0, and the certificate also links B with the same KEL_EGYAZON and quantity
        // 1, the new row names B.
        std::string kelId = HostText(row.KEL_ID);
        for (const ECKRAKT::TANUS_KESZLEI& link : stockLinks) {
          ECKRAKT::KESZLET_LEIRO current, invoiced;
          if (const int s = FindDescriptor(db, link.KEL_ID, current)) return s;
          if (const int s = FindDescriptor(db, row.KEL_ID, invoiced)) return s;
          if (current.KEL_MENNYI > 0 && HostText(current.KEL_EGYAZON) == HostText(invoiced.KEL_EGYAZON)) {
            kelId = HostText(link.KEL_ID);
            break;
          }
        }
        item.kelIds.push_back(kelId);
        // Taken from the invoiced row and not from the price list, so a price changed since then
        // does not alter the cancellation.
        item.prices.push_back(row.KLST_ERTEK);
      }
      inv.items.push_back(item);
    }
    // Runs in the level already open, so a failure here also undoes the state change of the old
    // invoice.
    return WriteInvoice(db, inv, Prefix(is), now.Year(false) % 100);
  });
  if (st == 0 && stornoId) *stornoId = newId;
  return st;
}
