/*
 * Prepares the processing report in memory and checks the resulting pages by band name and printed
 * text, with no preview or printing. Date and time on the page come from the fixture's fixed
 * clock, which is why they can be compared literally.
 */
#include "vod/frm_ReportPrint.h"

#include <gtest/gtest.h>

#include "testsupport/LayoutCheck.h"

#include <algorithm>

#include "vod/tests/VodFixture.h"

namespace {

using vodtest::VodTest;

class ReportPrintTest : public VodTest {
 protected:
  // Sets title and text, lays the report out and checks the layout for readability before a test
  // looks at it. The returned printer belongs to the fixture's form, so the reference must not be
  // used after TearDown.
  const TQRPrinter& Prepared(const std::string& text) {
    frmReportPrint->SetReport("Üzenetek beolvasása", text);
    frmReportPrint->QuickRep1->Prepare();
    ectest::ExpectReadableLayout(frmReportPrint->QuickRep1->QRPrinter->Pages);
    return *frmReportPrint->QuickRep1->QRPrinter;
  }
  // Compares whole texts, not parts of them: "1" matches a page number standing alone, not a digit
  // inside the date.
  static bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

TEST_F(ReportPrintTest, AOneLineReportIsOnePageUnderTheTitleBand) {
  const TQRPrinter& p = Prepared("k.dat: beolvasva");
  ASSERT_EQ(p.PageCount(), 1);
  EXPECT_EQ(p.Page(1).BandNames(), (std::vector<std::string>{"QRBand1", "QRChildBand1", "QRBand2"}));
  const std::vector<std::string> texts = p.Page(1).Texts();
  for (const char* text : {"Üzenetek beolvasása", "A következő események történtek:", "Oldal:", "1", "2026.01.05",
                           "13.00.00", "k.dat: beolvasva"})
    EXPECT_TRUE(Has(texts, text)) << text;
}

TEST_F(ReportPrintTest, LaterPagesCarryTheHeadingFromThePageHeader) {
  std::string text;
  // The separator goes before each line but the first, so the text has exactly 120 lines and no
  // empty one at the end.
  for (int i = 1; i <= 120; ++i) text += (i > 1 ? "\r\n" : "") + std::string("sor ") + std::to_string(i);
  const TQRPrinter& p = Prepared(text);
  ASSERT_GE(p.PageCount(), 2);
  // The first page has its heading from the title band, so the page header band QRBand3 must be
  // missing there.
  EXPECT_EQ(p.Page(1).FindBand("QRBand3"), nullptr);
  ASSERT_NE(p.Page(2).FindBand("QRBand3"), nullptr);
  EXPECT_NE(p.Page(2).FindBand("QRBand2"), nullptr);
  const std::vector<std::string> second = p.Page(2).Texts();
  EXPECT_TRUE(Has(second, "Üzenetek beolvasása"));
  EXPECT_TRUE(Has(second, "Oldal:"));
  EXPECT_TRUE(Has(second, "2"));
  EXPECT_TRUE(Has(p.Page(p.PageCount()).Texts(), "sor 120"));
}

TEST_F(ReportPrintTest, ASecondReportShowsOnlyItsOwnTextAndTime) {
  Prepared("első");
  // 3600 seconds past the fixture's clock, so the page must show 14.00.00 instead of 13.00.00.
  qordb::SetClock(1767618000);  // an hour later
  const TQRPrinter& p = Prepared("második");
  const std::vector<std::string> texts = p.Page(1).Texts();
  EXPECT_TRUE(Has(texts, "második"));
  EXPECT_FALSE(Has(texts, "első"));
  EXPECT_TRUE(Has(texts, "14.00.00"));
}

TEST_F(ReportPrintTest, AnEmptyTextStillPrintsTheHeadingAndTheFooter) {
  const TQRPrinter& p = Prepared("");
  ASSERT_EQ(p.PageCount(), 1);
  EXPECT_TRUE(Has(p.Page(1).Texts(), "A következő események történtek:"));
  EXPECT_NE(p.Page(1).FindBand("QRBand2"), nullptr);
}

}  // namespace
