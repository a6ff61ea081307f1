/*
 * Checks the printed pages of the cash summary report without a database: a head filled by hand
 * goes through layout, and the texts found on the pages are compared with what was put in. Head
 * builds uniform input, Prepared lays it out, and TextsOf reads a page back by component name. The
 * layout check sits in Prepared, so a test can prove that its texts fit without an expectation of
 * its own.
 */
#include "docreports/qr_BizOssz.h"

#include <gtest/gtest.h>

#include "testsupport/LayoutCheck.h"

#include <algorithm>
#include <memory>

namespace {

// With 0 lines only the station and period are filled, for tests that add their own items.
BizOsszHead Head(int lines, const char* site = "Minta telephely") {
  BizOsszHead head;
  head.PartnerNev = site;
  head.PartnerAzon = "1231";
  head.PartnerCim = "2040. Budaörs, Ipari park utca 3.";
  head.FromTo = "2007.01.01. - 2007.01.31.";
  for (int i = 0; i < lines; ++i) {
    BizOsszItem item;
    item.BizNum = "ECK0123100001/07";
    item.IglapAzon = "B2600101";
    item.Sum = 6000;
    head.Add(item);
  }
  return head;
}

// The texts of one component on a page.
std::vector<std::string> TextsOf(const TQRPage& page, const std::string& component) {
  std::vector<std::string> out;
  for (const TQRPageItem& item : page.Items)
    if (item.Kind == TQRItemKind::Text && item.Name == component) out.push_back(item.Text);
  return out;
}

// Fill has to come before Prepare, which lays out what the report holds by then. The caller owns
// the report and keeps it while reading its pages.
std::unique_ptr<TqrBizOssz> Prepared(const BizOsszHead& head) {
  auto report = std::make_unique<TqrBizOssz>(nullptr);
  report->Fill(head);
  report->Prepare();
  ectest::ExpectReadableLayout(report->QRPrinter->Pages);
  return report;
}

TEST(TqrBizOssz, TheRunningTitlePrintsFromTheSecondPageOn) {
  auto report = Prepared(Head(80));
  // Stops the test when 80 lines fit on one page, since page 2 is read below.
  ASSERT_GE(report->QRPrinter->PageCount(), 2);
  EXPECT_TRUE(TextsOf(report->QRPrinter->Page(1), "qrlPageTitle").empty());
  EXPECT_EQ(TextsOf(report->QRPrinter->Page(2), "qrlPageTitle"),
            std::vector<std::string>{"IDŐSZAKOS PÉNZTÁRÖSSZESÍTŐ - 2007.01.01. - 2007.01.31."});
  EXPECT_EQ(TextsOf(report->QRPrinter->Page(1), "qrlTitle"), std::vector<std::string>{"IDŐSZAKOS PÉNZTÁRÖSSZESÍTŐ"});

  auto single = Prepared(Head(3));
  ASSERT_EQ(single->QRPrinter->PageCount(), 1);
  EXPECT_TRUE(TextsOf(single->QRPrinter->Page(1), "qrlPageTitle").empty());
}

TEST(TqrBizOssz, LinesTotalsAndKindTotalsWithTextsCutToTheirFields) {
  BizOsszHead head = Head(0);
  BizOsszItem failed;
  failed.BizNum = "ECK0123100002/07";
  failed.Tip = ttSikertelenVizsgalat;
  failed.IglapAzon = TanTipName(ttSikertelenVizsgalat);
  // Eighths are exact in binary, so the sums can be compared as text: 12345678.125 - 500 + 12.5 =
  // 12345190.625.
  failed.Sum = 12345678.125;
  BizOsszItem cancelling = failed;
  cancelling.BizNum = "ECK0123100003/07";
  cancelling.BizNumRef = "ECK0123100002/07";
  cancelling.Sum = -500;
  BizOsszItem firstReg = failed;
  firstReg.Tip = ttElsoForgalomba;
  firstReg.IglapAzon = TanTipName(ttElsoForgalomba);
  firstReg.Sum = 12.5;
  for (const BizOsszItem& item : {failed, cancelling, firstReg}) head.Add(item);
  auto report = Prepared(head);
  const TQRPage& page = report->QRPrinter->Page(1);
  EXPECT_EQ(TextsOf(page, "ValSorszam"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(TextsOf(page, "ValSum"), (std::vector<std::string>{"12345678.1", "-500", "12.5"}));
  // Three lines give one text here: a line without a cancelled number leaves no text item, not an
  // empty one.
  EXPECT_EQ(TextsOf(page, "ValBizNumRef"), std::vector<std::string>{"ECK0123100002/07"});
  // Cut after 16 characters, not bytes: "Első forgalomba " keeps its closing space, and its ő
  // counts as one.
  EXPECT_EQ(TextsOf(page, "ValIglapAzon"), (std::vector<std::string>{"Sikertelen vizsg", "Sikertelen vizsg", "Első forgalomba "}));
  // The grand total prints whole.
  EXPECT_EQ(TextsOf(page, "qrlTotal"), std::vector<std::string>{"12345190.625"});
  EXPECT_EQ(TextsOf(page, "SubTotName"),
            (std::vector<std::string>{"Sikertelen vizsgálat összesen:", "Első forgalomba helyezés összesen:"}));
  // 12345678.125 - 500 = 12345178.125 is cut to ten characters, as the line sums are.
  EXPECT_EQ(TextsOf(page, "SubTotSum"), (std::vector<std::string>{"12345178.1", "12.5"}));
}

TEST(TqrBizOssz, AnEmptySiteNamePrintsNoStationBlock) {
  auto named = Prepared(Head(1));
  EXPECT_EQ(TextsOf(named->QRPrinter->Page(1), "qrlPartnerAzon"), std::vector<std::string>{"1231"});
  auto unnamed = Prepared(Head(1, ""));
  // PartnerAzon is still "1231" here, so the empty name alone removes the whole band, identifier
  // included.
  const TQRPage& page = unnamed->QRPrinter->Page(1);
  EXPECT_TRUE(TextsOf(page, "qrlNevCaption").empty());
  EXPECT_TRUE(TextsOf(page, "qrlPartnerAzon").empty());
  EXPECT_EQ(page.FindBand("StationBand"), nullptr);
}

// The station's values and every line at the longest value it can hold stay whole inside
// their boxes: the site's name (80 characters), identifiers, address (a postcode, a town of
// 30, a street of 80, a house number of 10), invoice numbers of 20, sheet numbers of 16,
// amounts of 15 digits.
TEST(TqrBizOssz, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  using ectest::LongCode;
  using ectest::LongText;
  BizOsszHead head = Head(0, LongText(80).c_str());
  head.PartnerAzon = LongCode(30);
  head.PartnerCim = LongCode(4) + ". " + LongText(30) + ", " + LongText(80) + " " + LongCode(10);
  head.FromTo = "2026.12.01. - 2026.12.31.";
  for (TanTip tip : {ttSikertelenVizsgalat, ttElsoForgalomba}) {
    BizOsszItem item;
    item.Tip = tip;
    item.BizNum = "PE 12345678900001/26";
    item.BizNumRef = "PE 12345678900002/26";
    item.IglapAzon = LongCode(16);
    item.Date.SetUnixTime(1798671600);
    // Two such items bring the grand total to -199999999998.25, one whole digit longer than a
    // line's amount.
    item.Sum = -99999999999.125;
    head.Add(item);
  }
  Prepared(head);
}

}  // namespace
