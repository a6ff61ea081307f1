/*
 * Lays out a ruled cash summary on a page 190 mm wide and fills it from one head record. The
 * constructor creates two in-memory tables and binds the bands to them; Fill then sets the labels
 * and appends the rows, after which the report can be previewed. The first table feeds the
 * numbered lines and the second the totals per kind, each through its own sub-detail band. Fill
 * must run before printing, since the constructor leaves the period, station and total texts
 * blank.
 */
#include "docreports/qr_BizOssz.h"

#include <cstdio>

#include "docreports/DocHelpers.h"
#include "base/ClassicText.h"

using namespace docreports;

namespace {

constexpr const char* kTitle = "IDŐSZAKOS PÉNZTÁRÖSSZESÍTŐ";

// One entry drives both the heading and the value of a column, so the two cannot drift apart.
// Positions are in millimetres, and the field must be the name of a field in cdsDatas.
struct Column {
  const char* field;
  const char* caption;
  double left, width;
  TAlignment captionAlign, valueAlign;
};
const Column kColumns[] = {
    {"Sorszam", "Sorszám", 1.0, 21.0, taCenter, taRightJustify},
    {"BizNum", "Bizonylatszám", 25.0, 36.0, taCenter, taLeftJustify},
    {"BizNumRef", "Hivatkozási szám", 64.0, 36.0, taLeftJustify, taLeftJustify},
    {"IglapAzon", "Igazolólap száma", 103.0, 31.0, taCenter, taLeftJustify},
    {"Date", "Dátum", 137.0, 20.0, taCenter, taCenter},
    {"Sum", "Összeg", 160.0, 28.0, taCenter, taRightJustify},
};
// Each rule stands in the gap between two columns: the first column ends at 1 + 21 = 22, the rule
// is at 23 and the next column starts at 25. Moving a column means moving its rule as well.
const double kThinRules[] = {23.0, 62.0, 101.0, 135.0, 158.0};

// Thick rules along both edges of the band.
void EdgeRules(TQRCustomBand* band, const std::string& prefix) {
  // The height is read now and not followed later, so a band must have its final height before
  // this call.
  const double h = band->Size.Height;
  PlaceVRule(band, (prefix + "L").c_str(), 0.3, 0, h, 2);
  PlaceVRule(band, (prefix + "R").c_str(), 189.7, 0, h, 2);
}

}  // namespace

// The lines, the grand total and the totals per kind all go through here, which gives them the
// same number format.
AnsiString AmountText(double value) { return classic::General(value, 15); }

TqrBizOssz::TqrBizOssz(TComponent* AOwner) : TQuickRep(AOwner) {
  SetName("qrBizOssz");
  ReportTitle = kTitle;
  Font = ArialFont(10);
  Options.FirstPageHeader = true;
  Options.LastPageFooter = true;
  PrintIfEmpty = true;
  // The page title is switched at the start of each page, because it depends on the page number.
  OnStartPage = [this](TQuickRep* s) { QuickRepStartPage(s); };

  cdsDatas = new TClientDataSet(this);
  cdsDatas->SetName("cdsDatas");
  // These names are used again in kColumns and in Fill; a change has to be made in all three
  // places.
  cdsDatas->FieldDefs().Add("Sorszam", ftInteger);
  cdsDatas->FieldDefs().Add("BizNum", ftString, 20);
  cdsDatas->FieldDefs().Add("BizNumRef", ftString, 20);
  cdsDatas->FieldDefs().Add("IglapAzon", ftString, 16);
  cdsDatas->FieldDefs().Add("Date", ftString, 20);
  cdsDatas->FieldDefs().Add("Sum", ftString, 10);
  cdsDatas->CreateDataSet();
  cdsSubTot = new TClientDataSet(this);
  cdsSubTot->SetName("cdsSubTot");
  cdsSubTot->FieldDefs().Add("Name", ftString, 80);
  cdsSubTot->FieldDefs().Add("Sum", ftString, 10);
  cdsSubTot->CreateDataSet();

  PageHeader = AddBand("PageHeader", rbPageHeader);
  PageHeader->Size.Height = 10.6;
  PlaceText<TQRSysData>(PageHeader, "qrsDateTime", 0, 1, 0, ArialFont(8))->Data = qrsDateTime;
  auto* page = PlaceText<TQRSysData>(PageHeader, "qrsPage", 160.0, 1, 27.3, ArialFont(8), taRightJustify);
  page->Data = qrsPageNumber;
  qrlPageTitle = PlaceLabel(PageHeader, "qrlPageTitle", 0, 5.5, 190, kTitle, ArialFont(8), taCenter);
  qrlPageTitle->AlignToBand = true;

  TitleBand = AddBand("TitleBand", rbTitle);
  TitleBand->Size.Height = 26.4;
  qrlTitle = PlaceLabel(TitleBand, "qrlTitle", 0, 10.1, 190, kTitle, ArialFont(16, fsBold), taCenter);
  qrlTitle->AlignToBand = true;
  qrlFromTo = PlaceLabel(TitleBand, "qrlFromTo", 0, 19.1, 190, "", ArialFont(10, fsBold), taCenter);
  qrlFromTo->AlignToBand = true;

  // As a child of the title band it prints right after the title, and Fill can switch it off as a
  // whole.
  StationBand = TitleBand->AddChildBand("StationBand");
  StationBand->Size.Height = 23.6;
  StationBand->Frame = TQRFrame{true, true, true, true, 1, clBlack};
  const double rows[] = {2.1, 8.5, 14.8};
  PlaceLabel(StationBand, "qrlNevCaption", 2.1, rows[0], 45.0, "Név:", ArialFont(10));
  PlaceLabel(StationBand, "qrlAzonCaption", 2.1, rows[1], 45.0, "ZUZ azonosító:", ArialFont(10));
  PlaceLabel(StationBand, "qrlCimCaption", 2.1, rows[2], 45.0, "Cím:", ArialFont(10));
  qrlPartnerNev = PlaceValue(StationBand, "qrlPartnerNev", 48.7, rows[0], 140.2, ArialFont(10, fsBold));
  qrlPartnerAzon = PlaceValue(StationBand, "qrlPartnerAzon", 48.7, rows[1], 140.2, ArialFont(10, fsBold));
  // The address may take two lines, down to the band's bottom.
  qrlPartnerCim = PlaceValue(StationBand, "qrlPartnerCim", 48.7, rows[2], 140.2, ArialFont(10, fsBold),
                             StationBand->Size.Height - rows[2] - 0.5);

  Lines = AddSubDetail("Lines");
  Lines->Size.Height = 5.5;
  Lines->SetDataSet(cdsDatas);
  auto* header = AddBand("LinesHeader", rbGroupHeader);
  header->Size.Height = 13.5;
  PlaceHRule(header, "LinesHeaderRule", 7.4, 2);
  LinesFooter = AddBand("LinesFooter", rbGroupFooter);
  LinesFooter->Size.Height = 10.6;
  Lines->HeaderBand = header;
  Lines->FooterBand = LinesFooter;
  // Linked bands are kept together on a page: the heading is not parted from the first line, nor
  // the total from the last one.
  header->LinkBand = Lines;
  Lines->LinkBand = LinesFooter;
  PlaceHRule(Lines, "LinesRule", 0.3);
  for (const Column& c : kColumns) {
    PlaceLabel(header, (std::string("Cap") + c.field).c_str(), c.left, 8.5, c.width, c.caption, ArialFont(10),
               c.captionAlign);
    // The value takes the left edge and width of its heading, but has its own alignment.
    auto* value = PlaceText<TQRDBText>(Lines, (std::string("Val") + c.field).c_str(), c.left, 0.6, c.width,
                                       ArialFont(10), c.valueAlign);
    value->DataField = c.field;
    value->SetDataSet(cdsDatas);
  }
  for (const double x : kThinRules) {
    // The whole part of the position makes the name, as in HeaderRule23, so two rules must not
    // share a whole millimetre.
    const std::string n = std::to_string(static_cast<int>(x));
    // The rule starts at the heading's thick line and reaches the bottom of the band: 7.4 + 6.1 =
    // 13.5. The space above stays blank.
    PlaceVRule(header, ("HeaderRule" + n).c_str(), x, 7.4, 6.1);
    PlaceVRule(Lines, ("LineRule" + n).c_str(), x, 0, 5.5);
  }
  EdgeRules(header, "HeaderEdge");
  EdgeRules(Lines, "LineEdge");

  PlaceHRule(LinesFooter, "FooterTopRule", 0.3);
  PlaceLabel(LinesFooter, "qrlOsszesen", 1.0, 2.5, 52.7, "Összesen:", ArialFont(10, fsBold));
  qrlTotal = PlaceLabel(LinesFooter, "qrlTotal", 160.0, 2.5, 28.0, "", ArialFont(10, fsBold), taRightJustify);
  qrlTotal->FitToBox = true;
  // Only the amount column is ruled off here, at the same 158 mm as in the lines, because the
  // caption runs across the other columns.
  PlaceVRule(LinesFooter, "FooterRule", 158.0, 0, 10.6);
  EdgeRules(LinesFooter, "FooterEdge");
  PlaceHRule(LinesFooter, "FooterBottomRule", 10.3, 2);

  // A second sub-detail with its own table, so the totals follow the lines and their number is
  // independent of them.
  SubTotals = AddSubDetail("SubTotals");
  SubTotals->Size.Height = 5.5;
  SubTotals->SetDataSet(cdsSubTot);
  auto* totalsHeader = AddBand("SubTotalsHeader", rbGroupHeader);
  totalsHeader->Size.Height = 0.4;
  PlaceHRule(totalsHeader, "SubTotalsHeaderRule", 0.2, 2);
  SubTotals->HeaderBand = totalsHeader;
  auto* name = PlaceText<TQRDBText>(SubTotals, "SubTotName", 1.0, 0.6, 140.0, ArialFont(10));
  name->DataField = "Name";
  name->SetDataSet(cdsSubTot);
  auto* sum = PlaceText<TQRDBText>(SubTotals, "SubTotSum", 160.0, 0.6, 28.0, ArialFont(10), taRightJustify);
  sum->DataField = "Sum";
  sum->SetDataSet(cdsSubTot);
  PlaceVRule(SubTotals, "SubTotRule", 158.0, 0, 5.5);
  EdgeRules(SubTotals, "SubTotEdge");
  PlaceHRule(SubTotals, "SubTotBottomRule", 5.2, 2);

  auto* footer = AddBand("PageFooter", rbPageFooter);
  footer->Size.Height = 3.1;
  PlaceCredit(footer, "qrlCredit");
}

TqrBizOssz::~TqrBizOssz() = default;

// Appends to both tables without emptying them, so one report object takes one Fill;
// RdmBizOssz::Show creates a new report each time.
void TqrBizOssz::Fill(const BizOsszHead& head) {
  Head = head;
  // Without a partner name the whole station block is dropped, even if an identifier is known.
  StationBand->Enabled = !Head.PartnerNev.empty();
  if (StationBand->Enabled) {
    qrlPartnerNev->Caption = Head.PartnerNev;
    qrlPartnerAzon->Caption = Head.PartnerAzon;
    qrlPartnerCim->Caption = Head.PartnerCim;
  }
  qrlFromTo->Caption = Head.FromTo;
  qrlTotal->Caption = AmountText(Head.Total);
  // Built from the finished labels, so the period must be set before this line.
  qrlPageTitle->Caption = qrlTitle->Caption + " - " + qrlFromTo->Caption;
  int number = 0;
  for (BizOsszItem& item : Head.Items) {
    cdsDatas->Append();
    // Numbers run from 1 in the order of Head.Items, so any sorting has to be done before Fill.
    cdsDatas->FieldByName("Sorszam")->SetAsInteger(++number);
    cdsDatas->FieldByName("BizNum")->SetAsString(item.BizNum);
    cdsDatas->FieldByName("BizNumRef")->SetAsString(item.BizNumRef);
    cdsDatas->FieldByName("IglapAzon")->SetAsString(item.IglapAzon);
    // An item without a date prints an empty cell.
    cdsDatas->FieldByName("Date")->SetAsString(item.Date.IsEmpty() ? "" : item.Date.DateStr(true));
    cdsDatas->FieldByName("Sum")->SetAsString(AmountText(item.Sum));
    cdsDatas->Post();
  }
  for (const auto& [tip, total] : Head.Types) {
    cdsSubTot->Append();
    cdsSubTot->FieldByName("Name")->SetAsString(total.Name);
    cdsSubTot->FieldByName("Sum")->SetAsString(AmountText(total.Sum));
    cdsSubTot->Post();
  }
  // Appending leaves each table on its last row, so both go back to the start before printing.
  cdsDatas->First();
  cdsSubTot->First();
}

// The first page already carries the large title, so the small one would repeat it there.
void TqrBizOssz::QuickRepStartPage(TQuickRep*) { qrlPageTitle->Enabled = PageNumber() > 1; }
