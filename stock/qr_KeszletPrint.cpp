/*
 * Lays out the stock list in code and feeds it from an in-memory data set. The constructor fixes
 * the bands and positions but leaves captions, field names and expressions open; Fill supplies
 * them together with the records, so it has to run before the report is shown, as Preview does.
 * The detail band prints once per record, and the group heading appears when GROUPNAME changes,
 * which makes the order of the appended records part of the layout.
 */
#include "stock/qr_KeszletPrint.h"

#include <memory>

#include "core/frm_QorPreview.h"

namespace {

// Height of one text line, in the same unit as the band heights and positions.
constexpr double kLine = 5;

TQRLabel* Text(TQRCustomBand* band, const char* name, const char* caption, double left, double top, double width,
               bool bold = false, TAlignment alignment = taLeftJustify) {
  auto* l = band->Add<TQRLabel>(name);
  l->Caption = caption;
  l->AutoSize = false;
  l->Alignment = alignment;
  if (bold) l->Font.Style = fsBold;
  l->SetBounds(left, top, width, kLine);
  return l;
}

// Leaves DataField unset; Fill assigns it once the data set has its fields. The top of 0.5 centres
// the 5-high text in the 6-high detail band.
TQRDBText* Data(TQRCustomBand* band, TClientDataSet* data, const char* name, double left, double width,
                TAlignment alignment = taLeftJustify) {
  auto* t = band->Add<TQRDBText>(name);
  t->SetDataSet(data);
  t->AutoSize = false;
  t->Alignment = alignment;
  t->Font.Style = fsBold;
  t->SetBounds(left, 0.5, width, kLine);
  return t;
}

// Looks up with find, so a missing key gives an empty text and adds nothing to the row.
AnsiString ValueOf(const std::map<AnsiString, AnsiString>& row, const char* key) {
  const auto it = row.find(key);
  return it == row.end() ? AnsiString() : it->second;
}

}  // namespace

TqrKeszletPrint::TqrKeszletPrint(TComponent* AOwner) : TQuickRep(AOwner) {
  SetName("qrKeszletPrint");
  ReportTitle = "Készletkimutatás";
  // With no stock rows at all the page is still printed, with its header.
  PrintIfEmpty = true;
  Options.FirstPageHeader = true;
  // Owned by the report and destroyed with it.
  ClientDataSet1 = new TClientDataSet(this);
  ClientDataSet1->SetName("ClientDataSet1");
  SetDataSet(ClientDataSet1);

  QRBand1 = AddBand("QRBand1", rbPageHeader);
  QRBand1->Size.Height = 36;
  auto* now = QRBand1->Add<TQRSysData>("QRSysData1");
  now->Data = qrsDateTime;
  now->SetBounds(0, 0, 60, kLine);
  auto* page = QRBand1->Add<TQRSysData>("QRSysData2");
  page->Data = qrsPageNumber;
  page->Text = "";
  // Appends to the page number, so page 3 reads "3.oldal".
  page->OnPrint = [](TQRCustomLabel*, AnsiString& value) { value += ".oldal"; };
  page->Alignment = taRightJustify;
  page->SetBounds(150, 0, 40, kLine);
  qrlTitle = Text(QRBand1, "qrlTitle", "", 0, 7, 190, true, taCenter);
  qrlTitle->Frame.DrawTop = qrlTitle->Frame.DrawBottom = qrlTitle->Frame.DrawLeft = qrlTitle->Frame.DrawRight = true;
  Text(QRBand1, "QRLabel1", "Név:", 0, 14, 35);
  qrlName = Text(QRBand1, "qrlName", "", 36, 14, 150, true);
  Text(QRBand1, "QRLabel2", "ZUZ azonosító:", 0, 20, 35);
  qrlFVHazonosito = Text(QRBand1, "qrlFVHazonosito", "", 36, 20, 150, true);
  Text(QRBand1, "QRLabel3", "Cím:", 0, 26, 35);
  // The address may take two lines, beside the date at the band's bottom right.
  qrlCim = Text(QRBand1, "qrlCim", "", 36, 26, 112, true);
  qrlCim->WordWrap = true;
  // The band is 36 high and the address starts at 26, which leaves 36 - 26 - 0.5 = 9.5, about two
  // lines. Its right edge at 36 + 112 = 148 stays clear of the date, which begins at 150.
  qrlCim->Size.Height = QRBand1->Size.Height - 26 - 0.5;
  for (TQRLabel* value : {qrlName, qrlFVHazonosito, qrlCim}) value->FitToBox = true;
  auto* date = QRBand1->Add<TQRSysData>("QRSysData3");
  date->Data = qrsDate;
  date->Alignment = taRightJustify;
  date->SetBounds(150, 30, 40, kLine);

  QRGroup1 = AddGroup("QRGroup1");
  QRGroup1->Size.Height = 8;
  QRExpr1 = QRGroup1->Add<TQRExpr>("QRExpr1");
  QRExpr1->Font.Style = fsBold;
  QRExpr1->AutoSize = false;
  QRExpr1->SetBounds(0, 1.5, 120, kLine);

  // The columns share a width of 190: article 0 to 80, rule at 81, store 83 to 143, rule at 144,
  // quantity 146 to 190. Moving one means moving its neighbours and the rules too.
  qrbDetail = AddBand("qrbDetail", rbDetail);
  qrbDetail->Size.Height = 6;
  qrdbCikknev = Data(qrbDetail, ClientDataSet1, "qrdbCikknev", 0, 80);
  auto* line1 = qrbDetail->Add<TQRShape>("QRShape1");
  line1->Shape = qrsVertLine;
  line1->SetBounds(81, 0, 1, 6);
  qrdbRaknev = Data(qrbDetail, ClientDataSet1, "qrdbRaknev", 83, 60);
  auto* line2 = qrbDetail->Add<TQRShape>("QRShape2");
  line2->Shape = qrsVertLine;
  line2->SetBounds(144, 0, 1, 6);
  qrdbMenny = Data(qrbDetail, ClientDataSet1, "qrdbMenny", 146, 44, taRightJustify);
}

void TqrKeszletPrint::Fill(KeszletRows* issuableRows, KeszletRows* usedRows, TPrintHeader* header) {
  // Closing the data set and clearing its definitions first lets Fill run again on the same report
  // without defining the fields twice.
  ClientDataSet1->Close();
  ClientDataSet1->FieldDefs().Clear();
  qrlTitle->Caption = header->GetValue("TITLE");
  qrlName->Caption = header->GetValue("NEV");
  qrlFVHazonosito->Caption = header->GetValue("ZUZ_AZON");
  qrlCim->Caption = header->GetValue("CIM");
  ClientDataSet1->FieldDefs().Add("CIK_NEV", ftString, 80, true);
  // The one field that is not required, since issuable rows have no store name.
  ClientDataSet1->FieldDefs().Add("RAK_NEV", ftString, 80, false);
  ClientDataSet1->FieldDefs().Add("KESZ_MENNYISEG", ftString, 20, true);
  ClientDataSet1->FieldDefs().Add("GROUPNAME", ftString, 80, true);
  ClientDataSet1->CreateDataSet();
  ClientDataSet1->Open();
  const auto append = [this](std::map<AnsiString, AnsiString>& row, bool issuable) {
    ClientDataSet1->Append();
    ClientDataSet1->FieldByName("CIK_NEV")->SetAsString(ValueOf(row, "CIK_NEV"));
    ClientDataSet1->FieldByName("RAK_NEV")->SetAsString(issuable ? AnsiString() : ValueOf(row, "RAK_NEV"));
    ClientDataSet1->FieldByName("KESZ_MENNYISEG")->SetAsString(ValueOf(row, "KESZ_MENNYISEG"));
    // Written into the caller's row as well as the record; another print simply sets the same text
    // again.
    row["GROUPNAME"] = issuable ? "Készlet" : "Felhasználva";
    ClientDataSet1->FieldByName("GROUPNAME")->SetAsString(row["GROUPNAME"]);
    ClientDataSet1->Post();
  };
  // All issuable rows go in before the others, so the group changes once: 2 issuable and 3 used
  // rows give two headings, not five. The maps run by ascending row number, which keeps the order
  // of the grids.
  for (auto& [number, row] : *issuableRows) append(row, true);
  for (auto& [number, row] : *usedRows) append(row, false);
  QRExpr1->Expression = "UPPER(GROUPNAME)";
  // The same expression as the printed heading, so a new group starts exactly where the heading
  // text changes.
  QRGroup1->Expression = "UPPER(GROUPNAME)";
  qrdbCikknev->DataField = "CIK_NEV";
  qrdbRaknev->DataField = "RAK_NEV";
  qrdbMenny->DataField = "KESZ_MENNYISEG";
}

// The preview window is destroyed on return, so it must be done with the report by then. The
// result is 0 whatever the user does in it.
int TqrKeszletPrint::Preview(KeszletRows* issuableRows, KeszletRows* usedRows, TPrintHeader* header) {
  Fill(issuableRows, usedRows, header);
  auto preview = std::make_unique<TfrmQorPreview>(nullptr);
  preview->Preview(this);
  return 0;
}
