/*
 * Tests invoicing from its arithmetic up to its effect on the databases. The plain tests run
 * tables through the bill helpers; the CreateBill and StornoBill tests work on the fixture's
 * certificate and read back headers, items, stock rows, certificate links and the site's counter.
 * Failures are provoked by an injected status or an unacceptable request and judged by comparing
 * snapshots. The last fixture loads the station's seed files and holds their invoices to the same
 * helpers. Order matters inside a test: rows come back in insertion order, and the counter carries
 * on from one invoice to the next.
 */
#include "invoices/Dm_bill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "foundation/QorExcept.h"
#include "invoices/tests/BillFixture.h"
#include "schema/SeedLoader.h"
#include "testsupport/RuntimeZone.h"

namespace {

using namespace billtest;

// The counter holds the next sequence times 100 plus a two-digit year. 4507 with year 7 gives
// number 45 and stores 46 * 100 + 7 = 4607. When the year part differs, the sequence restarts:
// 9906 gives number 1 and stores 2 * 100 + 7 = 207. Five digits are a minimum width, so 10000007
// yields the six-digit 100000.
TEST(BillNumbering, CounterTable) {
  struct Case {
    int counter, yy;
    const char* part;
    int stored;
  };
  const Case cases[] = {
      {0, 7, "00001/07", 207},             // nothing numbered yet
      {4507, 7, "00045/07", 4607},         // the 45th of 2007
      {9906, 7, "00001/07", 207},          // a higher sequence of an earlier year restarts
      {106, 7, "00001/07", 207},           // the year compared by its last two digits
      {9999907, 7, "99999/07", 10000007},  // the last five-digit sequence
      {10000007, 7, "100000/07", 10000107},
      {226, 26, "00002/26", 326},
  };
  for (const Case& c : cases) {
    const bill::NextNumber n = bill::TakeNumber(c.counter, c.yy);
    EXPECT_EQ(n.counterPart, c.part) << c.counter;
    EXPECT_EQ(n.stored, c.stored) << c.counter;
  }
}

// The number field takes 20 characters and the street field 80. What has to be cut is the less
// important part, and these cases fix where.
TEST(BillNumbering, TheNumberAndTheStreetLineFitTheirFields) {
  EXPECT_EQ(bill::NumberPrefix("PE", "123", "1"), "PE 1231");
  EXPECT_EQ(bill::ComposeNumber("PE 1231", "00001/26"), "PE 123100001/26");
  // Identifiers too long for the field: the prefix gives way, the counter part stays whole.
  const std::string longPrefix = bill::NumberPrefix("PE", std::string(15, 'S'), std::string(15, 'T'));
  // The counter part takes 8 of the 20 characters, which leaves 12 for the prefix: "PE " and nine
  // of the fifteen S.
  EXPECT_EQ(bill::ComposeNumber(longPrefix, "00001/26"), "PE SSSSSSSSS00001/26");
  // A six-digit sequence costs the prefix one more character: 20 - 9 = 11, which is also where the
  // counter part must start.
  EXPECT_EQ(bill::ComposeNumber(longPrefix, "100000/26").size(), 20u);
  EXPECT_EQ(bill::ComposeNumber(longPrefix, "100000/26").substr(11), "100000/26");

  EXPECT_EQ(bill::StreetLine("Fő utca", "1."), "Fő utca 1.");
  // The street is cut to 60 characters, then a space, then as much of the house number as is left:
  // 60 + 1 + 19 = 80.
  const std::string line = bill::StreetLine(std::string(80, 'K'), std::string(30, 'H'));
  EXPECT_EQ(line, std::string(60, 'K') + " " + std::string(19, 'H'));

  // The cancelling invoice's street line: whole while it fits, else cut as above.
  const struct {
    // The street is cut only when the whole line would be too long. 76 + 1 + 3 is exactly 80 and
    // stays; 77 + 1 + 3 is 81, so the street falls back to 60 characters and the line ends up at
    // 64.
    size_t street, house;
    std::string line;
  } whole[] = {
      {66, 3, std::string(66, 'K') + " " + std::string(3, 'H')},
      {76, 3, std::string(76, 'K') + " " + std::string(3, 'H')},  // exactly 80
      {77, 3, std::string(60, 'K') + " " + std::string(3, 'H')},
      {80, 30, line},
  };
  for (const auto& c : whole)
    EXPECT_EQ(bill::WholeStreetLine(std::string(c.street, 'K'), std::string(c.house, 'H')), c.line) << c.street;
}

TEST(BillAmounts, RoundingAndItemTable) {
  // Amounts are whole forints. At a price of 2999.4 and 27 % the net is 2999, the VAT 809.73
  // rounds to 810, and the gross is the sum of the rounded parts, 3809.
  struct Case {
    double price, quantity, rate;
    double net, vat, gross;
  };
  const Case cases[] = {
      {4000, 1, 20, 4000, 800, 4800},     // a sheet at 3000 and a sticker at 1000
      {2999.6, 1, 25, 3000, 750, 3750},
      {2999.5, 1, 0, 3000, 0, 3000},      // one half rounds up; VAT 0 leaves gross = net
      {2999.4, 1, 27, 2999, 810, 3809},
      {1000, 0, 27, 0, 0, 0},             // an item without stock
      {7000, 1, 27, 7000, 1890, 8890},
  };
  for (const Case& c : cases) {
    // Only the three inputs are set; the other fields start at zero and are filled by
    // ComputeAmounts.
    SzamlaTetel t{};
    t.SZE_EGYSEGAR = c.price;
    t.SZE_DARAB = c.quantity;
    t.SZE_AFAKULCS = c.rate;
    bill::ComputeAmounts(t);
    EXPECT_EQ(t.SZE_NETTO, c.net) << c.price;
    EXPECT_EQ(t.SZE_NETTO2, c.net) << c.price;
    // The rounded unit price does not depend on the quantity: with 0 pieces it is still 1000 while
    // the net is 0.
    EXPECT_EQ(t.SZE_EGYSEGAR2, bill::Round(c.price)) << c.price;
    EXPECT_EQ(t.SZE_AFA, c.vat) << c.price;
    EXPECT_EQ(t.SZE_BRUTTO, c.gross) << c.price;
  }
  EXPECT_EQ(bill::Round(2999.5), 3000);
  EXPECT_EQ(bill::Round(2999.49), 2999);
  // Values beyond the 32-bit integer range stop at its largest number.
  EXPECT_EQ(bill::Round(1e12), 2147483647.0);
}

using CreateBillTest = BillTest;

// The full picture of one ordinary invoice. The other tests check only what differs from it.
TEST_F(CreateBillTest, InvoicesTheSheetAndTheStickerOfTheCertificate) {
  std::string id = "unchanged";
  ASSERT_EQ(CreateBill(Id(1001), false, &id), 0);

  // Read back from the database and not taken from the call, so the values are the stored ones,
  // cut to their fields.
  const auto headers = Headers();
  ASSERT_EQ(headers.size(), 1u);
  const SzamlaFej& h = headers[0];
  EXPECT_EQ(HostText(h.SZF_ID), id);
  EXPECT_EQ(HostText(h.SZA_ID), bill::kIssued);
  EXPECT_EQ(HostText(h.SZF_KOD1_ID), Id(1));
  EXPECT_EQ(HostText(h.SZF_KOD2_ID), Id(1));
  EXPECT_EQ(HostText(h.SZF_CEGKOD_ID), Id(1));
  EXPECT_EQ(HostText(h.PAR_ID), HostText(Site().PAR_ID));
  // Prefix "PE 1231" and the first sequence of the year; the counter then holds 2 * 100 + 26 = 226
  // for the next invoice.
  EXPECT_EQ(HostText(h.SZF_SZAMLASZAM), "PE 123100001/26");
  EXPECT_EQ(Counter(), 226);
  // A date and time is one number in the form yyyymmddhhmmss.
  EXPECT_EQ(h.SZF_KELT, 20260115110000.0);  // the server's clock in UTC
  EXPECT_EQ(h.SZF_DATUM2, h.SZF_KELT);
  EXPECT_EQ(h.SZF_DATUM3, h.SZF_KELT);
  EXPECT_EQ(h.SZF_JELZO, 0);
  EXPECT_EQ(HostText(h.SZF_ADOSZAM), "12345678-2-13");
  EXPECT_EQ(HostText(h.SZF_CEGADAT2), "Cg. 13-09-123456");
  EXPECT_EQ(HostText(h.SZF_NEV), "Minta Környezetvédelmi Felülvizsgáló Kft.");
  EXPECT_EQ(HostText(h.SZF_IRSZ), "2040");
  EXPECT_EQ(HostText(h.SZF_TELEPUL), "Budaörs");
  EXPECT_EQ(HostText(h.SZF_KOZTERHSZ), "Szabadság út 12.");
  EXPECT_EQ(HostText(h.SZF_ELER1), "+36 23 123 456");
  EXPECT_EQ(HostText(h.SZF_ELER3), "");
  EXPECT_EQ(HostText(h.SZF_ELER4), "info@minta-kornyezet.hu");
  EXPECT_EQ(HostText(h.SZF_UF_NEV), "Nagy Péter");
  EXPECT_EQ(HostText(h.SZF_UF_IRSZ), "1111");
  EXPECT_EQ(HostText(h.SZF_UF_TELEPUL), "Budapest");
  EXPECT_EQ(HostText(h.SZF_UF_KOZTERHSZ), "Fő utca 1.");
  EXPECT_EQ(HostText(h.UBFT_ID), bill::kPayerDefault);  // no vehicle row of the plate
  EXPECT_EQ(HostText(h.SZF_RENDSZAM), "ABC-123");
  EXPECT_EQ(h.SZF_KILOMETER, 123456);
  EXPECT_EQ(HostText(h.SZF_UGYINT_KOD), "U0201");
  EXPECT_EQ(HostText(h.SZF_UGYINT_NEV), "Szabó Péter");
  EXPECT_EQ(HostText(h.SZF_JEL), "TN");
  EXPECT_EQ(HostText(h.SZF_ID_STORIG), "");
  // The seeded fees carry no VAT, as the receipt says.
  EXPECT_EQ(h.SZF_NETTO, 7000);
  EXPECT_EQ(h.SZF_AFA, 0);
  EXPECT_EQ(h.SZF_BRUTTO, 7000);

  // One item over both stock items; the sheet's emptied store-4 descriptor (also linked) is skipped.
  const auto items = Items();
  ASSERT_EQ(items.size(), 1u);
  const SzamlaTetel& t = items[0];
  EXPECT_EQ(HostText(t.SZF_ID), id);
  EXPECT_EQ(t.SZE_DARAB, 1);
  // One unit price for sheet and sticker together: 6000 + 1000, the values of the two stock rows
  // checked below.
  EXPECT_EQ(t.SZE_EGYSEGAR, 7000);
  EXPECT_EQ(t.SZE_AFAKULCS, 0);
  EXPECT_EQ(HostText(t.AFK_ID), Id(2));
  EXPECT_EQ(HostText(t.SZE_CIKKJEL), "PLZ");
  EXPECT_EQ(HostText(t.SZE_MEGNEV), "Környezetvédelmi igazolólap (benzines), Környezetvédelmi plakett (zöld)");
  EXPECT_EQ(t.SZE_BRUTTO, 7000);
  const auto rows = StockRows();
  ASSERT_EQ(rows.size(), 2u);
  // Stock rows follow the order in which the items were linked to the certificate, and both point
  // at the single item row.
  EXPECT_EQ(HostText(rows[0].KEL_ID), sheetKel);
  EXPECT_EQ(rows[0].KLST_ERTEK, 6000);
  EXPECT_EQ(HostText(rows[1].KEL_ID), stickerKel);
  EXPECT_EQ(rows[1].KLST_ERTEK, 1000);
  for (const auto& r : rows) EXPECT_EQ(HostText(r.SZE_ID), HostText(t.SZE_ID));
  const auto links = CertLinks();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(HostText(links[0].TAN_ID), Id(1001));
  EXPECT_EQ(HostText(links[0].SZF_ID), id);

  // The next invoice takes the next number of the year.
  FillCertificate(1002);
  Issue(1002, Item(1, "B2600002"));
  ASSERT_EQ(CreateBill(Id(1002), false), 0);
  EXPECT_EQ(HostText(Headers()[1].SZF_SZAMLASZAM), "PE 123100002/26");
  EXPECT_EQ(Counter(), 326);
}

TEST_F(CreateBillTest, APriceListAtANonZeroRateIsInvoicedWithItsVat) {
  std::vector<ECKRAKT::ARLISTA> prices;
  ASSERT_EQ(Db().GetAllRec(kStock, prices, ECKRAKT::REC_ARLISTA), 0);
  // The rate comes from the price rows. They are all switched, so the sheet and the sticker still
  // share one rate and fit one item.
  for (ECKRAKT::ARLISTA& p : prices) {
    SetHostText(p.AFK_ID, Id(1));  // 27 %
    ASSERT_EQ(Db().ModRec(kStock, &p, ECKRAKT::REC_ARLISTA, ECKRAKT::KEY_ARLISTA_ARL_ID), 0);
  }
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  const SzamlaFej h = Headers().back();
  const SzamlaTetel t = Items().back();
  EXPECT_EQ(t.SZE_AFAKULCS, 27);
  EXPECT_EQ(HostText(t.AFK_ID), Id(1));
  EXPECT_EQ(t.SZE_NETTO, 7000);
  // 27 % of 7000 is 1890, and 7000 + 1890 = 8890. With a single item the header's totals equal the
  // item's amounts.
  EXPECT_EQ(t.SZE_AFA, 1890);
  EXPECT_EQ(t.SZE_BRUTTO, 8890);
  EXPECT_EQ(h.SZF_NETTO, 7000);
  EXPECT_EQ(h.SZF_AFA, 1890);
  EXPECT_EQ(h.SZF_BRUTTO, 8890);
}

// Two independent switches: a filled PPO_ID on the certificate selects the replacement price, and
// the second argument of CreateBill makes the site itself the customer, at price 0 whatever the
// kind.
TEST_F(CreateBillTest, PriceKindsAndTheSiteAsCustomer) {
  struct Case {
    bool site, replacement;
    double unitPrice;
    const char* customer;
    const char* payer;
  };
  const Case cases[] = {
      {false, false, 7000, "Nagy Péter", bill::kPayerDefault},
      {false, true, 4000, "Nagy Péter", bill::kPayerDefault},  // kind 2: 3000 + 1000
      {true, false, 0, "Minta Kft. budaörsi telephelye", bill::kPayerOwnSite},
      {true, true, 0, "Minta Kft. budaörsi telephelye", bill::kPayerOwnSite},
  };
  for (const Case& c : cases) {
    ecknaplo::Tanusitvany t = Certificate(1001);
    // Written in both cases, because the certificate keeps the value of the previous round.
    SetHostText(t.PPO_ID, c.replacement ? Id(1) : "");
    SaveCertificate(t);
    ASSERT_EQ(CreateBill(Id(1001), c.site), 0);
    // Each round invoices the same certificate again, so the newest row is the one to look at.
    const SzamlaFej h = Headers().back();
    const SzamlaTetel item = Items().back();
    EXPECT_EQ(item.SZE_EGYSEGAR, c.unitPrice) << c.site << c.replacement;
    EXPECT_EQ(HostText(h.SZF_UF_NEV), c.customer);
    EXPECT_EQ(HostText(h.UBFT_ID), c.payer);
    if (c.site) {
      EXPECT_EQ(HostText(h.SZF_UF_IRSZ), "2040");
      EXPECT_EQ(HostText(h.SZF_UF_KOZTERHSZ), "Ipari park utca 3.");
    }
  }
}

// The payer type comes from the owner of the vehicle with the certificate's plate and chassis
// number, as owned on the issue date. The rows are added step by step and never removed, and a new
// invoice is made after each step, so every expectation rests on the links before it as well.
TEST_F(CreateBillTest, PayerTypeOfTheOwnerOnTheIssueDate) {
  ecknaplo::Gepjarmu car{};
  SetHostText(car.GJ_ID, Id(301));
  SetHostText(car.GJ_RENDSZAM, "ABC-123");
  SetHostText(car.GJ_ALVAZSZAM, "WVWZZZ1JZXW000001");
  Insert(kLog, ecknaplo::REC_Gepjarmu, car);
  // A plate alone must not be enough to find the vehicle; this row differs in the chassis number
  // only.
  ecknaplo::Gepjarmu other = car;  // same plate, another chassis
  SetHostText(other.GJ_ID, Id(302));
  SetHostText(other.GJ_ALVAZSZAM, "OTHER");
  Insert(kLog, ecknaplo::REC_Gepjarmu, other);
  auto customer = [&](int id, const char* payer) {
    ecknaplo::Ugyfel u{};
    SetHostText(u.UF_ID, Id(id));
    SetHostText(u.UBFT_ID, payer);
    Insert(kLog, ecknaplo::REC_Ugyfel, u);
  };
  // Owner 401 has a payer type of its own. Owner 402 has none and yields the default, so the
  // result tells which of the two was chosen.
  customer(401, Id(3).c_str());
  customer(402, "");
  int linkNo = 500;
  // Ownership start is given in seconds since 1970, UTC.
  auto link = [&](int vehicle, int owner, int32_t start) {
    ecknaplo::Gepj_ugyfel l{};
    SetHostText(l.GJUF_ID, Id(++linkNo));
    SetHostText(l.GJ_ID, Id(vehicle));
    SetHostText(l.UF_ID, Id(owner));
    l.GJUF_KEZDET = start;
    Insert(kLog, ecknaplo::REC_Gepj_ugyfel, l);
  };
  auto payer = [&] {
    EXPECT_EQ(CreateBill(Id(1001), false), 0);
    return HostText(Headers().back().UBFT_ID);
  };
  // If the plate alone decided, this would give Id(3).
  link(302, 401, 1700000000);  // the other chassis' owner does not count
  EXPECT_EQ(payer(), bill::kPayerDefault);
  link(301, 401, 1770000000);  // owner only from February 2026
  EXPECT_EQ(payer(), bill::kPayerDefault);
  // The first link that counts: right vehicle, and started before the issue date. The February
  // link is still there and must be passed over.
  link(301, 401, 1700000000);  // owner since 2023
  EXPECT_EQ(payer(), Id(3));
  // 2026-01-14 23:00 UTC is midnight in Budapest, so the link counts for the whole issue day. It
  // starts later than the 2023 one and takes precedence; its owner has no payer type, hence the
  // default.
  link(301, 402, 1768431600);  // from the issue day's local midnight: the later link wins
  EXPECT_EQ(payer(), bill::kPayerDefault);
  // One day after the previous start. If the link were counted, owner 401 would bring back Id(3).
  link(301, 401, 1768518000);  // from Budapest's midnight after the issue day: not yet the owner
  // The day's limits are Budapest's, so the answer must not change with the time zone the process
  // runs in.
  for (const char* zone : ectest::kRuntimeZones) {
    ectest::RuntimeZone runtime(zone);
    EXPECT_EQ(payer(), bill::kPayerDefault) << ectest::ZoneName(zone);
  }
}

// The snapshot includes the site's counter, so equality also shows that no invoice number was used
// up by the failed attempts.
TEST_F(CreateBillTest, AMissingPriceFailsBeforeAnyWriteAndLeavesTheIdUntouched) {
  ECKRAKT::ARLISTA price{};
  SetHostText(price.ARL_ID, Id(7));  // the green sticker's ordinary price
  // Only the sticker's price is removed. The sheet still has one, yet the invoice is refused as a
  // whole.
  ASSERT_EQ(Db().DelRec(kStock, &price, ECKRAKT::REC_ARLISTA, ECKRAKT::KEY_ARLISTA_ARL_ID), 0);
  const Written before = Snapshot();
  std::string id = "unchanged";
  EXPECT_EQ(CreateBill(Id(1001), false, &id), 10002);
  EXPECT_EQ(id, "unchanged");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(CreateBill(Id(9999), false, &id), 10002);  // no such certificate
  EXPECT_EQ(Snapshot(), before);
}

// Contacts go into the header by kind: kind 4 into SZF_ELER4, kind 5 into SZF_ELER5. The test
// starts from an issuer with none and then adds contacts to it.
TEST_F(CreateBillTest, AnIssuerWithoutContactsIsInvoicedAndLaterContactsReplaceEarlierOnes) {
  // Deletes the links between company and contact; the contact rows themselves remain and must no
  // longer be found.
  for (int e : {101, 102}) {
    zovuzed::Cegad_Eler link{};
    SetHostText(link.ele_id, Id(e));
    ASSERT_EQ(Db().DelRec(kBase, &link, zovuzed::REC_Cegad_Eler, zovuzed::KEY_Cegad_Eler_ele_id), 0);
  }
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  EXPECT_EQ(HostText(Headers().back().SZF_ELER1), "");

  // A contact counts for the issuer only through its link row, so both rows are needed.
  auto contact = [&](int id, int kind, const std::string& value) {
    zovuzed::Elerhetoseg e{};
    SetHostText(e.ele_id, Id(id));
    SetHostText(e.ELT_ID, Id(kind));
    SetHostText(e.ELE_ADAT, value);
    Insert(kBase, zovuzed::REC_Elerhetoseg, e);
    zovuzed::Cegad_Eler link{};
    SetHostText(link.ele_id, Id(id));
    SetHostText(link.CEG_ID, Id(1));
    Insert(kBase, zovuzed::REC_Cegad_Eler, link);
  };
  contact(201, 4, "first@example.hu");
  contact(202, 4, "second@example.hu");
  contact(203, 2, "kind two is not printed");
  contact(204, 5, std::string(80, 'x'));
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  const SzamlaFej h = Headers().back();
  // Two contacts of kind 4 share one field, and the one added later is kept.
  EXPECT_EQ(HostText(h.SZF_ELER4), "second@example.hu");
  EXPECT_EQ(HostText(h.SZF_ELER5), std::string(30, 'x'));  // 80 characters cut to the field
  EXPECT_EQ(HostText(h.SZF_ELER1), "");
  EXPECT_EQ(HostText(h.SZF_ELER3), "");
}

// Fills the source fields to their full length, so that joining them exceeds the invoice's fields:
// street and house number, the two article names, and the two partner identifiers in the number's
// prefix.
TEST_F(CreateBillTest, TheLongestTextsStayInsideTheirFields) {
  zovuzed::Cimek address{};
  SetHostText(address.CIM_ID, Id(101));
  ASSERT_EQ(Db().FindRec(kBase, address, zovuzed::REC_Cimek, zovuzed::KEY_Cimek_CIM_ID), 0);
  SetHostText(address.CIM_KOZTER, std::string(80, 'K'));
  SetHostText(address.CIM_HAZSZAM, std::string(30, 'H'));
  ASSERT_EQ(Db().ModRec(kBase, &address, zovuzed::REC_Cimek, zovuzed::KEY_Cimek_CIM_ID), 0);
  for (int article : {1, 3}) {
    ECKRAKT::CIKK c{};
    SetHostText(c.CIK_ID, Id(article));
    ASSERT_EQ(Db().FindRec(kStock, c, ECKRAKT::REC_CIKK, ECKRAKT::KEY_CIKK_CIK_ID), 0);
    // Different letters show which name survives. Joined, the two would need 80 + 2 + 80
    // characters; the first alone fills the field.
    SetHostText(c.CIK_SZAMLANEV, std::string(80, article == 1 ? 'S' : 'P'));
    ASSERT_EQ(Db().ModRec(kStock, &c, ECKRAKT::REC_CIKK, ECKRAKT::KEY_CIKK_CIK_ID), 0);
  }
  for (int partner : {101, 102}) {
    zovuzed::Partner p{};
    SetHostText(p.PAR_ID, Id(partner));
    ASSERT_EQ(Db().FindRec(kBase, p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID), 0);
    // Partner 101's identifier comes first in the prefix. Of its fifteen sevens nine fit, as "PE "
    // and the 8 characters of the counter part take the other 11 of 20.
    SetHostText(p.PAR_AZONOSITO, std::string(15, partner == 101 ? '7' : '8'));
    ASSERT_EQ(Db().ModRec(kBase, &p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID), 0);
  }
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  const SzamlaFej h = Headers().back();
  EXPECT_EQ(HostText(h.SZF_KOZTERHSZ), std::string(60, 'K') + " " + std::string(19, 'H'));
  EXPECT_EQ(HostText(h.SZF_SZAMLASZAM), "PE 77777777700001/26");
  EXPECT_EQ(h.SZF_DATUM2, h.SZF_KELT);
  EXPECT_EQ(HostText(Items().back().SZE_MEGNEV), std::string(80, 'S'));
  EXPECT_EQ(Items().back().SZE_EGYSEGAR2, 7000);  // the field after the text is intact
}

// The year in the number follows the UTC clock, the same one that gives the invoice its date.
TEST_F(CreateBillTest, TheFirstInvoiceAfterNewYearInUtc) {
  struct Case {
    int32_t clock;
    int32_t counter;
    const char* number;
    int32_t stored;
  };
  const Case cases[] = {
      {1798759800, 4526, "PE 123100045/26", 4626},  // 2027-01-01 00:30 in Budapest, still 2026 in UTC
      {1798763400, 4526, "PE 123100001/27", 227},   // 2027-01-01 00:30 UTC
  };
  for (const Case& c : cases) {
    qordb::SetClock(c.clock);
    // Set for each case, since the invoice before it has moved the counter.
    SetCounter(c.counter);
    ASSERT_EQ(CreateBill(Id(1001), false), 0);
    EXPECT_EQ(HostText(Headers().back().SZF_SZAMLASZAM), c.number);
    EXPECT_EQ(Counter(), c.stored);
  }
}

// First with a transaction of CreateBill's own, then inside one of the caller's. In both cases the
// status comes back, the id argument is left as it was and nothing remains written, the counter
// included.
TEST_F(CreateBillTest, AFailingWriteRollsBackAndReturnsItsStatus) {
  // Without this the injected NewRec failure would hit the creation of an id counter instead of
  // the invoice header.
  PrepareCounters();
  const Written before = Snapshot();
  std::string id = "unchanged";
  qordb::SetFault("NewRec", 10019, 1);  // the header: a status, not an exception
  EXPECT_EQ(CreateBill(Id(1001), false, &id), 10019);
  EXPECT_EQ(id, "unchanged");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Db().GetDepth(), 0);

  // Inside the caller's transaction: the caller's commit becomes a rollback.
  ASSERT_EQ(Db().BeginTransaction("Tanúsitvany mentése"), 0);
  // This invoice succeeds, but it belongs to the caller's transaction and has to disappear with
  // it.
  ASSERT_EQ(CreateBill(Id(1001), false), 0);
  qordb::SetFault("NewRec", 10019, 1);  // the second invoice's header
  EXPECT_EQ(CreateBill(Id(1001), false), 10019);
  // CreateBill has closed its own level and left the caller's open.
  EXPECT_EQ(Db().GetDepth(), 1);
  // Asks for a commit and returns 0, yet the failed inner level turns it into a rollback: the
  // first invoice is gone too. A caller therefore has to act on CreateBill's status and not on
  // this one.
  EXPECT_EQ(Db().EndTransaction(1), 0);
  EXPECT_EQ(Snapshot(), before);
}

// Unlike the status in the test above, this one makes the database handler throw. CreateBill must
// turn the exception into a nonzero result and still close its level, or the caller's nesting
// would be off by one.
TEST_F(CreateBillTest, ADatabaseExceptionInTheWritesEndsTheLevelWithANonzeroStatus) {
  PrepareCounters();
  const Written before = Snapshot();
  ASSERT_EQ(Db().BeginTransaction("Tanúsitvany mentése"), 0);
  qordb::SetFault("NewRec", 10010, 2);  // an error status: the handler throws
  std::string id = "unchanged";
  EXPECT_NE(CreateBill(Id(1001), false, &id), 0);
  EXPECT_EQ(id, "unchanged");
  EXPECT_EQ(Db().GetDepth(), 1);  // only the caller's level is left
  // Zero ends the caller's level without a commit.
  Db().EndTransaction(0);
  // The faults go before the snapshot is taken, which needs a working database.
  qordb::ClearFaults();
  Db().UnlockRecord(kLog, ecknaplo::REC_SZAMLA_FEJ, 1);  // leaves the handler's error state
  EXPECT_EQ(Snapshot(), before);
}

using StornoBillTest = BillTest;

// Cancelling keeps the original row, changing its state, and adds a second invoice with its own
// number, item, stock rows and certificate link.
TEST_F(StornoBillTest, CancelsAnIssuedInvoiceWithACancellingCopy) {
  std::string original;
  ASSERT_EQ(CreateBill(Id(1001), false, &original), 0);
  // Marking moves the sheet on before it cancels: its new descriptor is linked.
  const std::string moved = Issue(1001, Item(1, "B2600001", "00000000000000000000005"), "00000000000000000000007");
  // An hour later, so the cancelling invoice's date (12:00 UTC) can be told from the original's
  // (11:00).
  qordb::SetClock(kJan15Noon + 3600);

  std::string storno = "unset";
  ASSERT_EQ(StornoBill(original, &storno), 0);
  const auto headers = Headers();
  ASSERT_EQ(headers.size(), 2u);
  const SzamlaFej& old = headers[0];
  const SzamlaFej& h = headers[1];
  EXPECT_EQ(HostText(old.SZA_ID), bill::kCancelled);
  EXPECT_EQ(HostText(old.SZF_SZAMLASZAM), "PE 123100001/26");
  EXPECT_EQ(HostText(h.SZF_ID), storno);
  EXPECT_EQ(HostText(h.SZA_ID), bill::kCancelling);
  // The reference back to the original and the state are what mark a cancelling invoice: its
  // amounts are stored as positive as the original's.
  EXPECT_EQ(HostText(h.SZF_ID_STORIG), original);
  // Cancelling uses up a number of the same sequence, so the counter moves on again.
  EXPECT_EQ(HostText(h.SZF_SZAMLASZAM), "PE 123100002/26");
  EXPECT_EQ(Counter(), 326);
  EXPECT_EQ(h.SZF_KELT, 20260115120000.0);
  EXPECT_EQ(h.SZF_NETTO, 7000);
  EXPECT_EQ(h.SZF_AFA, 0);
  EXPECT_EQ(h.SZF_BRUTTO, 7000);
  EXPECT_EQ(HostText(h.SZF_UF_NEV), "Nagy Péter");
  EXPECT_EQ(HostText(h.SZF_RENDSZAM), "ABC-123");
  EXPECT_EQ(HostText(h.SZF_ELER4), "info@minta-kornyezet.hu");
  EXPECT_EQ(HostText(h.SZF_JEL), "TN");

  const auto items = Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(HostText(items[1].SZF_ID), storno);
  EXPECT_NE(HostText(items[1].SZE_ID), HostText(items[0].SZE_ID));
  EXPECT_EQ(items[1].SZE_BRUTTO, 7000);
  EXPECT_EQ(items[1].SZE_EGYSEGAR, 7000);
  EXPECT_EQ(HostText(items[1].SZE_MEGNEV), HostText(items[0].SZE_MEGNEV));
  const auto rows = StockRows();
  // Two rows of the original, then two of the cancelling invoice.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(HostText(rows[2].KEL_ID), moved);  // the sheet where it lies now
  EXPECT_EQ(rows[2].KLST_ERTEK, 6000);
  // The sticker was not moved, so it keeps the descriptor it was invoiced with.
  EXPECT_EQ(HostText(rows[3].KEL_ID), stickerKel);
  EXPECT_EQ(HostText(rows[3].SZE_ID), HostText(items[1].SZE_ID));
  const auto links = CertLinks();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(HostText(links[1].SZF_ID), storno);
  EXPECT_EQ(HostText(links[1].TAN_ID), Id(1001));
}

// Every field of a record image of the log database as text, by the definition's field list.
std::vector<std::pair<std::string, std::string>> Fields(const char* record, const void* image) {
  // Built once and kept, as the definitions do not change between calls.
  static const std::vector<qordb::SchemaDatabase> dbs = schema::BuiltInDatabases();
  std::vector<std::pair<std::string, std::string>> out;
  for (const qordb::SchemaDatabase& db : dbs) {
    if (db.number != kLog) continue;
    for (const qordb::SchemaField& f : db.records[db.RecordPos(record)].fields) {
      const char* at = static_cast<const char*>(image) + f.offset;
      std::string text;
      if (f.type == 'c') {
        // A text that fills its field has no terminating zero, so the length is limited by the
        // field's.
        text.assign(at, strnlen(at, f.length));
      } else if (f.type == 'F') {
        double v;
        // Copied out byte by byte, because a field in a record image need not be aligned for its
        // type.
        std::memcpy(&v, at, sizeof v);
        text = std::to_string(v);
      } else {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        text = std::to_string(v);
      }
      out.emplace_back(f.name, text);
    }
  }
  // With a wrong record name or database there would be no fields, and a comparison of two empty
  // lists would pass without checking anything.
  EXPECT_FALSE(out.empty()) << record;
  return out;
}

// Each field of the cancelling row is the value the table gives, or else the cancelled row's.
void ExpectFieldByField(const char* record, const void* cancelled, const void* cancelling,
                        const std::map<std::string, std::string>& taken) {
  // Both images are read with the same definition, so equal positions mean the same field.
  const auto kept = Fields(record, cancelled), got = Fields(record, cancelling);
  ASSERT_EQ(kept.size(), got.size());
  // Counts the table's entries that were met, so that a misspelt field name in an expectation
  // fails instead of being ignored.
  size_t listed = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const auto row = taken.find(got[i].first);
    if (row != taken.end()) ++listed;
    EXPECT_EQ(got[i].second, row != taken.end() ? row->second : kept[i].second) << record << "." << got[i].first;
  }
  EXPECT_EQ(listed, taken.size()) << record << ": a listed field is not in the record";
}

// The invoice was issued under the company's first row; before it is cancelled the company's
// code, texts, address and contacts, the site (its key and identifier) and the certificate's
// customer all change. The cancelling invoice keeps what the cancelled one carried and takes
// the issuer's texts, address and contacts, the site and the number anew.
TEST_F(StornoBillTest, TheCancellingInvoiceKeepsTheCancelledCompanyCodeAndTakesTheIssuerAnew) {
  std::string original;
  ASSERT_EQ(CreateBill(Id(1001), false, &original), 0);
  // Copied before the cancellation, which changes the stored row's state.
  const SzamlaFej cancelled = Headers()[0];
  const SzamlaTetel cancelledItem = Items()[0];

  // 66 + 1 + 3 = 70 characters: the line fits whole, where cutting the street to 60 would show.
  const std::string street(66, 'K');  // with its house number longer than 60 + 1 + 20, within 80
  zovuzed::Cimek address{};
  SetHostText(address.CIM_ID, Id(120));
  SetHostText(address.CIM_IRSZAM, "1117");
  SetHostText(address.CIM_TELEPULES, "Budapest");
  SetHostText(address.CIM_KOZTER, street);
  SetHostText(address.CIM_HAZSZAM, "12.");
  ASSERT_EQ(Db().NewRec(kBase, &address, zovuzed::REC_Cimek), 0);
  zovuzed::CEGADAT company{};
  ASSERT_EQ(Db().FirstRec(kBase, company, zovuzed::REC_CEGADAT, zovuzed::KEY_CEGADAT_CEG_ID), 0);
  SetHostText(company.CEG_NEV, "Új Környezetvédelmi Kft.");
  SetHostText(company.CEG_ADAT1, "87654321-1-42");
  SetHostText(company.CEG_ADAT2, "Cg. 01-09-999999");
  SetHostText(company.CEG_ADAT3, "KSH 1234");
  SetHostText(company.CIM_ID, Id(120));
  // The one company field whose change must not reach the cancelling invoice: its SZF_CEGKOD_ID
  // stays Id(1).
  SetHostText(company.CEG_KOD_ID, Id(7));
  ASSERT_EQ(Db().ModRec(kBase, &company, zovuzed::REC_CEGADAT, zovuzed::KEY_CEGADAT_CEG_ID), 0);
  // The two contacts change their kind as well as their value. The fields of the old kinds must
  // come out empty, which shows that the contacts were not merely laid over the cancelled
  // invoice's.
  for (const auto& [id, kind, value] : {std::tuple{101, 3, "+36 1 555 0000"}, std::tuple{102, 5, "www.uj-ceg.hu"}}) {
    zovuzed::Elerhetoseg contact{};
    SetHostText(contact.ele_id, Id(id));
    ASSERT_EQ(Db().FindRec(kBase, contact, zovuzed::REC_Elerhetoseg, zovuzed::KEY_Elerhetoseg_ele_id), 0);
    SetHostText(contact.ELT_ID, Id(kind));
    SetHostText(contact.ELE_ADAT, value);
    ASSERT_EQ(Db().ModRec(kBase, &contact, zovuzed::REC_Elerhetoseg, zovuzed::KEY_Elerhetoseg_ele_id), 0);
  }
  // The row's own key changes, so it is deleted and inserted again instead of modified by that
  // key. The copy carries the counter along, which is why the next number is still 2 of 2026, now
  // behind the prefix "PE 1232".
  zovuzed::Partner site = Site();
  ASSERT_EQ(Db().DelRec(kBase, &site, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAR_ID), 0);
  SetHostText(site.PAR_ID, Id(109));
  SetHostText(site.PAR_AZONOSITO, "2");
  ASSERT_EQ(Db().NewRec(kBase, &site, zovuzed::REC_Partner), 0);
  // None of these fields is in the table below, so the cancelling invoice must show the plate,
  // customer, clerk and mileage of the cancelled one, not these.
  ecknaplo::Tanusitvany t = Certificate(1001);
  SetHostText(t.TAN_RENDSZAM, "XYZ-999");
  SetHostText(t.TAN_UF_NEV, "Kiss Anna");
  SetHostText(t.TAN_UGYINTEZO, "U0202");
  t.TAN_KILOMETER = 1;
  SaveCertificate(t);
  qordb::SetClock(kJan15Noon + 86400);

  std::string storno;
  ASSERT_EQ(StornoBill(original, &storno), 0);
  const auto headers = Headers();
  ASSERT_EQ(headers.size(), 2u);
  const SzamlaFej& h = headers[1];
  EXPECT_EQ(HostText(h.SZF_CEGKOD_ID), Id(1));
  // Made with the same conversion that Fields uses for floating point values, so the texts can be
  // compared directly.
  const std::string now = std::to_string(20260116110000.0);
  ExpectFieldByField("SZAMLA_FEJ", &cancelled, &h,
                     {{"SZF_ID", storno},
                      {"SZA_ID", bill::kCancelling},
                      {"PAR_ID", Id(109)},
                      {"SZF_KELT", now},
                      {"SZF_DATUM2", now},
                      {"SZF_DATUM3", now},
                      {"SZF_SZAMLASZAM", "PE 123200002/26"},
                      {"SZF_JELZO", "0"},
                      {"SZF_ADOSZAM", "87654321-1-42"},
                      {"SZF_CEGADAT2", "Cg. 01-09-999999"},
                      {"SZF_CEGADAT3", "KSH 1234"},
                      {"SZF_ELER1", ""},
                      {"SZF_ELER3", "+36 1 555 0000"},
                      {"SZF_ELER4", ""},
                      {"SZF_ELER5", "www.uj-ceg.hu"},
                      {"SZF_ID_STORIG", original},
                      {"SZF_NEV", "Új Környezetvédelmi Kft."},
                      {"SZF_IRSZ", "1117"},
                      {"SZF_TELEPUL", "Budapest"},
                      {"SZF_KOZTERHSZ", street + " 12."},
                      {"SZF_JEL", "TN"}});
  // The cancelled invoice changed its state only.
  ExpectFieldByField("SZAMLA_FEJ", &cancelled, &headers[0], {{"SZA_ID", bill::kCancelled}});
  const auto items = Items();
  ASSERT_EQ(items.size(), 2u);
  // The table below takes this id from the row itself and cannot prove it. That it is filled and
  // differs from the original's is checked here and after the comparison.
  EXPECT_NE(HostText(items[1].SZE_ID), "");
  ExpectFieldByField("SZAMLA_TETEL", &cancelledItem, &items[1],
                     {{"SZE_ID", HostText(items[1].SZE_ID)}, {"SZF_ID", storno}});
  EXPECT_NE(HostText(items[1].SZE_ID), HostText(cancelledItem.SZE_ID));
}

// Refused before any level is begun: the caller's transaction commits the rest of its work.
TEST_F(StornoBillTest, ARefusalLeavesTheCallersTransactionWhole) {
  // Leaves one invoice in each state that cannot be cancelled: the original is cancelled by now,
  // the second is a cancelling one. An id without an invoice makes the third case.
  std::string original, storno;
  ASSERT_EQ(CreateBill(Id(1001), false, &original), 0);
  ASSERT_EQ(StornoBill(original, &storno), 0);
  const Written before = Snapshot();
  ASSERT_EQ(Db().BeginTransaction("MarkIglap"), 0);
  // The work that has to survive: an invoice made in the caller's transaction before the refusals.
  ASSERT_EQ(CreateBill(Id(1001), true), 0);
  std::string out = "unchanged";
  for (const std::string& id : {original, storno, Id(4242)}) EXPECT_EQ(StornoBill(id, &out), 10002) << id;
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(Db().GetDepth(), 1);
  // The commit holds here because no inner level has failed, unlike after a failing write, where
  // the same call rolls everything back.
  ASSERT_EQ(Db().EndTransaction(1), 0);
  const Written after = Snapshot();
  EXPECT_EQ(after.headers, before.headers + 1);
  // One sequence further: the counter grows by 100 per invoice within a year.
  EXPECT_EQ(after.counter, before.counter + 100);
}

// The demo station as the host makes it: the seed data and the host's own seeds, whose cash-desk
// history and settled log hold invoices.
class DemoStationInvoicesTest : public coretest::SeededShared {
 protected:
  void SetUp() override {
    SeededShared::SetUp();
    // The demo seeds come first and the host's after them. The test of the counter row relies on
    // this order when it takes the second site row as the host's.
    seeds = schema::ReadSeeds(EC_SEED_DIR);
    for (schema::Seed& seed : schema::ReadSeeds(EC_STATION_SEED_DIR)) seeds.push_back(std::move(seed));
    std::string why;
    ASSERT_EQ(schema::LoadSeeds(handle, seeds, schema::BuiltInDatabases(), &why), 0) << why;
  }
  DbHandler& Db() { return *shared->Db; }
  template <class T>
  std::vector<T> All(int db, int recType) {
    return AllRows<T>(Db(), db, recType);
  }
  // Kind 1 is the site. The partner of kind 2 gives the identifier that stands before the site's
  // in the number.
  zovuzed::Partner Partner(int kind) {
    zovuzed::Partner p{};
    SetHostText(p.PAT_ID, Id(kind));
    EXPECT_EQ(Db().FindRec(kBase, p, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID), 0);
    return p;
  }
  // The invoice numbers' prefix the station's identifiers give.
  std::string Prefix() {
    const zovuzed::Partner site = Partner(1);
    ecknaplo::Megyekod county{};
    // Both are the same key field, so the bytes are taken over as they are.
    std::memcpy(county.MEK_ID, site.MEK_ID, sizeof county.MEK_ID);
    EXPECT_EQ(Db().FindRec(kLog, county, ecknaplo::REC_Megyekod, ecknaplo::KEY_Megyekod_MEK_ID), 0);
    return bill::NumberPrefix(HostText(county.MEK_RKOD), HostText(Partner(2).PAR_AZONOSITO),
                              HostText(site.PAR_AZONOSITO));
  }
  std::vector<schema::Seed> seeds;
};

// Each seeded invoice is what invoicing writes: its number the prefix and "%05i/%02i" of a
// sequence and the year it was issued in, its totals its items' amounts, each item's amounts
// its price, quantity and rate, its price its stock rows' values; a cancelling invoice repeats
// the totals of the one it cancels. The site's counter stands beyond every seeded number of its
// year, and the next invoice takes a number none of them has.
TEST_F(DemoStationInvoicesTest, SeededInvoicesAgreeWithInvoicingAndTheCounter) {
  const auto headers = All<SzamlaFej>(kLog, ecknaplo::REC_SZAMLA_FEJ);
  const auto items = All<SzamlaTetel>(kLog, ecknaplo::REC_SZAMLA_TETEL);
  const auto stockRows = All<ecknaplo::KESZLEI_SZAMLATET>(kLog, ecknaplo::REC_KESZLEI_SZAMLATET);
  ASSERT_GE(headers.size(), 4u);
  const std::string prefix = Prefix();
  const zovuzed::Partner site = Partner(1);
  // Sorted by year and then sequence, so its last element belongs to the latest year.
  std::set<std::pair<int, int>> numbered;  // year, sequence
  std::map<std::string, const SzamlaFej*> byId;
  for (const SzamlaFej& h : headers) byId[HostText(h.SZF_ID)] = &h;
  for (const SzamlaFej& h : headers) {
    const std::string id = HostText(h.SZF_ID), number = HostText(h.SZF_SZAMLASZAM);
    // Dividing by 1e10 drops month, day and time: 20260115110000 becomes 2026, and the remainder
    // by 100 is 26.
    const int yy = static_cast<int>(h.SZF_KELT / 1e10) % 100;
    int sequence = 0, year = -1;
    ASSERT_EQ(number.rfind(prefix, 0), 0u) << id << " " << number;
    ASSERT_EQ(std::sscanf(number.c_str() + prefix.size(), "%5d/%2d", &sequence, &year), 2) << number;
    // Builds the number again from its parts. Handing TakeNumber a counter of that sequence and
    // year returns the sequence itself, so 326 gives "00003/26"; a seeded number with other
    // padding or prefix would differ.
    EXPECT_EQ(number, bill::ComposeNumber(prefix, bill::TakeNumber(sequence * 100 + yy, yy).counterPart)) << number;
    EXPECT_EQ(year, yy) << number;
    EXPECT_GE(sequence, 1) << number;
    // The insertion fails when year and sequence are already there, which reveals a number seeded
    // twice.
    EXPECT_TRUE(numbered.emplace(year, sequence).second) << number << " given twice";
    EXPECT_EQ(HostText(h.SZF_KOD1_ID), Id(1)) << id;
    EXPECT_EQ(HostText(h.SZF_KOD2_ID), Id(1)) << id;
    EXPECT_EQ(HostText(h.PAR_ID), HostText(site.PAR_ID)) << id;
    EXPECT_EQ(h.SZF_DATUM2, h.SZF_KELT) << id;
    EXPECT_EQ(h.SZF_DATUM3, h.SZF_KELT) << id;
    EXPECT_EQ(HostText(h.SZF_JEL), "TN") << id;

    double net = 0, vat = 0, gross = 0;
    int itemCount = 0;
    for (const SzamlaTetel& item : items) {
      if (HostText(item.SZF_ID) != id) continue;
      ++itemCount;
      // A copy is recalculated from price, quantity and rate, so the seeded amounts stay available
      // for comparison.
      SzamlaTetel computed = item;
      bill::ComputeAmounts(computed);
      EXPECT_EQ(item.SZE_NETTO, computed.SZE_NETTO) << id;
      EXPECT_EQ(item.SZE_EGYSEGAR2, computed.SZE_EGYSEGAR2) << id;
      EXPECT_EQ(item.SZE_NETTO2, computed.SZE_NETTO2) << id;
      EXPECT_EQ(item.SZE_AFA, computed.SZE_AFA) << id;
      EXPECT_EQ(item.SZE_BRUTTO, computed.SZE_BRUTTO) << id;
      double price = 0;
      int linked = 0;
      for (const auto& row : stockRows)
        if (HostText(row.SZE_ID) == HostText(item.SZE_ID)) price += row.KLST_ERTEK, ++linked;
      // An item without stock rows has nothing to compare its price with and passes.
      if (linked) {
        EXPECT_EQ(item.SZE_EGYSEGAR, price) << id;
      }
      net += item.SZE_NETTO, vat += item.SZE_AFA, gross += item.SZE_BRUTTO;
    }
    EXPECT_EQ(itemCount, 1) << id;
    EXPECT_EQ(h.SZF_NETTO, net) << id;
    EXPECT_EQ(h.SZF_AFA, vat) << id;
    EXPECT_EQ(h.SZF_BRUTTO, gross) << id;
    EXPECT_GT(h.SZF_BRUTTO, 0) << id;

    const std::string state = HostText(h.SZA_ID), cancels = HostText(h.SZF_ID_STORIG);
    // Holds in both directions: a cancelling invoice names the one it cancels, and no other
    // invoice names one.
    EXPECT_EQ(state == bill::kCancelling, !cancels.empty()) << id;
    if (!cancels.empty()) {
      // Must stop the test here, since the next line would otherwise insert and dereference a null
      // pointer.
      ASSERT_TRUE(byId.count(cancels)) << id;
      const SzamlaFej& cancelled = *byId[cancels];
      EXPECT_EQ(HostText(cancelled.SZA_ID), bill::kCancelled) << id;
      EXPECT_EQ(cancelled.SZF_NETTO, h.SZF_NETTO) << id;
      EXPECT_EQ(cancelled.SZF_BRUTTO, h.SZF_BRUTTO) << id;
      EXPECT_EQ(HostText(cancelled.UBFT_ID), HostText(h.UBFT_ID)) << id;
    }
  }

  // The counter packs sequence and year. At 426 the year is 26 and the next sequence 4, so the
  // seeded numbers of 2026 have to be below 4.
  const int counterYear = site.PAR_SZAMLASZAM % 100;
  for (const auto& [year, sequence] : numbered)
    if (year == counterYear) {
      EXPECT_LT(sequence, site.PAR_SZAMLASZAM / 100) << sequence << "/" << year;
    }
  // If the counter's year were older than the latest seeded invoice's, the next invoice would
  // restart at 1 and repeat a number.
  EXPECT_EQ(counterYear, numbered.rbegin()->first);

  // The next invoice of the year of the latest seeded ones.
  qordb::SetClock(1797249600);  // 2026-12-14 12:00 UTC
  std::string next;
  // Proves the counter in use and not just by its value: the number really given must not be among
  // the seeded ones.
  ASSERT_EQ(CreateBill(Id(9011), false, &next), 0);
  SzamlaFej h{};
  SetHostText(h.SZF_ID, next);
  // Found by the returned id, so the check does not depend on where the new row stands among the
  // seeded ones.
  ASSERT_EQ(Db().FindRec(kLog, h, ecknaplo::REC_SZAMLA_FEJ, ecknaplo::KEY_SZAMLA_FEJ_SZF_ID), 0);
  const std::string number = HostText(h.SZF_SZAMLASZAM);
  int sequence = 0, year = 0;
  ASSERT_EQ(std::sscanf(number.c_str() + prefix.size(), "%5d/%2d", &sequence, &year), 2) << number;
  EXPECT_EQ(year, 26);
  EXPECT_FALSE(numbered.count({year, sequence})) << number << " was seeded";
}

// The host's seeds set the site's invoice counter by repeating the demo seed's site row: every
// other value is the demo seed's.
TEST_F(DemoStationInvoicesTest, TheCounterRowRepeatsTheDemoSite) {
  std::vector<std::map<std::string, std::string>> siteRows;
  for (const schema::Seed& seed : seeds)
    for (const schema::SeedTable& table : seed.tables)
      if (table.record == "Partner")
        for (const schema::SeedRow& row : table.rows) {
          // Keyed by column name, so the two seed files may list their columns in a different
          // order.
          std::map<std::string, std::string> cells;
          for (size_t i = 0; i < table.columns.size(); ++i) cells[table.columns[i]] = row.cells[i];
          if (cells["PAT_ID"] == "@1") siteRows.push_back(cells);
        }
  // One row from each set of seeds; a third would leave open which one sets the counter.
  ASSERT_EQ(siteRows.size(), 2u);
  // Sequence 4 of 2026 comes next.
  EXPECT_EQ(siteRows[1]["PAR_SZAMLASZAM"], "426");
  // The counter is the one intended difference. Once it is taken out of both rows, the maps must
  // agree in their columns as well as their values, so a change to the demo site has to be
  // repeated in the host's seeds.
  siteRows[0].erase("PAR_SZAMLASZAM");
  siteRows[1].erase("PAR_SZAMLASZAM");
  EXPECT_EQ(siteRows[0], siteRows[1]);
}

// The same three refusals without a surrounding transaction. The snapshot shows that they use up
// no number.
TEST_F(StornoBillTest, CancelledAndCancellingInvoicesAreRefused) {
  std::string original, storno;
  ASSERT_EQ(CreateBill(Id(1001), false, &original), 0);
  ASSERT_EQ(StornoBill(original, &storno), 0);
  const Written before = Snapshot();
  std::string out = "unchanged";
  EXPECT_EQ(StornoBill(original, &out), 10002);  // ...5
  EXPECT_EQ(StornoBill(storno, &out), 10002);    // ...4
  EXPECT_EQ(StornoBill(Id(4242), &out), 10002);  // no such invoice
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(StornoBillTest, AFailingWriteLeavesTheInvoiceIssued) {
  std::string original;
  // This invoice also creates the id counters, so the fault below hits the cancelling invoice's
  // own writes without PrepareCounters.
  ASSERT_EQ(CreateBill(Id(1001), false, &original), 0);
  const Written before = Snapshot();
  qordb::SetFault("NewRec", 10019, 1);
  std::string out = "unchanged";
  EXPECT_EQ(StornoBill(original, &out), 10019);
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(Snapshot(), before);
  // The snapshot counts rows and would miss a changed state. The original must still be issued, or
  // it could not be cancelled in a second attempt.
  EXPECT_EQ(HostText(Headers()[0].SZA_ID), bill::kIssued);
  EXPECT_EQ(Db().GetDepth(), 0);
}

}  // namespace
