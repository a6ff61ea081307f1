/*
 * Prints a table of clerks with their spoilage figures from a map of texts. The constructor places
 * the bands and the default preview, and Print rebuilds the in-memory table, binds the five
 * columns to it and either shows the report or reports that there is no data. One column table
 * ties together the map key, the field, its size and the heading, and its order is that of the
 * DATA array.
 */
#include "docreports/qr_UgyiRont.h"

#include <memory>

#include "core/frm_QorPreview.h"
#include "docreports/DocHelpers.h"

using namespace docreports;

namespace {

// The key finds the text in the incoming map, the field stores it in cds, and size is the field's
// length in characters. The left edge of the heading is in millimetres and may differ from that of
// the value.
struct SpoilageColumn {
  const char* field;
  int size;
  const char* key;
  const char* caption;
  double captionLeft;
};
const SpoilageColumn kSpoilageColumns[] = {
    {"Telephely", 80, "PAR_NEV", "Telephely", 2.1},  {"Ugyintezo", 80, "DOL_NEV", "Ügyintéző", 66.7},
    {"Rontas_db", 10, "RONTASOK", "Darab", 121.7},   {"Rontas_sz", 10, "SZAZALEK", "Százalék", 141.8},
    {"Ertekeles", 30, "ERTEKELES", "Értékelés", 160.9},
};
// Four rules part five columns; the first, at 64.7, lies between the end of the site name at 2.1 +
// 61.0 = 63.1 and the clerk's name at 66.7.
const double kRules[] = {64.7, 119.7, 139.8, 158.9};

// A key the clerk's entry lacks gives an empty text, so an incomplete entry still makes a row with
// blank cells.
std::string Value(const std::map<std::string, std::string>& entry, const char* key) {
  const auto found = entry.find(key);
  return found == entry.end() ? std::string() : found->second;
}

}  // namespace

TqrUgyiRont::TqrUgyiRont(TComponent* AOwner) : TQuickRep(AOwner) {
  SetName("qrUgyiRont");
  ReportTitle = "Ügyintézői rontások";
  Font = ArialFont(10);
  cds = new TClientDataSet(this);
  cds->SetName("cds");
  SetDataSet(cds);

  auto* header = AddBand("QRBand1", rbPageHeader);
  header->Size.Height = 38.9;
  PlaceText<TQRSysData>(header, "QRSysData1", 2.1, 2.1, 0, ArialFont(10))->Data = qrsDateTime;
  // The number is right-aligned in a box ending at 159.4 + 20.0 = 179.4, just before the suffix at
  // 179.9, so they read as one text whatever the number of digits.
  PlaceText<TQRSysData>(header, "QRSysData2", 159.4, 2.1, 20.0, ArialFont(10), taRightJustify)->Data = qrsPageNumber;
  PlaceLabel(header, "QRLabel1", 179.9, 2.1, 0, ".oldal", ArialFont(10));
  qrlTitle = PlaceLabel(header, "qrlTitle", 0, 8.5, 188.6, "", ArialFont(16, fsBold), taCenter);
  qrlTitle->Size.Height = 8.7;
  qrlIncluded = PlaceLabel(header, "qrlIncluded", 0, 16.9, 188.6, "", ArialFont(10, fsBold), taCenter);

  G = AddGroup("G");
  G->Size.Height = 3.2;
  // The visible heading sits in this child band and not in G, which lets Print reduce G to nothing
  // without losing it.
  GCS1 = G->AddChildBand("GCS1");
  GCS1->Size.Height = 14.3;
  GCS1->Frame = TQRFrame{true, true, true, true, 2, clBlack};
  CSOP1 = PlaceLabel(GCS1, "CSOP1", 0, 2.1, 190, "", ArialFont(10, fsBold), taCenter);
  CSOP1->AlignToBand = true;
  PlaceHRule(GCS1, "QRShape12", 7.4);
  D = AddBand("D", rbDetail);
  D->Size.Height = 3.7;
  D->LinkBand = G;
  DCS1 = D->AddChildBand("DCS1");
  DCS1->Size.Height = 7.1;
  DCS1->Frame = TQRFrame{false, true, true, true, 1, clBlack};
  GF = AddBand("GF", rbGroupFooter);
  GF->Size.Height = 2.4;
  G->FooterBand = GF;
  for (const SpoilageColumn& c : kSpoilageColumns)
    PlaceLabel(GCS1, (std::string("Head") + c.field).c_str(), c.captionLeft, 9.3, 0, c.caption, ArialFont(10, fsBold));
  const char* groupRules[] = {"QRShape11", "QRShape1", "QRShape2", "QRShape3"};
  const char* detailRules[] = {"QRShape4", "QRShape5", "QRShape7", "QRShape8"};
  for (int i = 0; i < 4; ++i) {
    // The heading's rules begin below the group caption and end at the band's bottom, 7.4 + 6.9 =
    // 14.3; those of the rows run the full 7.1.
    PlaceVRule(GCS1, groupRules[i], kRules[i], 7.4, 6.9);
    PlaceVRule(DCS1, detailRules[i], kRules[i], 0, 7.1);
  }
  auto data = [this](const char* name, double left, double width, TAlignment align) {
    return PlaceText<TQRDBText>(DCS1, name, left, 1.3, width, ArialFont(10), align);
  };
  // A site's and a clerk's name may take two lines of the row.
  DATA[0] = data("DATA1", 2.1, 61.0, taLeftJustify);
  // Leaves 7.1 - 1.3 = 5.8 mm for the wrapped name, the part of the row below its top offset.
  WrapInto(DATA[0], DCS1->Size.Height - 1.3);
  DATA[1] = data("DATA2", 66.7, 52.0, taLeftJustify);
  WrapInto(DATA[1], DCS1->Size.Height - 1.3);
  DATA[2] = data("DATA3", 121.0, 16.1, taRightJustify);
  DATA[3] = data("DATA4", 142.9, 13.7, taRightJustify);
  DATA[4] = data("DATA5", 161.1, 28.0, taLeftJustify);

  auto* footer = AddBand("QRBand2", rbPageFooter);
  footer->Size.Height = 5.3;
  PlaceCredit(footer, "QRLabel75");
  // The preview form lives only for this call. The function can be replaced, for instance to
  // handle the report without a window.
  ShowReport = [](TQuickRep* report) {
    std::unique_ptr<TfrmQorPreview> preview(new TfrmQorPreview(nullptr));
    preview->Preview(report);
  };
}

int TqrUgyiRont::Print(const UgyiRontMap& result, const std::string& period) {
  qrlTitle->Caption = "Ügyintézői rontások";
  qrlIncluded->Caption = period;
  CSOP1->Caption = "Ügyintézői rontások az elmúlt 6 hónap során";
  // The old table and its definitions are dropped first, so Print can be called again on the same
  // object.
  cds->Close();
  cds->FieldDefs().Clear();
  cds->IndexDefs().Clear();
  for (const SpoilageColumn& c : kSpoilageColumns) cds->FieldDefs().Add(c.field, ftString, c.size, false);
  // The map runs by clerk identifier, so this index is what puts the rows in order of site and
  // then name.
  cds->IndexDefs().Add("Index", "Telephely;Ugyintezo");
  cds->CreateDataSet();
  cds->SetIndexName("Index");
  cds->Open();
  for (const auto& [clerk, entry] : result) {
    // Lets waiting window messages through between rows, so the program still responds during a
    // long fill.
    Application->ProcessMessages();
    cds->Append();
    for (const SpoilageColumn& c : kSpoilageColumns) cds->FieldByName(c.field)->SetAsString(Value(entry, c.key));
    cds->Post();
  }
  // DATA[i] and kSpoilageColumns[i] must stay in step: a column added to one needs a place in the
  // other and a new count here.
  for (int i = 0; i < 5; ++i) {
    DATA[i]->DataField = kSpoilageColumns[i].field;
    DATA[i]->SetDataSet(cds);
  }
  // These three bands hold no controls of their own, so at zero height they leave no gaps between
  // the child bands.
  G->Size.Height = 0;
  D->Size.Height = 0;
  GF->Size.Height = 0;
  // Tested before the preview, so an empty result shows the info box alone.
  if (cds->IsEmpty()) {
    ShowNoData("Ügyintézői rontások");
    return 1;
  }
  cds->First();
  ShowReport(this);
  return 0;
}
