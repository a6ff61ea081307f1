/*
 * Runs the builder of the cash summary against a test database and checks the head it collects,
 * not the printed pages. A request names either one log (StartNap) or a date range with a log
 * state (StartType). Run catches the finished report in the ShowReport hook and copies its head,
 * which the tests then compare with the rows they added or the fixture seeded. Failing requests
 * are checked for their error and for showing no report.
 */
#include "docreports/rdm_BizOssz.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "docreports/qr_BizOssz.h"
#include "docreports/tests/DocReportsFixture.h"
#include "foundation/IniHandler.h"
#include "platform/qordb/QorDbHost.h"

namespace {

using doctest::Id;
using qorDate::QorDate;

// Keeps the head of the last report shown. Each Run uses a new builder, so no state of an earlier
// request reaches the next one except through the database.
class BizOsszTest : public doctest::ReportDb {
 protected:
  // Runs the request on a fresh builder; the shown head, or none.
  template <class F>
  bool Run(F&& request) {
    // Only the flag is reset: after a request that finds nothing, head still holds the previous
    // report's data. Check the result before reading head.
    shown = false;
    RdmBizOssz builder(shared->GetDbDescMap());
    builder.ShowReport = [this](TQuickRep* report) {
      // A copy, because the builder is gone when Run returns. The cast relies on this builder
      // passing a TqrBizOssz to the hook.
      head = static_cast<TqrBizOssz*>(report)->Head;
      shown = true;
    };
    const bool result = request(builder);
    // A request must return true exactly when it showed a report. A request that throws skips this
    // check, so those tests look at shown themselves.
    EXPECT_EQ(result, shown);
    return result;
  }
  std::vector<std::string> Numbers() const {
    std::vector<std::string> out;
    for (const BizOsszItem& item : head.Items) out.push_back(item.BizNum);
    return out;
  }
  bool shown = false;
  BizOsszHead head;
};

TEST_F(BizOsszTest, EachInvoiceTakesItsKindByTheFirstRuleThatApplies) {
  AddLog(110, 1, "B9900000000001");
  // The rows show the precedence. A replacement decides first, whatever the result. Next a
  // stock-linked item makes the invoice a first registration or a certificate issue, by firstReg.
  // Without such an item, result 3 gives a failed inspection even with firstReg 1 (row 6), and
  // result 1 a measurement only (row 7).
  struct Case {
    const char* number;
    int replacement;      // 0: none
    bool firstUnlinked;   // an item without stock before the linked one
    int stock;            // 0: no stock-linked item
    // An empty sheet and "0" both count as no sheet: the line then shows the name of its kind, as
    // in the first and last rows.
    const char* sheet;
    int result;
    char firstReg;
    TanTip tip;
    const char* iglap;
  } cases[] = {
      {"RR0000000001/26", 1, false, 0, "", 1, 0, ttIglapPotlas, "Igazolólap pótlás"},
      {"RR0000000002/26", 2, false, 302, "B26002", 1, 0, ttPlakettPotlas, "B26002"},
      {"RR0000000003/26", 3, false, 303, "B26003", 1, 0, ttTanusitvanyKiadas, "B26003"},
      {"RR0000000004/26", 0, true, 304, "B26004", 1, 1, ttElsoForgalomba, "B26004"},
      {"RR0000000005/26", 0, true, 305, "B26005", 3, 0, ttTanusitvanyKiadas, "B26005"},
      {"RR0000000006/26", 0, false, 0, "", 3, 1, ttSikertelenVizsgalat, "Sikertelen vizsgálat"},
      {"RR0000000007/26", 0, false, 0, "", 1, 0, ttCsakMeres, "Csak mérés"},
      {"RR0000000008/26", 0, false, 308, "0", 1, 0, ttTanusitvanyKiadas, "Tanúsítvány kiadás"},
  };
  // Raised before use, so the rows get 301 to 308 and the stock numbers in the table match their
  // row. Certificate and invoice share the number.
  int n = 300;
  for (const Case& c : cases) {
    ++n;
    AddCertificate(n, 110, 20261010, "U0201", c.result, c.firstReg);
    if (c.replacement) AddReplacement(c.replacement, n);
    AddInvoice(n, n, 20261010100000, c.number, 1000);
    // For row 4 this adds item 3040 without stock ahead of the linked 3041; the kind and sheet
    // must still come from 3041.
    if (c.firstUnlinked) AddItem(n * 10, n);
    AddItem(n * 10 + 1, n, c.stock, c.sheet);
  }
  ASSERT_TRUE(Run([](RdmBizOssz& b) { return b.StartNap(Id(110)); }));
  EXPECT_EQ(head.FromTo, "Napló száma: B9900000000001");
  ASSERT_EQ(head.Items.size(), std::size(cases));
  // Looked up by number, so this test does not depend on the order of the lines. The pointers lead
  // into head.Items and hold until the next Run replaces head.
  std::map<std::string, const BizOsszItem*> byNumber;
  for (const BizOsszItem& item : head.Items) byNumber[item.BizNum] = &item;
  for (const Case& c : cases) {
    // Must stop the test here: operator[] below would add a null pointer for a missing number, and
    // it would be dereferenced.
    ASSERT_TRUE(byNumber.count(c.number)) << c.number;
    EXPECT_EQ(byNumber[c.number]->Tip, c.tip) << c.number;
    EXPECT_EQ(byNumber[c.number]->IglapAzon, c.iglap) << c.number;
  }
}

// Uses the seeded invoices. Moving both ends one day on, from 2-5 to 3-6 October, drops the first
// invoice and takes in the third, which proves that both end days count. An empty list means that
// the request must return false.
TEST_F(BizOsszTest, ThePeriodIsTheInvoiceDateBothEndsIncludedWithinTheChosenLogs) {
  struct Case {
    const char* what;
    QorDate from, to;
    char state;
    std::vector<std::string> numbers;
  } cases[] = {
      {"closed, first two days", QorDate(2026, 10, 2), QorDate(2026, 10, 5), 1,
       {"PE 123100001/26", "PE 123100002/26"}},
      {"closed, a day on", QorDate(2026, 10, 3), QorDate(2026, 10, 6), 1, {"PE 123100002/26", "PE 123100003/26"}},
      {"every log, one day", QorDate(2026, 10, 6), QorDate(2026, 10, 6), 2, {"PE 123100003/26"}},
      {"open logs", QorDate(2026, 1, 1), QorDate(2026, 12, 31), 0, {}},
      {"closed, before", QorDate(2026, 9, 1), QorDate(2026, 10, 1), 1, {}},
  };
  for (const Case& c : cases) {
    const bool found = Run([&](RdmBizOssz& b) { return b.StartType(c.from, c.to, c.state); });
    EXPECT_EQ(found, !c.numbers.empty()) << c.what;
    if (found) {
      EXPECT_EQ(Numbers(), c.numbers) << c.what;
    }
  }
  // The last two cases found nothing, so this is still the head of the third case.
  EXPECT_EQ(head.FromTo, "2026.10.06. - 2026.10.06.");
}

// The invoices of 2027.01.10 - 2027.01.12 (local time; stored in universal time) from the
// first second of the first day to the last second of the last day, over logs inserted out of
// their key order; one number on several logs' certificates keeps the logs' order among equals.
TEST_F(BizOsszTest, APeriodTakesTheInvoicesWithinItsBoundsFromEveryLogInTheSelectionsOrder) {
  // Local time is one hour ahead in January: 23:00:00 stored on the 9th is midnight opening the
  // 10th, and 22:59:59 on the 12th is the last second of that day.
  AddLog(122, 2, "B9900000000022");
  AddLog(123, 1, "B9900000000023");  // open
  AddLog(121, 2, "B9900000000021");
  const struct {
    int id, log;
    double kelt;
    const char* number;
  } invoices[] = {{401, 121, 20270109225959, "RP0000000001/27"},   // the day before
                  {402, 121, 20270109230000, "RP0000000002/27"},   // the first second
                  {403, 122, 20270112225959, "RP0000000003/27"},   // the last second
                  {404, 122, 20270112230000, "RP0000000004/27"},   // the day after
                  {406, 121, 20270111120000, "RP0000000005/27"},
                  {407, 123, 20270111120000, "RP0000000005/27"},
                  {405, 122, 20270111120000, "RP0000000005/27"}};
  for (const auto& invoice : invoices) {
    AddCertificate(invoice.id, invoice.log, 20270111, "U0201");
    // The id is also the amount, which tells apart the three invoices that share the number
    // RP0000000005/27.
    AddInvoice(invoice.id, invoice.id, invoice.kelt, invoice.number, invoice.id);
  }
  // By state (0 open, 1 closed, 2 every log): the sums, which name the invoices.
  const struct {
    char state;
    std::vector<double> sums;
  } cases[] = {{2, {402, 403, 405, 407, 406}},  // the logs as added: 122, 123, 121
               {1, {402, 403, 405, 406}},
               {0, {407}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Run([&](RdmBizOssz& b) { return b.StartType(QorDate(2027, 1, 10), QorDate(2027, 1, 12), c.state); }))
        << int(c.state);
    std::vector<double> sums;
    for (const BizOsszItem& item : head.Items) sums.push_back(item.Sum);
    EXPECT_EQ(sums, c.sums) << int(c.state);
  }
  // Left by the last case, the open logs, where 407 is the one invoice.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"RP0000000005/27"}));
  ASSERT_TRUE(Run([](RdmBizOssz& b) { return b.StartType(QorDate(2027, 1, 10), QorDate(2027, 1, 12), 2); }));
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"RP0000000002/27", "RP0000000003/27", "RP0000000005/27",
                                                 "RP0000000005/27", "RP0000000005/27"}));
  // The day after is the next period's first day.
  ASSERT_TRUE(Run([](RdmBizOssz& b) { return b.StartType(QorDate(2027, 1, 13), QorDate(2027, 1, 20), 2); }));
  // Invoice 404, stored at 23:00:00 on the 12th, is midnight of the 13th in local time.
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"RP0000000004/27"}));
  EXPECT_FALSE(Run([](RdmBizOssz& b) { return b.StartType(QorDate(2027, 1, 14), QorDate(2027, 1, 20), 2); }));
}

// The server refusing a log's insertion number ends the request with its error; nothing is
// shown in a wrong order.
// One log per form of the invoice number (the prefix of county code, station and site
// identifiers has no fixed length): the invoices of October and December 2029, one of them
// the first of a six-digit sequence, and of January 2030, inserted last first, are listed in
// the order they were numbered.
TEST_F(BizOsszTest, InvoicesAreListedByTheirYearAndNumberWhateverTheNumbersLength) {
  // Sorting as plain text would put 00001/30 before 00098/29, so the year has to be compared
  // before the sequence. The length cannot separate prefix from sequence either: "PE 123" with
  // 100000 reads the same as "PE 1231" with 00000.
  const char* prefixes[] = {"PE 123", "PE 1231", "PE 12341", "PE 123412", "PE 1234123", "PE 12341234"};
  const struct {
    int sequence;
    double kelt;
    int year;
  } numbered[] = {
      {1, 20300105100000, 30},       // January 2030
      {100000, 20291230100000, 29},  // December 2029
      {102, 20291201100000, 29},     // December 2029
      {98, 20291015100000, 29},      // October 2029
  };
  // One counter serves logs, certificates and invoices: the first log is 601 with invoices 602 to
  // 605, the next log 606.
  int id = 600;
  for (const char* prefix : prefixes) {
    const int log = ++id;
    AddLog(log, 2, ("B99000000" + std::to_string(log)).c_str());
    std::vector<std::string> given;
    for (const auto& n : numbered) {
      char number[32];
      std::snprintf(number, sizeof number, "%s%05i/%02i", prefix, n.sequence, n.year);
      // The rows run from last to first, so inserting at the front leaves the expected order: 98,
      // 102, 100000, then 1 of the next year.
      given.insert(given.begin(), number);
      ++id;
      // Dividing drops the time of day: 20300105100000 becomes 20300105.
      AddCertificate(id, log, static_cast<int32_t>(n.kelt / 1000000), "U0201");
      AddInvoice(id, id, n.kelt, number, 1000);
    }
    ASSERT_TRUE(Run([&](RdmBizOssz& b) { return b.StartNap(Id(log)); })) << prefix;
    EXPECT_EQ(Numbers(), given) << prefix;
  }
}

TEST_F(BizOsszTest, ARefusedInsertionNumberEndsThePeriodRequest) {
  AddLog(121, 2, "B9900000000021");
  AddCertificate(402, 121, 20270111, "U0201");
  AddInvoice(402, 402, 20270110120000, "RP0000000002/27", 402);
  // Makes the lookup of a log's insertion number fail. The same request succeeds once the fault is
  // cleared, so the error comes from the fault and not from the rows.
  qordb::SetFault("GetRecOrder", 10010, 1);
  EXPECT_THROW(Run([](RdmBizOssz& b) { return b.StartType(QorDate(2027, 1, 10), QorDate(2027, 1, 12), 2); }),
               QorExceptBase);
  qordb::ClearFaults();
  EXPECT_FALSE(shown);
  ASSERT_TRUE(Run([](RdmBizOssz& b) { return b.StartType(QorDate(2027, 1, 10), QorDate(2027, 1, 12), 2); }));
  EXPECT_EQ(Numbers(), (std::vector<std::string>{"RP0000000002/27"}));
}

// The seeded log holds 6000, 3000 and the cancelling -3000. The cancelling invoice counts under
// the kind of the one it cancels, so that kind stays listed with a sum of 0 and the total is 6000.
TEST_F(BizOsszTest, ACancellingInvoiceIsNegativeWithTheCancelledNumberAndTheKindsAreTotalled) {
  ASSERT_TRUE(Run([](RdmBizOssz& b) { return b.StartNap(Id(9003)); }));
  ASSERT_EQ(head.Items.size(), 3u);
  const BizOsszItem& cancelling = head.Items[2];
  EXPECT_EQ(cancelling.BizNum, "PE 123100003/26");
  EXPECT_EQ(cancelling.BizNumRef, "PE 123100002/26");
  EXPECT_EQ(cancelling.Sum, -3000);
  EXPECT_EQ(cancelling.Tip, ttSikertelenVizsgalat);
  EXPECT_EQ(cancelling.Date.DateStr(true), "2026.10.06.");
  EXPECT_TRUE(head.Items[0].BizNumRef.empty());
  EXPECT_EQ(head.Total, 6000);
  ASSERT_EQ(head.Types.size(), 2u);
  EXPECT_EQ(head.Types[ttTanusitvanyKiadas].Name, "Tanúsítvány kiadás összesen:");
  EXPECT_EQ(head.Types[ttTanusitvanyKiadas].Sum, 6000);
  EXPECT_EQ(head.Types[ttSikertelenVizsgalat].Sum, 0);
  EXPECT_EQ(head.PartnerNev, "Minta Kft. budaörsi telephelye");
  EXPECT_EQ(head.PartnerAzon, "1231");
  EXPECT_EQ(head.PartnerCim, "2040. Budaörs, Ipari park utca 3.");
}

TEST_F(BizOsszTest, AnInvoiceOfTwoCertificatesCountsTwice) {
  // Ties the seeded invoice of 6000 to a second certificate. It is listed once for each
  // certificate, and its amount enters the total each time: 12000.
  LinkInvoice(9101, 9013);
  ASSERT_TRUE(Run([](RdmBizOssz& b) { return b.StartNap(Id(9003)); }));
  const std::vector<std::string> numbers = Numbers();
  EXPECT_EQ(std::count(numbers.begin(), numbers.end(), "PE 123100001/26"), 2);
  EXPECT_EQ(head.Total, 12000);
}

TEST_F(BizOsszTest, AMissingCancelledInvoiceEndsTheRequestWithCode17) {
  // The last argument refers to invoice 149, which does not exist.
  AddInvoice(150, 9013, 20261007100000, "PE 123100009/26", 500, 4, 1, 149);
  try {
    Run([](RdmBizOssz& b) { return b.StartNap(Id(9003)); });
    FAIL() << "no exception";
  } catch (const QorExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 17);
    // The message has to name the missing invoice, so that the broken reference can be found.
    EXPECT_NE(std::string(e.what()).find(Id(149)), std::string::npos) << e.what();
  }
  EXPECT_FALSE(shown);
}

// Finding nothing is an ordinary result, not an error: an unknown log and a log without invoices
// both return false and throw nothing.
TEST_F(BizOsszTest, AnUnknownLogOrAStateWithoutLogsShowsNothing) {
  EXPECT_FALSE(Run([](RdmBizOssz& b) { return b.StartNap(Id(999)); }));
  AddLog(111, 1, "B9900000000002");  // an open log without invoices
  EXPECT_FALSE(Run([](RdmBizOssz& b) { return b.StartNap(Id(111)); }));
}

// Runs in the fixture's own folder, because Vod.ini is opened by a bare name and so looked up in
// the working directory.
class StationIdTest : public BizOsszTest {
 protected:
  void SetUp() override {
    BizOsszTest::SetUp();
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir.Linux(""));
  }
  void TearDown() override {
    // The working directory belongs to the whole process: it is put back before the base fixture
    // is torn down, and later tests start where they expect.
    std::filesystem::current_path(old);
    BizOsszTest::TearDown();
  }
  std::filesystem::path old;
};

TEST_F(StationIdTest, WithoutAStationRowTheIdentifierComesFromVodIni) {
  DeletePartner(2);
  {
    // The file does not exist yet, hence ihAllowMissing. Save must run before the request, which
    // reads the identifier from disk.
    std::unique_ptr<IniHandlerEx> vod(IniHandlerEx::Create("Vod.ini", IniOptions{ihAllowMissing}, nullptr));
    vod->Write("VOD", "TelepitoKod", "TK-0042");
    vod->Save();
  }
  ASSERT_TRUE(Run([](RdmBizOssz& b) { return b.StartNap(Id(9003)); }));
  EXPECT_EQ(head.PartnerAzon, "TK-0042");
  EXPECT_EQ(head.PartnerNev, "Minta Kft. budaörsi telephelye");
}

TEST_F(StationIdTest, WithoutVodIniOrWithoutASiteRowTheRequestFails) {
  // With no station row and no Vod.ini written, the identifier has no source left, and the error
  // of the settings file reaches the caller.
  DeletePartner(2);
  try {
    Run([](RdmBizOssz& b) { return b.StartNap(Id(9003)); });
    FAIL() << "no exception";
  } catch (const QorIniExcept& e) {
    EXPECT_GE(e.GetCode(), 550);
    EXPECT_LE(e.GetCode(), 552);
  }
}

TEST_F(BizOsszTest, AStationWithoutASiteRowFailsWithCode17) {
  // Removes the site row but keeps the station row. Vod.ini can replace only the identifier, so a
  // missing site ends the request.
  DeletePartner(1);
  try {
    Run([](RdmBizOssz& b) { return b.StartNap(Id(9003)); });
    FAIL() << "no exception";
  } catch (const QorExceptBaseArg& e) {
    EXPECT_EQ(e.GetCode(), 17);
  }
}

}  // namespace
