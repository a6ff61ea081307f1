/*
 * Builds the receipt's dataset, report and copy band once, in the constructor, and turns the
 * stored CertifData into records later. FillReport drives the filling: it empties the dataset,
 * sets title and paging, then for each copy appends a record, runs the company, client, document
 * and item steps and posts it. The steps are virtual and write through Set into the record being
 * appended, so a derived form can extend one without touching the loop. SetCertifData has to come
 * before FillReport, since the steps read the shared Data.
 */
#include "invoices/frm_SzamBizPrintView.h"

#include <cstdio>

namespace {

// The dataset's fields with their sizes; longer values are cut to them.
constexpr std::pair<const char*, int> kFields[] = {
    {"COMP_NAME", 80},     {"COMP_ADDR", 120},    {"COMP_TAX", 30},        {"CLIENT_NAME", 80},
    {"CLIENT_ADDR", 120},  {"CERTIF_NUM", 20},    {"CERTIF_NUM_REF", 20},  {"ITEM_NAME", 80},
    {"ITEM_BRUTTO", 20},   {"CERTIF_SIGN", 30},   {"CERTIF_SIGN_DATE", 20}, {"ITEM_BRUTTO_TEXT", 300},
};

// Leaves room under the separator line at 78 mm.
constexpr double kBandHeight = 80;
// Height of a text item in millimetres; it fits inside the 4.9 mm boxes of the rows.
constexpr double kLine = 4.5;

}  // namespace

// The dataset is made before the band because the band and each Field are bound to it by pointer.
// Items are placed by absolute millimetres, so moving a row means moving its box, label and field
// together.
TfrmSzamBizPrintView::TfrmSzamBizPrintView(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmSzamBizPrintView");
  cdsCertif = new TClientDataSet(this);
  cdsCertif->SetName("cdsCertif");
  for (const auto& [name, size] : kFields) cdsCertif->FieldDefs().Add(name, ftString, size);
  cdsCertif->CreateDataSet();

  qrSzamBizPrint = new TQuickRep(this);
  qrSzamBizPrint->SetName("qrSzamBizPrint");
  qrSzamBizPrint->ReportTitle = "Számviteli bizonylat";
  qrstClient = qrSzamBizPrint->AddSubDetail("qrstClient");
  qrstClient->Size.Height = kBandHeight;
  qrstClient->SetDataSet(cdsCertif);

  // Ends where the details box ends: 57.4 + 11.1 = 68.5.
  Shape("qrsFrameMain", qrsRectangle, 0, 0, 190, 68.5);
  Shape("qrsCompany", qrsRectangle, 0, 0, 132.5, 16);
  // Starts 0.1 mm inside the company box, so the two borders print as one line.
  Shape("qrsCertifNum", qrsRectangle, 132.4, 0, 57.6, 16);
  qrdbCompName = Field("qrdbCompName", "COMP_NAME", 1, 0.5, 131);
  qrdbCompName->Font.Style = fsBold;
  qrdbCompAddr = Field("qrdbCompAddr", "COMP_ADDR", 1, 5.5, 131);
  qrdbCompAddr->Font.Style = 0;
  qrlTaxLabel = Label("qrlTaxLabel", "Adószám:", 1, 10.5, 20.1);
  qrdbCompTax = Field("qrdbCompTax", "COMP_TAX", 22.1, 10.5, 110.5);
  Label("qrlCertifNum", "Sorszám:", 133.1, 5.5, 16, 9);
  Field("qrdbCertifNum", "CERTIF_NUM", 149.0, 5.5, 40);
  // Label and value are kept as members because FillDocument switches them per receipt.
  qrlCertifNumRef = Label("qrlCertifNumRef", "Hiv. szám:", 133.1, 10.5, 16, 9);
  qrdbCertifNumRef = Field("qrdbCertifNumRef", "CERTIF_NUM_REF", 149.0, 10.5, 40);

  // At 16 points the title reaches into the line under it at 21.4 mm: 14 is the largest size that clears the
  // accent of "Átvételi elismervény".
  qrlTitle = Label("qrlTitle", "Számviteli bizonylat", 0, 15.9, 190.5, 14, fsBold, taCenter);
  // Label gives one text line of 4.5 mm, too low for 14 points (about 4.9 mm).
  qrlTitle->Size.Height = 7.9;
  qrlTitle1 = Label("qrlTitle1", "Átvételi elismervény", 0.3, 21.4, 189.4, 8, 0, taCenter);

  Shape("qrsClientName", qrsRectangle, 0, 28.4, 190, 4.9);
  Label("qrlClientName", "Ügyfél neve:", 0, 28.4, 25, 10, 0, taRightJustify);
  Field("qrdbClientName", "CLIENT_NAME", 25.5, 28.4, 106);
  Shape("qrsClientAddr", qrsRectangle, 0, 33.2, 190, 4.9);
  Label("qrlClientAddr", "Címe:", 0, 33.2, 25, 10, 0, taRightJustify);
  Field("qrdbClientAddr", "CLIENT_ADDR", 25.5, 33.2, 163.7);

  // One box spans the heading line and the value line below it: 38.0 + 9.8 = 47.8.
  Shape("qrsItemName", qrsRectangle, 0, 38.0, 125.0, 9.8);
  Label("qrlItemName", "Megnevezés", 1.1, 38.0, 70);
  Label("qrlItemSum", "Összeg (Ft)", 125.1, 38.0, 64.1, 10, 0, taRightJustify);
  Field("qrdbItemName", "ITEM_NAME", 1.0, 42.9, 71.1);
  Field("qrdbItemBrutto", "ITEM_BRUTTO", 125.1, 42.9, 64.1, taRightJustify);
  Field("qrdbItemBruttoText", "ITEM_BRUTTO_TEXT", 1.0, 47.7, 188.2);

  Shape("qrsDetails", qrsRectangle, 0, 57.4, 95.1, 11.1);
  Label("qrlDate", "Kelt:", 1.1, 63.1, 15);
  Field("qrdbDate", "CERTIF_SIGN_DATE", 17.0, 63.1, 76);
  Field("qrdbSign", "CERTIF_SIGN", 96.0, 58.0, 93.0, taCenter);
  Label("qrlSign", "Kiállító aláírása", 95.3, 66.1, 92.6, 6, 0, taCenter);
  Shape("qrsDetailSep", qrsHorLine, 10, 78.0, 170, 1);
}

TQRLabel* TfrmSzamBizPrintView::Label(const char* name, const char* caption, double left, double top, double width,
                                      int size, unsigned style, TAlignment alignment) {
  // AutoSize goes off before the bounds are set so that the item keeps the given width, within
  // which centred and right-aligned captions are placed.
  auto* l = qrstClient->Add<TQRLabel>(name);
  l->Caption = caption;
  l->Font.SetSize(size);
  l->Font.Style = style;
  l->Alignment = alignment;
  l->AutoSize = false;
  l->SetBounds(left, top, width, kLine);
  return l;
}

TQRDBText* TfrmSzamBizPrintView::Field(const char* name, const char* field, double left, double top, double width,
                                       TAlignment alignment, int size) {
  // The item finds its value by column name in the record being printed, so the name must be one
  // of the dataset's columns. Values are bold unless the caller resets the style, as the company
  // address does.
  auto* t = qrstClient->Add<TQRDBText>(name);
  t->DataField = field;
  t->SetDataSet(cdsCertif);
  t->Font.SetSize(size);
  t->Font.Style = fsBold;
  t->Alignment = alignment;
  t->AutoSize = false;
  t->SetBounds(left, top, width, kLine);
  return t;
}

TQRShape* TfrmSzamBizPrintView::Shape(const char* name, TQRShapeType type, double left, double top, double width,
                                      double height) {
  auto* s = qrstClient->Add<TQRShape>(name);
  s->Shape = type;
  s->SetBounds(left, top, width, height);
  return s;
}

void TfrmSzamBizPrintView::Set(const char* field, const std::string& value) {
  // Valid only between Append and Post; the name must be in kFields or among the columns a derived
  // form has added.
  cdsCertif->FieldByName(field)->SetAsString(value);
}

bool TfrmSzamBizPrintView::FillReport() {
  // The form can be filled repeatedly; without this the previous receipt's copies would print
  // again and the derived form's copy number would count on from them.
  ClearReport();
  qrlTitle->Caption = GetTitle();
  qrstClient->ForceNewPage = Data.NewPagePerCopy;
  for (int i = 1; i <= Data.Copies; ++i) {
    cdsCertif->Append();
    // The first step that returns false skips the later ones. Cancel drops the half-filled record,
    // while copies already posted stay in the dataset, so the caller must heed the result.
    if (!(FillCompany() && FillClient() && FillDocument() && FillItem())) {
      cdsCertif->Cancel();
      return false;
    }
    cdsCertif->Post();
  }
  return true;
}

bool TfrmSzamBizPrintView::FillCompany() {
  Set("COMP_NAME", Data.CertifCompany.Name);
  Set("COMP_ADDR", Data.CertifCompany.Address);
  Set("COMP_TAX", Data.CertifCompany.TaxNumber);
  return true;
}

bool TfrmSzamBizPrintView::FillClient() {
  Set("CLIENT_NAME", Data.CertifClient.Name);
  Set("CLIENT_ADDR", Data.CertifClient.Address);
  return true;
}

bool TfrmSzamBizPrintView::FillDocument() {
  Set("CERTIF_NUM", Data.CertifHead.Number);
  // Only a receipt that refers to another one shows the reference line. Without a number, label
  // and value are hidden and the column is left unset in the new record.
  const bool reference = !Data.CertifHead.RefNumber.empty();
  qrlCertifNumRef->Enabled = reference;
  qrdbCertifNumRef->Enabled = reference;
  if (reference) Set("CERTIF_NUM_REF", Data.CertifHead.RefNumber);
  Set("CERTIF_SIGN", Data.CertifHead.ClerkName + " / " + Data.CertifHead.ClerkCode);
  Set("CERTIF_SIGN_DATE", Data.CertifHead.Date.DateTimeStr(true));
  return true;
}

bool TfrmSzamBizPrintView::FillItem() {
  Set("ITEM_NAME", Data.CertifItem.Name);
  Set("ITEM_BRUTTO", Data.CertifItem.Gross);
  // A derived form may overwrite this sentence after the call, as the certificate receipt does.
  Set("ITEM_BRUTTO_TEXT", "A fenti bizonylat alapján " + Data.CertifItem.GrossInWords + " Ft-ot átvettem.");
  return true;
}

void TfrmSzamBizPrintView::ClearReport() {
  // Opened first, since a closed dataset has no records to walk. The loop removes the first record
  // until none is left and keeps the columns, so Append can follow at once.
  cdsCertif->Open();
  while (!cdsCertif->IsEmpty()) {
    cdsCertif->First();
    cdsCertif->Delete();
  }
}

// Both additions can apply: a duplicate of a cancelling receipt reads "Számviteli bizonylat
// sztornó másolat".
std::string TfrmSzamBizPrintView::GetTitle() {
  std::string title = "Számviteli bizonylat";
  if (Data.Storno) title += " sztornó";
  if (!Data.Primary) title += " másolat";
  return title;
}
