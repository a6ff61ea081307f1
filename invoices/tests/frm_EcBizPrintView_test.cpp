/*
 * Checks the printed receipt views by filling them with literal data and comparing the dataset
 * fields, label states, page counts and laid-out texts that result. Fill hands over the
 * certificate part, then the sheet and sticker part, and calls FillReport; after that Column and
 * Field read the view's own cdsCertif and Pages prepares the report. The helpers share that
 * dataset's cursor, so they go back to the first record before reading. A test that loops over
 * cases refills the same view, so a case also shows that nothing of the former one is left behind.
 */
#include "invoices/frm_EcBizPrintView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/LayoutCheck.h"

namespace {

// The storno flag also decides the reference number, so a cancelling receipt names the one it
// cancels and a normal one has "". Copies share a page unless a test sets NewPagePerCopy itself.
CertifData Receipt(int copies, bool primary, bool storno) {
  CertifData d;
  d.CertifHead.Number = "PE 123100002/26";
  d.CertifHead.RefNumber = storno ? "PE 123100001/26" : "";
  d.CertifHead.ClerkName = "Szabó Péter";
  d.CertifHead.ClerkCode = "U0201";
  // The value is 11:00 UTC on 15 January 2026; winter time adds one hour, so the expected text
  // "2026.01.15. 12:00:00" holds only if the view converts to Budapest time.
  d.CertifHead.Date.SetUnixTime(1768474800);  // 12:00 in Budapest
  d.CertifCompany = {"Minta Kft.", "2040. Budaörs, Szabadság út 12.", "12345678-2-13"};
  d.CertifClient = {"Nagy Péter", "1111. Budapest, Fő utca 1."};
  d.CertifItem = {"Környezetvédelmi igazolólap és plakett", "8890", "nyolcezer-nyolcszázkilencven"};
  d.Copies = copies;
  d.Primary = primary;
  d.Storno = storno;
  d.NewPagePerCopy = false;
  return d;
}

// The registration number has ten characters, so reading back "ABC-123" shows that the field keeps
// the first seven.
EcBizData Biz(const char* sheet, const char* colour) {
  EcBizData b;
  b.RegNumber = "ABC-123XYZ";  // longer than the field
  b.SheetNumber = sheet;
  b.StickerColour = colour;
  b.UnitPrice = "7000";
  b.Quantity = "1";
  return b;
}

class EcBizPrintViewTest : public ::testing::Test {
 protected:
  // The values of one field over every record.
  std::vector<std::string> Column(const char* field) {
    // With no records the loop body does not run and the result is empty, which is what the case
    // with 0 copies compares against.
    std::vector<std::string> out;
    for (view.cdsCertif->First(); !view.cdsCertif->Eof(); view.cdsCertif->Next())
      out.push_back(view.cdsCertif->FieldByName(field)->AsString());
    return out;
  }
  std::string Field(const char* field) {
    view.cdsCertif->First();
    return view.cdsCertif->FieldByName(field)->AsString();
  }
  // The page count belongs to the last layout, so the report is prepared anew before it is read.
  int Pages() {
    view.qrSzamBizPrint->Prepare();
    return view.qrSzamBizPrint->QRPrinter->PageCount();
  }
  void Fill(const CertifData& d, const EcBizData& b) {
    view.SetCertifData(d);
    view.SetBizData(b);
    // A failing ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(view.FillReport());
  }

  // Googletest builds a new fixture for each test, so the view's state passes between the cases of
  // one test but not between tests.
  TfrmEcBizPrintView view{nullptr};
};

TEST_F(EcBizPrintViewTest, CopyLinesTitleAndSentenceByKind) {
  struct Case {
    int copies;
    bool primary, storno;
    std::vector<std::string> copyLines;
    const char* title;
    bool reference;
    const char* sentence;
  };
  // On this view a duplicate is marked on the copy lines ("1 példány másolat") while its title
  // stays the plain one. A cancelling receipt changes the title, shows the reference and ends its
  // sentence with "átadtam" instead of "átvettem".
  const Case cases[] = {
      {3, true, false, {"1 példány", "2 példány", "3 példány"}, "Számviteli bizonylat", false,
       "A fenti bizonylat alapján nyolcezer-nyolcszázkilencven Ft-ot a Közlekedési felügyelet megbízásából átvettem."},
      {2, false, false, {"1 példány másolat", "2 példány másolat"}, "Számviteli bizonylat", false,
       "A fenti bizonylat alapján nyolcezer-nyolcszázkilencven Ft-ot a Közlekedési felügyelet megbízásából átvettem."},
      {1, true, true, {"1 példány"}, "Számviteli bizonylat sztornó", true,
       "A fenti bizonylat alapján nyolcezer-nyolcszázkilencven Ft-ot a Közlekedési felügyelet megbízásából átadtam."},
      {0, true, false, {}, "Számviteli bizonylat", false, nullptr},
  };
  for (const Case& c : cases) {
    Fill(Receipt(c.copies, c.primary, c.storno), Biz("B2600001", "Zöld"));
    EXPECT_EQ(Column("CERTIF_COPY"), c.copyLines) << c.copies;
    EXPECT_EQ(view.qrlTitle->Caption, c.title);
    // Without copies there is no record for Field to read, and the case's sentence is null, so
    // only the empty column and the title are compared.
    if (c.copies == 0) continue;
    EXPECT_EQ(view.qrlCertifNumRef->Enabled, c.reference);
    EXPECT_EQ(view.qrdbCertifNumRef->Enabled, c.reference);
    EXPECT_EQ(Field("CERTIF_NUM_REF"), c.reference ? "PE 123100001/26" : "");
    EXPECT_EQ(Field("ITEM_BRUTTO_TEXT"), c.sentence);
    EXPECT_EQ(Field("CERTIF_NUM"), "PE 123100002/26");
    EXPECT_EQ(Field("CERTIF_SIGN"), "Szabó Péter / U0201");
    EXPECT_EQ(Field("CERTIF_SIGN_DATE"), "2026.01.15. 12:00:00");
    EXPECT_EQ(Field("CAR_REGNUM"), "ABC-123");  // cut to its 7 characters
    EXPECT_EQ(Field("ITEM_DB"), "1");
    EXPECT_EQ(Field("ITEM_NETTO"), "7000");
    EXPECT_EQ(Field("COMP_TAX"), "12345678-2-13");
  }
}

TEST_F(EcBizPrintViewTest, TheGeneralReceiptTitleMarksADuplicate) {
  TfrmSzamBizPrintView base{nullptr};
  // The inner pair is primary, then storno. Unlike the view above, the general receipt puts
  // "másolat" in its title, after "sztornó" when both apply.
  const std::pair<std::pair<bool, bool>, const char*> rows[] = {
      {{true, false}, "Számviteli bizonylat"},
      {{false, false}, "Számviteli bizonylat másolat"},
      {{true, true}, "Számviteli bizonylat sztornó"},
      {{false, true}, "Számviteli bizonylat sztornó másolat"},
  };
  for (const auto& [flags, title] : rows) {
    base.SetCertifData(Receipt(1, flags.first, flags.second));
    ASSERT_TRUE(base.FillReport());
    EXPECT_EQ(base.qrlTitle->Caption, title);
    base.cdsCertif->First();
    EXPECT_EQ(base.cdsCertif->FieldByName("ITEM_BRUTTO_TEXT")->AsString(),
              "A fenti bizonylat alapján nyolcezer-nyolcszázkilencven Ft-ot átvettem.");
    EXPECT_EQ(base.qrlTitle1->Caption, "Átvételi elismervény");
    ectest::ExpectReadableLayout(*base.qrSzamBizPrint);
  }
}

TEST_F(EcBizPrintViewTest, EveryKindOfReceiptReadsRightOnPaper) {
  // Four combinations go through the one view, with three copies each.
  for (bool storno : {false, true})
    for (bool primary : {true, false}) {
      Fill(Receipt(3, primary, storno), Biz("B2600001", "Zöld"));
      ectest::ExpectReadableLayout(*view.qrSzamBizPrint);
    }
}

TEST_F(EcBizPrintViewTest, SheetAndStickerRowByWhatWasSold) {
  struct Case {
    const char *sheet, *colour;
    bool sheetShown, stickerShown, box;
    double stickerLeft;
  };
  // The sticker label moves to the left edge (1) when no sheet was sold and stands at 96 beside
  // the sheet otherwise. The box appears only when both were sold.
  const Case cases[] = {
      {"", "Zöld", false, true, false, 1},
      {"B2600001", "", true, false, false, 96},
      {"B2600001", "Zöld", true, true, true, 96},
  };
  for (const Case& c : cases) {
    Fill(Receipt(1, true, false), Biz(c.sheet, c.colour));
    EXPECT_EQ(view.qrlIglap->Enabled, c.sheetShown) << c.sheet << c.colour;
    EXPECT_EQ(view.qrdbIglap->Enabled, c.sheetShown);
    EXPECT_EQ(view.qrlPlakett->Enabled, c.stickerShown);
    EXPECT_EQ(view.qrdbPlakett->Enabled, c.stickerShown);
    EXPECT_EQ(view.qrsPlakett->Enabled, c.box);
    EXPECT_EQ(view.qrlPlakett->Size.Left, c.stickerLeft);
    // The colour starts where its label ends, so the two have to move together.
    EXPECT_EQ(view.qrdbPlakett->Size.Left, c.stickerLeft + view.qrlPlakett->Size.Width);
    EXPECT_EQ(Field("STATE_IGLAP"), c.sheet);
    EXPECT_EQ(Field("STATE_PLAKETT"), c.colour);
  }
}

TEST_F(EcBizPrintViewTest, CopiesShareAPageOrTakeOneEach) {
  CertifData d = Receipt(3, true, false);
  Fill(d, Biz("B2600001", "Zöld"));
  EXPECT_FALSE(view.qrstClient->ForceNewPage);
  // Three bands take 3 x 84.7 = 254.1 mm.
  EXPECT_EQ(Pages(), 1);  // three bands of 84.7 mm fit on one page
  d.NewPagePerCopy = true;
  Fill(d, Biz("B2600001", "Zöld"));
  EXPECT_EQ(Pages(), 3);
  // Filling again starts from an empty dataset.
  EXPECT_EQ(view.cdsCertif->RecordCount(), 3);
}

TEST_F(EcBizPrintViewTest, AnEmptyDatePrintsAnEmptyDateText) {
  CertifData d = Receipt(1, true, false);
  d.CertifHead.Date = qorDate::QorDateTime();
  Fill(d, Biz("B2600001", "Zöld"));
  EXPECT_EQ(Field("CERTIF_SIGN_DATE"), "");
  // The page texts exist only after the report has been laid out.
  view.qrSzamBizPrint->Prepare();
  // The laid-out page: the copy line is there, the hidden reference line is not.
  const std::vector<std::string> texts = view.qrSzamBizPrint->QRPrinter->Page(1).Texts();
  // Whole texts are compared, so "1 példány" would not be found in "1 példány másolat".
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has("1 példány"));
  EXPECT_TRUE(has("Számviteli bizonylat"));
  EXPECT_TRUE(has("Kelt:"));
  EXPECT_FALSE(has("Hiv. szám:"));
  EXPECT_FALSE(has("2026.01.15. 12:00:00"));
}

// Every data text at the longest value it can hold stays whole inside its box, also on a
// cancelling duplicate: the invoice's texts at their widths (names 80 characters, towns 30,
// streets 80, the address cut to its 120), the issuer cut to its 30, the longest item text,
// amounts of eight digits and the longest amount in words they give.
TEST_F(EcBizPrintViewTest, EveryDataTextAtItsFullLengthStaysWholeInItsBox) {
  using ectest::LongCode;
  using ectest::LongText;
  const auto address = [](const std::string& town, const std::string& street) {
    return LongCode(4) + ". " + town + ", " + street;
  };
  // Not primary and storno together: the first gives the longer copy lines, the second the longer
  // title and the reference line.
  CertifData d = Receipt(2, false, true);
  d.CertifHead.Number = LongCode(20);
  d.CertifHead.RefNumber = LongCode(20);
  d.CertifHead.ClerkName = LongText(80);
  d.CertifHead.ClerkCode = LongCode(30);
  d.CertifCompany = {LongText(80), address(LongText(30), LongText(80)), LongCode(30)};
  d.CertifClient = {LongText(80), address(LongText(30), LongText(80))};
  // The net amount and the words state the same number, 99 999 999.
  d.CertifItem = {"Környezetvédelmi igazolólap és plakett", "99999999",
                  "kilencvenkilencmillió-kilencszázkilencvenkilencezer-kilencszázkilencvenkilenc"};
  EcBizData b = Biz(LongCode(20).c_str(), LongText(20).c_str());
  // Seven characters fill the field exactly, so nothing is cut here.
  b.RegNumber = LongCode(7);
  b.UnitPrice = "99999999";
  b.Quantity = "999";
  Fill(d, b);
  ectest::ExpectReadableLayout(*view.qrSzamBizPrint);
}

}  // namespace
