// The clerks' spoilage statistics: the six-month period, what counts as an issue and as a
// spoiled sheet, the rating table, the run flag, and the report's order and empty case.
#include "docreports/dm_UgyiRont.h"

#include <gtest/gtest.h>

#include "testsupport/LayoutCheck.h"

#include "docreports/tests/DocReportsFixture.h"

namespace {

using doctest::Id;
using doctest::SetHostText;
using doctest::Utc;

class UgyiRontTest : public doctest::ReportDb {
 protected:
  void SetUp() override {
    ReportDb::SetUp();
    dm = new TdmUgyiRont(nullptr);
    dm->Init(true);
    dm->ShowReport = [this](TQuickRep* report) {
      ++reports;
      if (onShow) onShow(report);
    };
    qordb::SetClock(Utc(2026, 12, 12, 12));
  }
  void TearDown() override {
    delete dm;
    ReportDb::TearDown();
  }
  void AddClerk(int id, const char* code, const char* name, int kind = 2) {
    zovuzed::Dolgozo d{};
    SetHostText(d.DOL_ID, Id(id));
    SetHostText(d.DGT_ID, Id(kind));
    SetHostText(d.DOL_NEV, name);
    SetHostText(d.DOL_AZONOSITO, code);
    Insert(zovuzed::kDbNumber, zovuzed::REC_Dolgozo, d);
  }
  // A report's preview: counted in *previews, laid out, its layout checked, then handed to
  // check.
  static std::function<void(TQuickRep*)> LaidOut(int* previews, std::function<void(TQuickRep*)> check = {}) {
    return [previews, check](TQuickRep* r) {
      ++*previews;
      r->Prepare();
      ectest::ExpectReadableLayout(r->QRPrinter->Pages);
      if (check) check(r);
    };
  }
  std::string Value(const char* clerk, const char* key) {
    const auto entry = dm->Result.find(clerk);
    if (entry == dm->Result.end()) return "<no clerk>";
    const auto value = entry->second.find(key);
    return value == entry->second.end() ? "<none>" : value->second;
  }
  TdmUgyiRont* dm = nullptr;
  int reports = 0;
  std::function<void(TQuickRep*)> onShow;
};

TEST(UgyiRontRating, TheRatingTableRowByRow) {
  struct Case {
    long spoiled, issued;
    const char* percentage;
    const char* rating;
  } cases[] = {
      {3, 3, "100.00%", "Megfelelő"},   {3, 100, "3.00%", "Megfelelő"},     {4, 100, "4.00%", "Nem megfelelő"},
      {4, 400, "1.00%", "Megfelelő"},   {4, 399, "1.00%", "Megfelelő"},     {5, 400, "1.25%", "Nem megfelelő"},
      {1, 3, "33.33%", "Megfelelő"},    {2, 3, "66.67%", "Megfelelő"},      {1, 0, "0.00%", "Megfelelő"},
      {4, 0, "0.00%", "Nem megfelelő"},
  };
  for (const Case& c : cases) {
    std::string percentage, rating;
    TdmUgyiRont::RateSpoilage(c.spoiled, c.issued, percentage, rating);
    EXPECT_EQ(percentage, c.percentage) << c.spoiled << "/" << c.issued;
    EXPECT_EQ(rating, c.rating) << c.spoiled << "/" << c.issued;
  }
}

TEST_F(UgyiRontTest, ThePeriodIsSixCalendarMonthsBackFromTheServersNow) {
  struct Case {
    int32_t now;
    const char* period;
  } cases[] = {
      {Utc(2026, 8, 31, 10), "2026.02.28. - 2026.08.31."},
      {Utc(2028, 8, 31, 10), "2028.02.29. - 2028.08.31."},
      {Utc(2027, 3, 15, 10), "2026.09.15. - 2027.03.15."},
  };
  for (const Case& c : cases) {
    qordb::SetClock(c.now);
    dm->aStartExecute(nullptr);
    EXPECT_EQ(dm->Period, c.period);
  }
}

TEST_F(UgyiRontTest, IssuesAndSpoiledSheetsOfThePeriodAreChargedToTheirClerks) {
  // Tóth Anna: issues on the first and the last day count, the day before does not.
  AddCertificate(1020, 9003, 20260612, "U0202");
  AddCertificate(1021, 9003, 20260611, "U0202");
  AddCertificate(1022, 9003, 20261212, "U0202");
  AddCertificate(1023, 9003, 20261101, "u0202");  // another identifier: nobody's
  AddCertificate(1024, 9003, 20261101, "");       // no clerk: no issue
  // Only sheet articles in the spoiled store count, by the certificate's day.
  AddSpoiled(501, 2, 7, 1022);  // diesel sheet: counts
  AddSpoiled(502, 3, 7, 1022);  // sticker
  AddSpoiled(503, 1, 5, 1022);  // a sheet in the used store
  AddSpoiled(504, 1, 7, 1021);  // its certificate lies before the period
  AddSpoiled(505, 1, 7, 1023);  // nobody's certificate
  dm->aStartExecute(nullptr);
  EXPECT_EQ(Value("U0201", "KIADASOK"), "3");
  EXPECT_EQ(Value("U0201", "RONTASOK"), "1");
  EXPECT_EQ(Value("U0201", "SZAZALEK"), "33.33%");
  EXPECT_EQ(Value("U0202", "KIADASOK"), "2");
  EXPECT_EQ(Value("U0202", "RONTASOK"), "1");
  EXPECT_EQ(Value("U0202", "SZAZALEK"), "50.00%");
  EXPECT_EQ(Value("U0202", "ERTEKELES"), "Megfelelő");
  EXPECT_EQ(Value("U0202", "PAR_NEV"), "Minta Kft. budaörsi telephelye");
  EXPECT_EQ(Value("U0202", "DOL_NEV"), "Tóth Anna");
  EXPECT_EQ(Value("T0101", "DOL_NEV"), "<no clerk>");  // certifiers are not listed
  EXPECT_EQ(dm->Result.size(), 2u);
  EXPECT_EQ(reports, 1);
}

// With the server's now at 2026.12.12 12:00, the period runs from 2026.06.12 to 2026.12.12:
// issues and spoiled sheets on its first and last day count, the day before and the day after
// do not; a sheet is charged to the certificate of its first link; each movement of it into
// the spoiled store counts.
TEST_F(UgyiRontTest, OnlyTheCertificatesIssuedWithinThePeriodsBoundsCount) {
  const struct {
    int certificate;
    int32_t day;
    bool counts;
  } cases[] = {{1040, 20260611, false}, {1041, 20260612, true}, {1042, 20261212, true}, {1043, 20261213, false}};
  for (const auto& c : cases) {
    AddCertificate(c.certificate, 9003, c.day, "U0202");
    AddSpoiled(c.certificate - 500, 1, 7, c.certificate);
  }
  // The sheet of 1041 moved into the spoiled store a second time, and linked to 1043 after.
  AddMove(560, 1, 7, 541);
  LinkStock(541, 1043);
  // The sheet of 1043 (outside) linked to 1042 after its first link: still 1043's.
  LinkStock(543, 1042);
  dm->aStartExecute(nullptr);
  EXPECT_EQ(Value("U0202", "KIADASOK"), "2");
  EXPECT_EQ(Value("U0202", "RONTASOK"), "3");  // 1041 twice, 1042 once
  EXPECT_EQ(Value("U0202", "SZAZALEK"), "150.00%");
  EXPECT_EQ(Value("U0202", "ERTEKELES"), "Megfelelő");
}

// The period is read a week at a time from its first day (2026.06.12): a week's last day and
// the next week's first, up to the short last week, each count once, with their spoiled sheets.
TEST_F(UgyiRontTest, EachDayOfThePeriodCountsOnceAcrossItsWeeks) {
  const int32_t days[] = {20260618, 20260619, 20260625, 20260626, 20260903, 20261210, 20261211, 20261212};
  int certificate = 1060;
  for (int32_t day : days) {
    AddCertificate(certificate, 9003, day, "U0202");
    AddSpoiled(certificate - 500, 1, 7, certificate);
    ++certificate;
  }
  dm->aStartExecute(nullptr);
  EXPECT_EQ(Value("U0202", "KIADASOK"), "8");
  EXPECT_EQ(Value("U0202", "RONTASOK"), "8");
}

TEST_F(UgyiRontTest, AClerkWithoutIssuesNeverDividesByZero) {
  AddClerk(120, "", "Névtelen Ügyintéző");
  AddCertificate(1030, 9003, 20261101, "");
  AddSpoiled(510, 1, 7, 1030);
  dm->aStartExecute(nullptr);
  EXPECT_EQ(Value("", "RONTASOK"), "1");
  EXPECT_EQ(Value("", "KIADASOK"), "<none>");
  EXPECT_EQ(Value("", "SZAZALEK"), "0.00%");
  EXPECT_EQ(Value("", "ERTEKELES"), "Megfelelő");
}

TEST_F(UgyiRontTest, ASecondStartDuringARunDoesNothingAndAFailedRunLeavesNoFlag) {
  onShow = [this](TQuickRep*) { dm->aStartExecute(nullptr); };
  dm->aStartExecute(nullptr);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(dm->Running);
  onShow = nullptr;

  qordb::SetFault("FindRec", 10010, 1000);
  qordb::SetFault("FindList", 10010, 1000);
  // Window 20 executes the action: the failure passes out to the window call.
  EXPECT_ANY_THROW(dm->aStart->Execute());
  qordb::ClearFaults();
  EXPECT_FALSE(dm->Running);
  dm->aStartExecute(nullptr);
  EXPECT_EQ(reports, 2);
}

TEST_F(UgyiRontTest, TheReportListsBySiteThenNameAndAnEmptyMapGivesOnlyTheInfoBox) {
  TqrUgyiRont report(nullptr);
  int previews = 0;
  report.ShowReport = LaidOut(&previews, [](TQuickRep* r) {
    std::vector<std::string> names;
    for (const TQRPageItem& item : r->QRPrinter->Page(1).Items)
      if (item.Name == "DATA2") names.push_back(item.Text);
    EXPECT_EQ(names, (std::vector<std::string>{"Ábel Anna", "Bartók Béla", "Zala Zoltán"}));
    EXPECT_EQ(r->QRPrinter->Page(1).FindText("qrlIncluded")->Text, "2026.06.12. - 2026.12.12.");
  });
  UgyiRontMap map;
  map["A1"] = {{"DOL_NEV", "Zala Zoltán"}, {"PAR_NEV", "Telep"}, {"RONTASOK", "0"}};
  map["B2"] = {{"DOL_NEV", "Bartók Béla"}, {"PAR_NEV", "Telep"}};
  map["C3"] = {{"DOL_NEV", "Ábel Anna"}, {"PAR_NEV", "Telep"}};
  EXPECT_EQ(report.Print(map, "2026.06.12. - 2026.12.12."), 0);
  EXPECT_EQ(previews, 1);

  driver.Modal("TfrmInfoWin", [](TCustomForm& box) {
    EXPECT_EQ(box.Caption(), "Ügyintézői rontások");
    EXPECT_EQ(Trim(frmInfoWin->Text->Text()), "A megadott paraméterek alapján nem található adat!");
    box.SetModalResult(mrOk);
  });
  EXPECT_EQ(report.Print({}, "x"), 1);
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(driver.PendingModals(), 0u);
}

// Every column at the longest value it can hold stays whole inside its box: a site's and a
// clerk's name of 80 characters (on two lines of the row), counts, a percentage, a rating.
TEST_F(UgyiRontTest, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  TqrUgyiRont report(nullptr);
  int previews = 0;
  report.ShowReport = LaidOut(&previews);
  UgyiRontMap map;
  map["A1"] = {{"DOL_NEV", ectest::LongText(80)}, {"PAR_NEV", ectest::LongText(80)}, {"RONTASOK", "9999999999"},
               {"SZAZALEK", "100.00%"}, {"ERTEKELES", "Nem megfelelő"}};
  EXPECT_EQ(report.Print(map, "2026.06.12. - 2026.12.12."), 0);
  EXPECT_EQ(previews, 1);
}

}  // namespace
