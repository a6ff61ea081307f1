/*
 * Builds the printed inspection log as a banded report and fits its line table to the columns
 * wanted in each mode. The constructor lays out the bands and leaves the table cells at
 * provisional places. SetDataSets then ties the title and summary values to the header dataset and
 * the cells to the line dataset, and spreads the table over the visible line fields. SetUsageMode
 * changes captions, counts and field visibility and runs SetDataSets again, so the datasets have
 * to be handed over before Preview or Print, which both start with SetUsageMode.
 */
#include "settlement/frm_NaploPrint.h"

#include <memory>

#include "core/FormBuild.h"
#include "core/frm_QorPreview.h"

// The constructor does not set this: whoever creates the form assigns it, and the destructor takes
// it back.
TfrmNaploPrint* frmNaploPrint = nullptr;

namespace {

// Adds an item with a fixed box. AutoSize goes off before the bounds are set, so the text does not
// resize a box whose width the alignment relies on.
template <class T>
T* QrItem(TQRCustomBand* band, const char* name, double left, double top, double width, double height, const TFont& font,
        TAlignment alignment = taLeftJustify) {
  T* item = band->Add<T>(name);
  item->Font = font;
  item->Alignment = alignment;
  item->AutoSize = false;
  item->SetBounds(left, top, width, height);
  return item;
}

// Captions and values share the height 4.5, so a pair with the same top lines up; a larger font
// needs its height raised afterwards, as for qrlCim.
TQRLabel* Label(TQRCustomBand* band, const char* name, const char* caption, double left, double top, double width,
                const TFont& font, TAlignment alignment = taLeftJustify) {
  TQRLabel* l = QrItem<TQRLabel>(band, name, left, top, width, 4.5, font, alignment);
  l->Caption = caption;
  return l;
}

// Only the field name is stored here. The dataset comes in SetDataSets, so a new header value must
// also join the list there or it stays unbound.
TQRDBText* Value(TQRCustomBand* band, const char* name, const char* field, double left, double top, double width,
                 const TFont& font, TAlignment alignment = taLeftJustify) {
  TQRDBText* t = QrItem<TQRDBText>(band, name, left, top, width, 4.5, font, alignment);
  t->DataField = field;
  return t;
}

// Starts at the left edge until SetDataSets moves it to the right end of its column. The callers
// pass the height of the band, so the lines of successive rows join.
TQRShape* VerticalLine(TQRCustomBand* band, const char* name, double height) {
  auto* s = band->Add<TQRShape>(name);
  s->Shape = qrsVertLine;
  s->SetBounds(0, 0, 0.3, height);
  return s;
}

}  // namespace

TfrmNaploPrint::TfrmNaploPrint(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmNaploPrint");
  SetCaption("Napló nyomtatás");
  qrNaplo = new TQuickRep(this);
  qrNaplo->SetName("qrNaplo");
  qrNaplo->Zoom = 300;
  qrNaplo->Font = ArialFont(10);
  qrNaplo->Options.FirstPageHeader = true;
  qrNaplo->Options.LastPageFooter = true;
  // A log without records still gives a page; the row band below is set the other way and leaves
  // no empty row.
  qrNaplo->PrintIfEmpty = true;
  qrNaplo->ReportTitle = "Vizsgálati napló";
  qrNaplo->OnPreview = [this](TObject* s) { qrNaploPreview(s); };
  // Right-aligned values start at 160 and get w - 160: at a width of 190 that is 30, up to the
  // right edge.
  const double w = qrNaplo->PrintableWidth();

  qrbFejlec = qrNaplo->AddBand("qrbFejlec", rbTitle);
  qrbFejlec->Size.Height = 54;
  qrlCim = Label(qrbFejlec, "qrlCim", "Vizsgálati napló", 0, 13, w, ArialFont(14, fsBold), taCenter);
  qrlCim->Size.Height = 6.5;
  qrlAlcim = Label(qrbFejlec, "qrlAlcim", "", 0, 21, w, ArialFont(9), taCenter);
  qrlNaploTipusa = Label(qrbFejlec, "qrlNaploTipusa", "Napló típusa :", 77.5, 27.5, 20, ArialFont(9));
  qrdbNaploTipus = Value(qrbFejlec, "qrdbNaploTipus", "NAPLO_TIPUS", 98, 27.5, 92, ArialFont(9, fsBold));
  qrlMegyeiFelugy = Label(qrbFejlec, "qrlMegyeiFelugy", "Megyei Közlekedési Felügyelet:", 0, 38, 50, ArialFont(9));
  qrdbMegyeiFelugyNeve = Value(qrbFejlec, "qrdbMegyeiFelugyNeve", "MEGYEI_FELUGY_NEVE", 50, 38, 88, ArialFont(9, fsBold));
  qrlFelulvizsgalohelyNeve = Label(qrbFejlec, "qrlFelulvizsgalohelyNeve", "Felülvizsgalóhely neve:", 0, 45, 50, ArialFont(9));
  qrdbFelulvizsgalohelyNeve =
      Value(qrbFejlec, "qrdbFelulvizsgalohelyNeve", "FELULVIZSGALOHELY_NEVE", 50.5, 45, 88, ArialFont(9, fsBold));
  qrlNaploszam = Label(qrbFejlec, "qrlNaploszam", "Naplószám:", 140, 38, 20, ArialFont(9));
  qrdbNaploszam = Value(qrbFejlec, "qrdbNaploszam", "NAPLOSZAM", 160, 38, w - 160, ArialFont(9, fsBold), taRightJustify);
  qrlIktatoszam = Label(qrbFejlec, "qrlIktatoszam", "Iktatószám:", 139.5, 44.5, 20, ArialFont(9));
  qrdbIktatoszam = Value(qrbFejlec, "qrdbIktatoszam", "IKTATOSZAM", 160, 44.5, w - 160, ArialFont(9, fsBold), taRightJustify);

  qrbTablaFejlec = qrNaplo->AddBand("qrbTablaFejlec", rbColumnHeader);
  qrbTablaFejlec->Size.Height = 8;
  qrbTablaFejlec->Frame = TQRFrame{true, true, true, true};
  qrbTablaSorok = qrNaplo->AddSubDetail("qrbTablaSorok");
  qrbTablaSorok->Size.Height = 5;
  // No top line: the edge above a row is already drawn by the header band or by the row before it.
  qrbTablaSorok->Frame.DrawLeft = qrbTablaSorok->Frame.DrawRight = qrbTablaSorok->Frame.DrawBottom = true;
  qrbTablaSorok->PrintIfEmpty = false;
  // The four arrays run in parallel: index i describes one column in each. A new column needs an
  // entry in all of them and a higher kColumns; a missing entry would be a null pointer.
  const char* const headerNames[kColumns] = {"qrlKiadottIglapSzama", "qrlForgalmiRendszam", "qrlErvenyesseg",
                                             "qrlPlakettSzine", "qrlIglapFelhMod"};
  const char* const headerCaptions[kColumns] = {"Kiadott igazolólap száma", "Forgalmi rendszám", "Készült / Érvényesség",
                                                "Plakett színe", "Igazolólap felhasználásának módja"};
  const char* const textNames[kColumns] = {"qrdbIglapszam", "qrdbRendszam", "qrdbErvenyesseg", "qrdbPlakettSzin",
                                           "qrdbFelhasznalasModja"};
  const char* const fields[kColumns] = {"IGAZOLOLAP_SZAM", "RENDSZAM", "ERVENYESSEG", "PLAKETT_SZIN",
                                        "FELHASZNALAS_MODJA"};
  for (int i = 0; i < kColumns; ++i) {
    Column& c = Columns[i];
    // Left 0 and width 30 are provisional, since SetDataSets computes both. Top and height are
    // final: 1 + 6 stays inside the header band of 8, and 1 + 4 fills the row band of 5.
    c.header = QrItem<TQRLabel>(qrbTablaFejlec, headerNames[i], 0, 1, 30, 6, ArialFont(8, fsBold), taCenter);
    c.header->Caption = headerCaptions[i];
    c.header->WordWrap = true;
    c.text = QrItem<TQRDBText>(qrbTablaSorok, textNames[i], 0, 1, 30, 4, ArialFont(8));
    c.text->DataField = fields[i];
    c.text->WordWrap = true;
    const std::string n = std::to_string(i + 1);
    c.headerLine = VerticalLine(qrbTablaFejlec, ("QRHShape" + n).c_str(), 8);
    c.textLine = VerticalLine(qrbTablaSorok, ("QRLShape" + n).c_str(), 5);
  }
  // A second name for the first column's header, through which SetUsageMode changes its caption;
  // the certificate sheet number therefore has to stay at index 0.
  qrlKiadottIglapSzama = Columns[0].header;

  qrbOsszesito = qrNaplo->AddBand("qrbOsszesito", rbSummary);
  qrbOsszesito->Size.Height = 47.5;
  const TFont plain = ArialFont(9), bold = ArialFont(9, fsBold);
  qrlKiadasDatuma = Label(qrbOsszesito, "qrlKiadasDatuma", "Kiadás dátuma:", 0, 4, 32, plain);
  qrdbKiadasDatum = Value(qrbOsszesito, "qrdbKiadasDatum", "KIADAS_DATUMA", 32, 4, 40, bold);
  qrlNaplonyitasKelte = Label(qrbOsszesito, "qrlNaplonyitasKelte", "Naplónyitás kelte:", 0, 10.5, 32, plain);
  qrdbNaploNyitasKelte = Value(qrbOsszesito, "qrdbNaploNyitasKelte", "NAPLONYITAS_KELTE", 32, 10.5, 40, bold);
  qrlNaplozarasKelte = Label(qrbOsszesito, "qrlNaplozarasKelte", "Naplózárás kelte:", 0, 17, 32, plain);
  qrdbNaplozarasKelte = Value(qrbOsszesito, "qrdbNaplozarasKelte", "NAPLOZARAS_KELTE", 32, 17, 40, bold);
  qrlKiadottPlakettSzamaS =
      Label(qrbOsszesito, "qrlKiadottPlakettSzamaS", "Kiadott plakett száma (sárga) :", 103.5, 4, 47, plain);
  qrdbKiadottPlakettS = Value(qrbOsszesito, "qrdbKiadottPlakettS", "SARGAPLAK_SZAMA", 150.5, 4, 28, bold, taRightJustify);
  Label(qrbOsszesito, "qrlDbS", "db", 180, 4, 8, plain);
  qrlKiadottPlakettSzamaZ =
      Label(qrbOsszesito, "qrlKiadottPlakettSzamaZ", "Kiadott plakett száma (zöld) :", 103.5, 10.5, 47, plain);
  qrdbKiadottPlakettZ =
      Value(qrbOsszesito, "qrdbKiadottPlakettZ", "ZOLDPLAK_SZAMA", 150.5, 10.5, 28, bold, taRightJustify);
  Label(qrbOsszesito, "qrlDbZ", "db", 180, 10.5, 8, plain);
  qrlKiadottIglapok = Label(qrbOsszesito, "qrlKiadottIglapok", "Kiadott igazlólap száma :", 103.5, 17, 47, plain);
  qrdbIgazololapSzam =
      Value(qrbOsszesito, "qrdbIgazololapSzam", "IGAZOLOLAPOK_SZAMA", 150.5, 17, 28, bold, taRightJustify);
  Label(qrbOsszesito, "qrlDbI", "db", 180, 17, 8, plain);
  Label(qrbOsszesito, "qrlKiadasertFelelos", "Kiadásért felelős aláírása", 13, 36, 50, plain);
  Label(qrbOsszesito, "qrlPH", "PH", 0, 40, w, plain, taCenter);
  Label(qrbOsszesito, "qrlEllenorzesertFelelos", "Ellenőrzésért felelős aláírása", 131, 36, 55, plain);

  QRBand1 = qrNaplo->AddBand("QRBand1", rbPageFooter);
  QRBand1->Size.Height = 8.5;
  Label(QRBand1, "qrlLegal",
        "Adattartalmilag megfelel az 5/2002 KFF szabályzat 9. sz. formanyomtatvány előírásainak", 0, 0, w, ArialFont(6),
        taCenter);
  TFont grey = ArialFont(6);
  grey.Color = clGray;
  Label(QRBand1, "qrlCredit", "EcDll - vizsgálati napló", 0, 5.5, w, grey, taCenter);
}

TfrmNaploPrint::~TfrmNaploPrint() {
  // Another instance going away must not clear the pointer to the one in use.
  if (frmNaploPrint == this) frmNaploPrint = nullptr;
}

// May run repeatedly, as each call lays out the table afresh. With either dataset null it returns
// before changing anything, so SetUsageMode can run before the first binding.
void TfrmNaploPrint::SetDataSets(TClientDataSet* header, TClientDataSet* lines) {
  if (!header || !lines) return;
  header_ = header;
  lines_ = lines;
  qrNaplo->SetDataSet(header);
  qrbTablaSorok->SetDataSet(lines);
  for (TQRDBText* t : {qrdbNaploszam, qrdbIktatoszam, qrdbMegyeiFelugyNeve, qrdbFelulvizsgalohelyNeve, qrdbNaploTipus,
                       qrdbKiadasDatum, qrdbNaploNyitasKelte, qrdbNaplozarasKelte, qrdbKiadottPlakettS,
                       qrdbKiadottPlakettZ, qrdbIgazololapSzam})
    t->SetDataSet(header);
  for (Column& c : Columns) {
    c.text->SetDataSet(lines);
    // All cells go off first, so a field hidden since the last call loses its column.
    c.header->Enabled = c.text->Enabled = false;
  }
  int visible = 0;
  for (int i = 0; i < lines->FieldCount(); ++i) visible += lines->Fields(i)->Visible ? 1 : 0;
  // Without a visible field there is nothing to lay out, and the division below would be by zero.
  if (visible == 0) return;
  // Equal whole shares: a band width of 700 gives 140 to each of five visible fields, or 175 to
  // each of four once the usage field is hidden.
  const int width = qrbTablaFejlec->Width() / visible;
  // Counts the columns placed, not the fields passed. A visible field without a column here takes
  // its share of the width but no place, which leaves the space free at the right end.
  int c = 0;
  for (int i = 0; i < lines->FieldCount(); ++i) {
    const TField* field = lines->Fields(i);
    if (!field->Visible) continue;
    for (Column& column : Columns) {
      // Matching ignores case. The order on paper follows the fields of the dataset, not the order
      // of Columns.
      if (!AnsiSameText(column.text->DataField, field->FieldName())) continue;
      column.header->Enabled = column.text->Enabled = true;
      // A margin of 4 on both sides: with a share of 140 the third column (c = 2) starts at 284
      // and is 132 wide.
      column.header->SetLeft(c * width + 4);
      column.text->SetLeft(c * width + 4);
      column.header->SetWidth(width - 8);
      column.text->SetWidth(width - 8);
      ++c;
      break;
    }
  }
  for (int i = kColumns - 1; i >= 0; --i) {
    Column& column = Columns[i];
    // A separator follows its cell, so a hidden column leaves no stray line.
    column.headerLine->Enabled = column.header->Enabled;
    column.textLine->Enabled = column.text->Enabled;
    if (!column.header->Enabled) continue;
    // Equals (c + 1) * width - 4, in the example 416, while the next text starts at 424. Header
    // and row use the same x, so the separator runs straight through the table.
    const int x = column.header->Left() + column.header->Width();
    column.headerLine->SetLeft(x);
    column.textLine->SetLeft(x);
  }
}

// The mode is a set of bits: 1 for sheets, 2 for stickers, 4 for replacement instead of issue.
// Mode 3 gives "Környezetvédelmi Igazolólap és Plakett Kiadásról", mode 6 "Környezetvédelmi
// Plakett Pótásról".
void TfrmNaploPrint::SetUsageMode(int mode) {
  std::string subtitle = "Környezetvédelmi ";
  // Everything off first, then on again by bit, so nothing remains from an earlier mode. The list
  // type is spelled out because labels and data texts have different pointer types.
  for (TQRCustomLabel* item : std::initializer_list<TQRCustomLabel*>{
           qrlKiadottPlakettSzamaS, qrlKiadottPlakettSzamaZ, qrlKiadottIglapok, qrdbKiadottPlakettS,
           qrdbKiadottPlakettZ, qrdbIgazololapSzam})
    item->Enabled = false;
  if (mode & 1) {
    subtitle += "Igazolólap ";
    qrlKiadottIglapok->Enabled = qrdbIgazololapSzam->Enabled = true;
  }
  if (mode & 2) {
    if (mode & 1) subtitle += "és ";
    subtitle += "Plakett ";
    qrlKiadottPlakettSzamaS->Enabled = qrlKiadottPlakettSzamaZ->Enabled = true;
    qrdbKiadottPlakettS->Enabled = qrdbKiadottPlakettZ->Enabled = true;
  }
  // Null before the datasets are bound or when they lack the field; the captions are still adapted
  // then.
  TField* usage = lines_ ? lines_->FindField("FELHASZNALAS_MODJA") : nullptr;
  if (mode & 4) {
    subtitle += "Pótásról";
    // The visibility is kept in the dataset's field, so the other branch has to set it back for an
    // issue log.
    if (usage) usage->Visible = false;
    qrlKiadottIglapSzama->Caption = "Művelet";
  } else {
    subtitle += "Kiadásról";
    if (usage) usage->Visible = true;
    qrlKiadottIglapSzama->Caption = "Kiadott igazolólap száma";
  }
  qrlAlcim->Caption = subtitle;
  // Must come after the visibility change, since the column shares are computed from the visible
  // fields.
  SetDataSets(header_, lines_);
}

void TfrmNaploPrint::Preview(int mode) {
  SetUsageMode(mode);
  const bool issue = (mode & 4) == 0;
  // Set in both directions, because the same form serves issue and replacement logs in turn.
  for (TQRCustomLabel* item : std::initializer_list<TQRCustomLabel*>{qrlAlcim, qrlNaploTipusa, qrdbNaploTipus,
                                                                     qrlKiadasDatuma, qrdbKiadasDatum})
    item->Enabled = issue;
  // Without an owner, so the pointer alone destroys the window once the modal preview returns.
  std::unique_ptr<TfrmQorPreview> preview(new TfrmQorPreview(nullptr));
  preview->Preview(qrNaplo);
}

void TfrmNaploPrint::Print(int mode) {
  SetUsageMode(mode);
  qrNaplo->Print();
}
