/*
 * Lays out a printed count of documents per payer type and creates the empty in-memory table
 * behind its rows. The constructor does all the work: it builds the table, then the title band,
 * the list with its heading, and the footer. The code that prints it fills the public labels and
 * appends rows to cds before running QuickRep1. Positions are in pixels, while the placing helpers
 * take millimetres.
 */
#include "docreports/frm_BefizPrint.h"

#include "docreports/DocHelpers.h"

using namespace docreports;

namespace {

// A label at (left, top) in pixels of the 96-dpi page.
TQRLabel* PixelLabel(TQRCustomBand* band, const char* name, int left, int top, const AnsiString& caption,
                     const TFont& font) {
  // The zeros are placeholders: PlaceLabel measures in millimetres, so the pixel position is set
  // on the finished label afterwards.
  TQRLabel* label = PlaceLabel(band, name, 0, 0, 0, caption, font);
  label->SetLeft(left);
  label->SetTop(top);
  return label;
}

// A bold value of the station at (left, top) in pixels, to the band's right edge, height pixels high.
TQRLabel* PixelValue(TQRCustomBand* band, const char* name, int left, int top, int height) {
  // The box is converted to millimetres and made half a millimetre lower than the space given,
  // which keeps it off the next line. At 96 dpi a height of 24 pixels is 6.35 mm, so the box is
  // 5.85 mm high.
  TQuickRep* report = band->ParentReport();
  TQRLabel* value = PlaceValue(band, name, report->ToMm(left), report->ToMm(top),
                               report->PrintableWidth() - report->ToMm(left), ArialFont(10, fsBold),
                               report->ToMm(height) - 0.5);
  return value;
}

}  // namespace

TfrmBefizPrint::TfrmBefizPrint(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmBefizPrint");
  cds = new TClientDataSet(this);
  cds->SetName("cds");
  // The fields must be defined before CreateDataSet, which builds the table from them and leaves
  // it open and empty. The count is held as text, so the caller formats it.
  cds->FieldDefs().Add("name", ftString, 80);
  cds->FieldDefs().Add("count", ftString, 10);
  cds->CreateDataSet();

  QuickRep1 = new TQuickRep(this);
  QuickRep1->SetName("QuickRep1");
  QuickRep1->Font = ArialFont(10);
  QuickRep1->ReportTitle = "Bizonylatok összesítése a befizetők típusa szerint";
  QuickRep1->Options.FirstPageHeader = true;
  QuickRep1->Options.LastPageFooter = true;
  // The title and station block are still printed when no payer type has a row.
  QuickRep1->PrintIfEmpty = true;

  auto* title = QuickRep1->AddBand("QRBand1", rbTitle);
  title->SetHeight(251);
  auto* reportTitle = PlaceText<TQRSysData>(title, "QRSysData1", 0, 0, 0, ArialFont(20, fsBold));
  reportTitle->Data = qrsReportTitle;
  reportTitle->SetLeft(32);
  reportTitle->SetTop(16);
  PixelLabel(title, "QRLabel1", 232, 56, "Riport készült:", ArialFont(10));
  auto* printed = PlaceText<TQRSysData>(title, "QRSysData2", 0, 0, 0, ArialFont(10));
  printed->Data = qrsDateTime;
  printed->SetLeft(328);
  printed->SetTop(56);
  PixelLabel(title, "QRLabel2", 16, 104, "Név:", ArialFont(10));
  qrlName = PixelValue(title, "qrlName", 120, 104, 24);
  PixelLabel(title, "QRLabel3", 16, 128, "ZUZ azonosító:", ArialFont(10));
  qrlFVHazonosito = PixelValue(title, "qrlFVHazonosito", 120, 128, 24);
  PixelLabel(title, "QRLabel4", 16, 152, "Cím:", ArialFont(10));
  qrlCim = PixelValue(title, "qrlCim", 120, 152, 208 - 152);  // down to the period's line: two lines
  PixelLabel(title, "QRLabel5", 16, 208, "Bizonylatok leválogatva:", ArialFont(10));
  // Both dates start blank and have 72 pixels before their suffix: 168 to 240 here, and 272 to 344
  // for the end date. A longer date text would run into the suffix.
  qrlBegin = PixelLabel(title, "qrlBegin", 168, 208, "", ArialFont(10));
  PixelLabel(title, "QRLabel6", 240, 208, "-tól", ArialFont(10));
  qrlEnd = PixelLabel(title, "qrlEnd", 272, 208, "", ArialFont(10));
  PixelLabel(title, "QRLabel7", 344, 208, "-ig.", ArialFont(10));

  auto* list = QuickRep1->AddSubDetail("QRSubDetail1");
  list->SetHeight(40);
  list->SetDataSet(cds);
  list->PrintIfEmpty = true;
  auto* head = QuickRep1->AddBand("QRBand2", rbGroupHeader);
  head->SetHeight(40);
  head->Frame = TQRFrame{true, false, false, false, 2, clBlack};
  PixelLabel(head, "QRLabel8", 16, 8, "Befizető típus", ArialFont(10, fsBold));
  PixelLabel(head, "QRLabel9", 368, 8, "Darabszám:", ArialFont(10, fsBold));
  // Ties the heading to the list, so that it prints ahead of the rows.
  list->HeaderBand = head;
  // Each column's box ends where the next begins.
  const struct {
    const char* field;
    // Pixel edges of the value box, from which the width is taken: name gets 360 - 16 = 344 and
    // count 718 - 368 = 350. The left edges match those of the two headings above.
    int left, right;
  } columns[] = {{"name", 16, 360}, {"count", 368, 718}};
  for (const auto& c : columns) {
    // The width of 10 is provisional and is replaced below by the width in pixels. The field name
    // also forms the control's name, as in qrdbname, so it must be unique in the table.
    auto* text = PlaceText<TQRDBText>(list, (std::string("qrdb") + c.field).c_str(), 0, 0, 10, ArialFont(10));
    text->DataField = c.field;
    text->SetDataSet(cds);
    text->SetLeft(c.left);
    text->SetTop(8);
    text->SetWidth(c.right - c.left);
  }
  auto* footer = QuickRep1->AddBand("QRBand3", rbPageFooter);
  footer->SetHeight(40);
  PlaceCredit(footer, "QRLabel10");
}
