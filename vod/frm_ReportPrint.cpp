/*
 * Lays out the processing report once, in the constructor, and fills it anew for each print. The
 * title band and the page header carry the same heading, built by AddHeading, and the body is a
 * single memo in a child band under the title. SetReport puts the title, the time and the text in
 * place and has to run before the report is shown; the report's preview event then opens the
 * module's own preview dialog.
 */
#include "vod/frm_ReportPrint.h"

#include <memory>

#include "core/FormBuild.h"
#include "core/SharedDataModule.h"
#include "core/frm_QorPreview.h"
#include "platform/vcl/SysUtils.h"

TfrmReportPrint* frmReportPrint = nullptr;

namespace {

template <class T>
T* Item(TQRCustomBand* band, const char* name, int left, int top, int width, const TFont& font,
        TAlignment alignment = taLeftJustify) {
  // A width of 0 means that the item sizes itself to its text: AutoSize goes on and no width is
  // set. Any other width is fixed, and the alignment works inside it. The height is always 17
  // here, so a caller wanting another one sets it afterwards, as the title does with 23.
  T* item = band->Add<T>(name);
  item->Font = font;
  item->Alignment = alignment;
  item->AutoSize = width == 0;
  item->SetLeft(left);
  item->SetTop(top);
  if (width) item->SetWidth(width);
  item->SetHeight(17);
  return item;
}

// The heading both the title band and the page header carry: title, "A következő események
// történtek:", "Oldal:" and the page number, date and time, named as the band's items are.
void AddHeading(TQRBand* band, const char* const (&names)[6], TQRSysData*& title, TQRLabel*& events, TQRLabel*& page,
                TQRSysData*& pageNumber, TQRLabel*& date, TQRLabel*& time) {
  title = Item<TQRSysData>(band, names[0], 0, 8, 719, ArialFont(14, fsBold), taCenter);
  title->Data = qrsReportTitle;
  title->SetHeight(23);
  events = Item<TQRLabel>(band, names[1], 0, 40, 0, ArialFont(10, fsBold));
  events->Caption = "A következő események történtek:";
  page = Item<TQRLabel>(band, names[2], 600, 8, 65, ArialFont(10), taRightJustify);
  page->Caption = "Oldal:";
  TFont courier = ArialFont(10);
  courier.Name = "Courier New";
  // The right-hand column ends at 716: the page number at 672 + 44, the date and time at 627 + 89.
  // The "Oldal:" label ends at 665, just before the number.
  pageNumber = Item<TQRSysData>(band, names[3], 672, 8, 44, courier);
  pageNumber->Data = qrsPageNumber;
  date = Item<TQRLabel>(band, names[4], 627, 24, 89, ArialFont(10), taRightJustify);
  time = Item<TQRLabel>(band, names[5], 627, 40, 89, ArialFont(10), taRightJustify);
}

}  // namespace

TfrmReportPrint::TfrmReportPrint(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmReportPrint");
  SetCaption("Riport nyomtatás");
  Width = 800;
  Height = 600;
  QuickRep1 = new TQuickRep(this);
  QuickRep1->SetName("QuickRep1");
  // The first page gets its heading from the title band; with the page header on as well it would
  // carry the heading twice.
  QuickRep1->Options.FirstPageHeader = false;
  QuickRep1->Options.LastPageFooter = true;
  QuickRep1->Font = ArialFont(10);
  // The constructor attaches no dataset, so the report counts as empty and would otherwise not
  // print.
  QuickRep1->PrintIfEmpty = true;
  QuickRep1->PrinterSettings.Copies = 1;
  QuickRep1->OnPreview = [this](TObject* sender) { QuickRep1Preview(sender); };

  QRBand3 = QuickRep1->AddBand("QRBand3", rbPageHeader);
  QRBand3->SetHeight(59);
  AddHeading(QRBand3, {"QRSysData3", "QRLabel2", "QRLabel5", "QRSysData4", "qrlDate1", "qrlTime1"}, QRSysData3, QRLabel2,
             QRLabel5, QRSysData4, qrlDate1, qrlTime1);

  QRBand1 = QuickRep1->AddBand("QRBand1", rbTitle);
  QRBand1->SetHeight(59);
  AddHeading(QRBand1, {"QRSysData1", "qrlFileName", "qrlPageNum", "QRSysData2", "qrlDate", "qrlTime"}, QRSysData1,
             qrlFileName, qrlPageNum, QRSysData2, qrlDate, qrlTime);

  // As a child of the title band it prints right after it, which puts the text below the first
  // page's heading. The memo starts 17 high and stretches with its lines.
  QRChildBand1 = QRBand1->AddChildBand("QRChildBand1");
  QRChildBand1->SetHeight(40);
  qrmText = QRChildBand1->Add<TQRMemo>("qrmText");
  qrmText->Font = ArialFont(10);
  qrmText->WordWrap = true;
  qrmText->AutoStretch = true;
  qrmText->SetLeft(0);
  qrmText->SetTop(0);
  qrmText->SetWidth(718);
  qrmText->SetHeight(17);

  QRBand2 = QuickRep1->AddBand("QRBand2", rbPageFooter);
  QRBand2->SetHeight(40);
  TFont grey = ArialFont(6);
  grey.Color = clGray;
  QRLabel1 = Item<TQRLabel>(QRBand2, "QRLabel1", 0, 24, 718, grey, taCenter);
  QRLabel1->Caption = "EcDll - Vod üzenetek feldolgozása";
}

TfrmReportPrint::~TfrmReportPrint() {
  // The global is cleared only if it points to this form, so destroying another instance leaves it
  // alone.
  if (frmReportPrint == this) frmReportPrint = nullptr;
}

void TfrmReportPrint::SetReport(std::string title, std::string text) {
  // The clock is read once, so date and time belong to the same moment even around midnight. Both
  // headings get the same texts: 5 January 2026, 13:07:09 gives "2026.01.05" and "13.07.09".
  const TDateTime now = dmShared->GetServerTime();
  qrlDate->Caption = qrlDate1->Caption = FormatDateTime("yyyy.mm.dd", now);
  qrlTime->Caption = qrlTime1->Caption = FormatDateTime("hh.nn.ss", now);
  QuickRep1->ReportTitle = title;
  qrmText->Lines.SetText(text);
}

void TfrmReportPrint::QuickRep1Preview(TObject*) {
  // The dialog has no owner; the unique_ptr frees it, also when Preview throws.
  std::unique_ptr<TfrmQorPreview> preview(new TfrmQorPreview(nullptr));
  preview->Preview(QuickRep1);
}
