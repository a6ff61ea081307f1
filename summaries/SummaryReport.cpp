/*
 * Builds the page layout shared by the summary reports and switches its group-dependent bands
 * while printing. The constructor lays out page header, station box, group, detail and footer; a
 * derived report then adds its header and detail variants and lists them in variants. To print,
 * the dataset is defined, rows are appended, and PrepareBands records the full height of each
 * listed band. From then on G1BeforePrint runs at each group start, sets the recorded bands to 0
 * and gives the current group's bands their heights back. Positions and sizes are in millimetres.
 */
#include "summaries/SummaryReport.h"

#include <algorithm>
#include <memory>

#include "core/FormBuild.h"
#include "core/frm_QorPreview.h"

namespace {

constexpr double kWidth = 190;       // printable width, mm
constexpr double kRuleWidth = 6.6;   // a vertical-line shape; its line runs down the middle
constexpr double kTextHeight = 4.5;  // a 10 pt text line, mm

template <class T>
T* Text(TQRCustomBand* band, const AnsiString& name, double left, double top, const TFont& font,
        TAlignment alignment = taLeftJustify, double width = 0) {
  T* item = band->Add<T>(name);
  item->Font = font;
  item->Alignment = alignment;
  // Width 0 lets the item size itself to its text; any other width is kept as a fixed box.
  item->AutoSize = width == 0;
  item->SetBounds(left, top, width, kTextHeight);
  return item;
}

void VerticalRule(TQRCustomBand* band, const AnsiString& name, double at, double top, double height) {
  auto* rule = band->Add<TQRShape>(name);
  rule->Shape = qrsVertLine;
  // Shifted left by half the shape so that the visible line falls on the wanted place: a rule at
  // 79.5 gets a shape starting at 76.2.
  rule->SetBounds(at - kRuleWidth / 2, top, kRuleWidth, height);
}

TQRFrame Frame(bool top, bool sides, bool bottom, int width) {
  TQRFrame f;
  f.DrawTop = top;
  f.DrawLeft = f.DrawRight = sides;
  f.DrawBottom = bottom;
  f.Width = width;
  return f;
}

}  // namespace

TqrSummary::TqrSummary(const char* name, const char* title, double headerHeight, double boxHeight,
                       const std::vector<std::pair<const char*, const char*>>& lines)
    : TQuickRep(nullptr) {
  SetName(name);
  ReportTitle = title;
  Font = ArialFont(10);
  PrintIfEmpty = true;
  Options.FirstPageHeader = true;
  Options.LastPageFooter = true;
  PrinterSettings.Copies = 1;
  cds = new TClientDataSet(this);
  cds->SetName("cds");

  QRBand1 = AddBand("QRBand1", rbPageHeader);
  QRBand1->Size.Height = headerHeight;
  auto* printed = Text<TQRSysData>(QRBand1, "QRSysData1", 2.1, 2.1, ArialFont(10));
  printed->Data = qrsDateTime;
  auto* page = Text<TQRSysData>(QRBand1, "QRSysData2", 179.4, 2.1, ArialFont(10), taRightJustify);
  page->Data = qrsPageNumber;
  Text<TQRLabel>(QRBand1, "QRLabel1", 179.9, 2.1, ArialFont(10))->Caption = ".oldal";
  qrlTitle = Text<TQRLabel>(QRBand1, "qrlTitle", 0, 8.5, ArialFont(16, fsBold), taCenter, kWidth);
  // A 16 pt line is about 5.6 mm high, more than the 4.5 mm Text gives every item, so the title
  // gets 7 mm.
  qrlTitle->SetHeight(qrlTitle->ParentReport()->ToUnits(7));
  qrlIncluded = Text<TQRLabel>(QRBand1, "qrlIncluded", 0, 16.9, ArialFont(10, fsBold), taCenter, kWidth);
  auto* box = QRBand1->Add<TQRShape>("QRShape1");
  box->Shape = qrsRectangle;
  box->SetBounds(0, 27.5, kWidth, boxHeight);
  const double lineTops[] = {30.7, 37.0, 43.4, 49.7};
  // There are four line positions, so a fifth or later entry of lines is ignored.
  const size_t count = std::min<size_t>(lines.size(), 4);
  for (size_t i = 0; i < count; ++i) {
    Text<TQRLabel>(QRBand1, "QRLabelBox" + std::to_string(i + 1), 2.1, lineTops[i], ArialFont(10))->Caption =
        lines[i].first;
    // The station's values inside the box, each down to the next line or the box's bottom (the
    // address may take two lines there).
    const double bottom = i + 1 < count ? lineTops[i + 1] : 27.5 + boxHeight;
    TQRLabel* value = Text<TQRLabel>(QRBand1, lines[i].second, 29.6, lineTops[i], ArialFont(10, fsBold),
                                     taLeftJustify, kWidth - 29.6 - 1);
    value->WordWrap = true;
    value->FitToBox = true;
    // Leaves 0.5 mm before the next line. With a 23.5 mm box and three lines, the first value gets
    // 37.0 - 30.7 - 0.5 = 5.8 mm and the last 51.0 - 43.4 - 0.5 = 7.1 mm.
    value->Size.Height = bottom - lineTops[i] - 0.5;
    boxValues[lines[i].second] = value;
  }

  G1 = AddGroup("G1");
  G1->Size.Height = 2.1;
  G1->ReprintOnNewPage = false;
  G1->BeforePrint = [this](TQRCustomBand* s, bool& p) { G1BeforePrint(s, p); };
  D = AddBand("D", rbDetail);
  D->Size.Height = 2.1;
  D->LinkBand = G1;
  F1 = AddBand("F1", rbGroupFooter);
  F1->Size.Height = 2.1;
  G1->FooterBand = F1;

  QRBand2 = AddBand("QRBand2", rbPageFooter);
  QRBand2->Size.Height = 5.3;
  TFont credit = ArialFont(6);
  credit.Color = clGray;
  Text<TQRLabel>(QRBand2, "QRLabelCredit", 0, 0.5, credit, taCenter, kWidth)->Caption =
      "Környezetvédelmi felülvizsgálati modul";
}

TqrSummary::~TqrSummary() = default;

// Gives null for a name that was not among the constructor's lines; FillHeader passes over null
// labels, so such a value is left out without an error.
TQRLabel* TqrSummary::BoxValue(const char* name) const {
  const auto found = boxValues.find(name);
  return found == boxValues.end() ? nullptr : found->second;
}

void TqrSummary::FillHeader(TPrintHeader& header, const std::vector<std::pair<TQRLabel*, const char*>>& labels) {
  for (const auto& [label, key] : labels)
    if (label) label->Caption = header.GetValue(key);
}

// Closes the dataset before its definitions are replaced and leaves it open and empty, ready for
// AppendRow. The index is defined before CreateDataSet and selected after it. It keeps records
// with the same "GROUP" next to each other, which matters because G1 starts a new group whenever
// that value changes; without it the caller must append the rows already grouped.
void TqrSummary::DefineDataSet(const std::vector<FieldSpec>& fields, bool indexed) {
  cds->Close();
  cds->FieldDefs().Clear();
  cds->IndexDefs().Clear();
  for (const FieldSpec& f : fields) cds->FieldDefs().Add(f.name, ftString, f.size, false);
  if (indexed) cds->IndexDefs().Add("GROUPI", "GROUP", 0);
  cds->CreateDataSet();
  if (indexed) cds->SetIndexName("GROUPI");
  cds->Open();
}

void TqrSummary::AppendRow(const std::vector<FieldSpec>& fields, SummaryRow& row) {
  cds->Append();
  for (const FieldSpec& f : fields) cds->FieldByName(f.name)->SetAsString(summary::Column(row, f.column));
  cds->Post();
}

// Call this after variants is complete and while its bands still have their full heights. It
// stores the heights it finds, and G1BeforePrint later sets bands to 0. A band that is not listed
// in variants is not recorded here and keeps its height in every group.
void TqrSummary::PrepareBands() {
  D->Size.Height = 0;
  G1->Expression = "GROUP";
  SetDataSet(cds);
  storedHeights.clear();
  for (const Variant& v : variants)
    for (TQRCustomBand* b : v.bands) storedHeights[b] = b->Size.Height;
}

AnsiString TqrSummary::CurrentGroup() const {
  TField* group = cds->FindField("GROUP");
  return group ? group->AsString() : AnsiString();
}

void TqrSummary::G1BeforePrint(TQRCustomBand*, bool&) {
  const AnsiString group = CurrentGroup();
  // The variant named by the group, else the one for every other name.
  const Variant* chosen = nullptr;
  // An exact name is looked for first, so the place of the unnamed variant in the list does not
  // matter. If two variants carry the same name, the later one wins.
  for (const Variant& v : variants)
    if (!v.group.empty() && v.group == group) chosen = &v;
  // Reached with chosen still null only when no name matched; the first unnamed variant is then
  // taken. If there is none, all recorded bands stay at 0 for this group.
  for (const Variant& v : variants)
    if (!chosen && v.group.empty()) chosen = &v;
  // Everything is cleared before the chosen bands are restored, so a band listed in several
  // variants still ends up with its height.
  for (const auto& [band, height] : storedHeights) band->Size.Height = 0;
  if (chosen)
    for (TQRCustomBand* b : chosen->bands) b->Size.Height = storedHeights[b];
}

TQRChildBand* TqrSummary::AddHeaderVariant(TQRCustomBand* parent, const char* name, double height, int frameWidth,
                                           const Caption& caption, const std::vector<Column>& columns) {
  TQRChildBand* band = parent->AddChildBand(name);
  band->Size.Height = height;
  band->Frame = Frame(true, true, true, frameWidth);
  const TFont captionFont = ArialFont(caption.size, fsBold);
  TQRCustomLabel* title = caption.fromData
                              ? static_cast<TQRCustomLabel*>(Text<TQRDBText>(band, caption.name, caption.centre,
                                                                              caption.top, captionFont, taCenter))
                              : Text<TQRLabel>(band, caption.name, caption.centre, caption.top, captionFont, taCenter);
  if (auto* data = dynamic_cast<TQRDBText*>(title)) {
    data->SetDataSet(cds);
    data->DataField = "GROUP";
    // Centred on its place, as wide as the band allows on both sides.
    const double half = std::min(caption.centre, kWidth - caption.centre) - 1;
    // A fixed box, symmetric about the centre, replaces the self-sizing one, because the group's
    // text is known only while printing. For a centre of 90.8, half is min(90.8, 99.2) - 1 = 89.8,
    // so the box runs from 1.0 to 180.6.
    data->AutoSize = false;
    data->SetBounds(caption.centre - half, caption.top, 2 * half, kTextHeight);
  }
  auto* rule = band->Add<TQRShape>(AnsiString(name) + "Rule");
  rule->Shape = qrsHorLine;
  rule->SetBounds(0, 7.4 - 0.5, kWidth, 1);
  int n = 0;
  for (const Column& c : columns) {
    ++n;
    // The rules start just under the horizontal one and reach the band's bottom: in a 15.9 mm
    // header they are 8.2 mm long. The counter also advances for columns without a rule, so the
    // number in an item's name is its column's position.
    if (c.rule > 0) VerticalRule(band, AnsiString(name) + "V" + std::to_string(n), c.rule, 7.7, height - 7.7);
    if (c.text) Text<TQRLabel>(band, AnsiString(name) + "C" + std::to_string(n), c.left, 9.3, ArialFont(10, fsBold))->Caption = c.text;
  }
  return band;
}

TQRChildBand* TqrSummary::AddDetailVariant(TQRCustomBand* parent, const char* name, double height, int frameWidth,
                                           const std::vector<Column>& columns) {
  TQRChildBand* band = parent->AddChildBand(name);
  band->Size.Height = height;
  band->Frame = Frame(false, true, true, frameWidth);
  for (size_t n = 0; n < columns.size(); ++n) {
    const Column& c = columns[n];
    if (c.rule > 0) VerticalRule(band, AnsiString(name) + "V" + std::to_string(n + 1), c.rule, 0, height);
    if (!c.text) continue;
    // The column's box: from its rule (or the band's edge) to the next rule (or the band's edge).
    const double from = c.rule > 0 ? c.rule + 1 : 1;
    const double to = n + 1 < columns.size() ? columns[n + 1].rule - 1 : kWidth - 1;
    // A right-aligned column ignores its left value and fills the space from its rule to right:
    // rule 79.5 and right 111.7 give a box from 80.5, 31.2 mm wide. A left-aligned one starts at
    // left and stops 1 mm before the next rule: from 2.1 to 78.5 when that rule is at 79.5. The
    // column after a left-aligned one therefore needs a rule above 0, or the width turns negative.
    const double left = c.alignment == taRightJustify ? from : c.left;
    const double right = c.alignment == taRightJustify ? c.right : to;
    auto* data = Text<TQRDBText>(band, c.text, left, 1.3, ArialFont(10, c.bold ? static_cast<unsigned>(fsBold) : 0u),
                                 c.alignment, right - left);
    data->SetDataSet(cds);
    data->DataField = c.dataField;
  }
  return band;
}

void TqrSummary::ShowPreview() {
  // The form lives only for this call and is given the report by plain pointer, so the report must
  // stay alive until Preview returns.
  auto preview = std::make_unique<TfrmQorPreview>(nullptr);
  preview->Preview(this);
}
