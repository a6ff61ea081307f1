/*
 * Lays out the printed first-registration certificate and fills it from the database. The
 * constructor builds the fixed report: a title band with the vehicle data and table heads, a
 * detail band of three columns and a page footer. Print reads the certificate and its related
 * records into the captions, then turns the measurement results into rows of an in-memory data
 * set, which the detail band prints one by one. As that data set moves, its scroll handler
 * switches an overlay label for the lambda rows. Print empties the data set first, so one form can
 * serve several certificates.
 */
#include "firstreg/frm_ElsoForgPrint.h"

#include "core/SharedDataModule.h"
#include "core/frm_QorPreview.h"
#include "platform/vcl/Dialogs.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"

TfrmElsoForgPrint* frmElsoForgPrint = nullptr;

namespace {

using namespace tanbase;

TFont MakeFont(const char* name, int size, unsigned style = 0) {
  TFont f;
  f.Name = name;
  f.SetSize(size);
  f.Style = style;
  return f;
}

// Every label is 5 mm high and keeps the given width: with AutoSize off, centred and right-aligned
// captions have a fixed box to align in.
TQRLabel* Label(TQRCustomBand* band, const char* name, const char* caption, double left, double top, double width,
                const TFont& font, TAlignment alignment = taLeftJustify) {
  auto* l = band->Add<TQRLabel>(name);
  l->Font = font;
  l->Alignment = alignment;
  l->AutoSize = false;
  l->SetBounds(left, top, width, 5);
  l->Caption = caption;
  return l;
}

// A label that prints a value of the certificate: it keeps inside its box.
TQRLabel* Value(TQRCustomBand* band, const char* name, double left, double top, double width, const TFont& font,
                TAlignment alignment = taLeftJustify) {
  TQRLabel* l = Label(band, name, "", left, top, width, font, alignment);
  l->FitToBox = true;
  return l;
}

TQRShape* Box(TQRCustomBand* band, const char* name, double left, double top, double width, double height) {
  auto* s = band->Add<TQRShape>(name);
  s->Shape = qrsRectangle;
  s->SetBounds(left, top, width, height);
  return s;
}

// The measurement types the table shows.
bool ShownType(const AnsiString& id) { return IsKey(id, {4, 5, 6, 7, 8, 9, 13, 15, 16}); }

// A stored yyyymmdd date as "yyyy.mm.dd."; 0 (no date) as an empty text.
AnsiString StoredDateText(int32_t value) {
  if (value == 0) return "";
  return FormatDateTime("yyyy.mm.dd.", TdmShared::IntToDate(value));
}

// Left edges and widths in mm, shared by the heads and the detail rows so that their boxes line
// up. Each column starts where the one before ends: 10 + 90 = 100, 100 + 43.7 = 143.7, and the
// last one ends at 181. Change a width and the following edges must move too.
const double kCol[] = {10, 100, 143.7};
const double kColWidth[] = {90.0, 43.7, 37.3};

}  // namespace

TfrmElsoForgPrint::TfrmElsoForgPrint(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmElsoForgPrint");
  cdsList = new TClientDataSet(this);
  cdsList->SetName("cdsList");
  cdsList->FieldDefs().Add("ADATSOR", ftString, 80);
  cdsList->FieldDefs().Add("TIPBIZADAT", ftString, 40);
  cdsList->FieldDefs().Add("GAZADAT", ftString, 40);
  // Runs whenever the current row changes, so the overlay label follows the row being printed.
  cdsList->AfterScroll = [this](TObject* ds) { cdsListAfterScroll(ds); };

  qRep = new TQuickRep(this);
  qRep->SetName("qRep");
  qRep->Font = MakeFont("Arial", 10);
  qRep->Options.FirstPageHeader = true;
  qRep->Options.LastPageFooter = true;
  // A certificate with no results to show still prints its title and footer.
  qRep->PrintIfEmpty = true;
  qRep->ReportTitle = "Első forgalomba helyezés";
  qRep->SetDataSet(cdsList);

  TQRBand* title = qRep->AddBand("QRBand1", rbTitle);
  title->Size.Height = 89;
  const TFont big = MakeFont("Arial", 12), bigBold = MakeFont("Arial", 12, fsBold);
  Label(title, "QRLabel1", "Feljogosított járműgyártó neve:", 10, 5, 54, MakeFont("Arial", 10));
  Label(title, "QRLabel2", "..................................................................", 64, 5, 110,
        MakeFont("Arial", 10));
  qrlTitle = Label(title, "qrlTitle", "", 9.5, 12, 170.5, MakeFont("Times New Roman", 14, fsUnderline), taCenter);
  qrtRichDisp = title->Add<TQRRichText>("qrtRichDisp");
  qrtRichDisp->SetBounds(10, 22, 170, 24.5);
  const struct {
    const char* caption;
    TQRLabel* TfrmElsoForgPrint::*value;
    double top;
  } ids[] = {{"- alvázszám:", &TfrmElsoForgPrint::qrlAlvazszam, 50.5},
             {"- motorkód:", &TfrmElsoForgPrint::qrlMotorkod, 57.5},
             {"- motorszám:", &TfrmElsoForgPrint::qrlMotorszam, 64}};
  // Continues the label names: the loop makes QRLabel3 to QRLabel5, and QRLabel6 follows by hand.
  // A further entry would collide with that name.
  int n = 3;
  for (const auto& id : ids) {
    Label(title, ("QRLabel" + std::to_string(n++)).c_str(), id.caption, 10, id.top, 27, bigBold);
    this->*id.value = Value(title, id.value == &TfrmElsoForgPrint::qrlAlvazszam   ? "qrlAlvazszam"
                                   : id.value == &TfrmElsoForgPrint::qrlMotorkod ? "qrlMotorkod"
                                                                                  : "qrlMotorszam",
                            37.5, id.top, 100, big);
  }
  // At 12 points the label runs past its 78 mm into the value at 88 mm: 10 is the largest size that fits.
  Label(title, "QRLabel6", "- a gépkocsi környezetvédelmi tulajdonsága:*", 10, 75.5, 78, MakeFont("Arial", 10, fsBold));
  qrlTulajdonsag = Value(title, "qrlTulajdonsag", 88, 75.5, 34, big);
  Label(title, "QRLabel7", "Osztálya:", 123, 75.5, 19, bigBold);
  qrlKVO = Value(title, "qrlKVO", 142, 75.5, 12, big);
  Label(title, "QRLabel8", "(MR 5. mell.II.t.)", 154.5, 75.5, 35, MakeFont("Arial", 10));
  const char* const heads[] = {"Technológiai adatok, környezetvédelmi jellemzők", "Gyári adatok", "Gázüzem"};
  for (int i = 0; i < 3; ++i) {
    // The head boxes end at 82.5 + 6.5 = 89, the height of the title band, so the first detail row
    // joins them without a gap.
    Box(title, ("QRShapeH" + std::to_string(i + 1)).c_str(), kCol[i], 82.5, kColWidth[i], 6.5);
    Label(title, ("QRLabelH" + std::to_string(i + 1)).c_str(), heads[i], kCol[i], 83.5, kColWidth[i],
          MakeFont("Arial", 10), taCenter);
  }

  TQRBand* detail = qRep->AddBand("QRBand2", rbDetail);
  // Equal to the height of the boxes inside, which makes consecutive rows form a closed table.
  detail->Size.Height = 6.5;
  const char* const fields[] = {"ADATSOR", "TIPBIZADAT", "GAZADAT"};
  for (int i = 0; i < 3; ++i) {
    Box(detail, ("QRShapeD" + std::to_string(i + 1)).c_str(), kCol[i], 0, kColWidth[i], 6.5);
    auto* t = detail->Add<TQRDBText>(("QRDBText" + std::to_string(i + 1)).c_str());
    t->Font = MakeFont("Arial", 10);
    t->Alignment = i == 0 ? taLeftJustify : taCenter;
    t->AutoSize = false;
    // The text is inset by 1 mm on each side of its box: the second column's text starts at 101
    // and is 41.7 wide.
    t->SetBounds(kCol[i] + 1, 0.5, kColWidth[i] - 2, 5);
    t->DataField = fields[i];
    t->SetDataSet(cdsList);
  }
  // Lies over the first character of the first column. It is opaque so that the character beneath
  // does not show through, and stays disabled until the scroll handler finds a lambda row.
  qrlL = Label(detail, "qrlL", "", kCol[0] + 1, 0.5, 2.5, MakeFont("Symbol", 10));
  qrlL->Transparent = false;
  qrlL->Enabled = false;

  TQRBand* footer = qRep->AddBand("QRBand3", rbPageFooter);
  footer->Size.Height = 62;
  const TFont plain = MakeFont("Arial", 10);
  Label(footer, "QRLabel10", "Kelt:", 10, 5.5, 8, plain);
  qrlDatum = Value(footer, "qrlDatum", 18.5, 5.5, 30, plain);
  Label(footer, "QRLabel11", "ph", 56.5, 10.5, 6, plain);
  // Wide enough for an identifier of 30 characters, ending where the dotted line begins.
  qrlTanadoAzonosito = Value(footer, "qrlTanadoAzonosito", 63, 10.5, 48, plain, taRightJustify);
  Label(footer, "QRLabel12", "................................................................", 111.5, 11, 70,
        plain);
  Label(footer, "QRLabel13", "(Tanúsítványadó azonosítója és aláírása)", 102.5, 16, 70, MakeFont("Arial", 8));
  const struct {
    const char* caption;
    const char* name;
    TQRLabel* TfrmElsoForgPrint::*value;
    double top;
  } rows[] = {{"Érvényességi idő:", "qrlErvIdo", &TfrmElsoForgPrint::qrlErvIdo, 21.5},
              {"Kiadott rendszám:", "qrlRendszam", &TfrmElsoForgPrint::qrlRendszam, 27},
              {"Kiadott igazolólap száma:", "qrlIglapSzam", &TfrmElsoForgPrint::qrlIglapSzam, 32.5},
              {"Kiadott plakett színe:", "qrlPlakett", &TfrmElsoForgPrint::qrlPlakett, 37.5}};
  // Restarts the numbering for QRLabel14 to QRLabel17; QRLabel18 comes right after the loop.
  n = 14;
  for (const auto& r : rows) {
    Label(footer, ("QRLabel" + std::to_string(n++)).c_str(), r.caption, 10, r.top, 41, plain);
    this->*r.value = Value(footer, r.name, 51, r.top, 60, plain);
  }
  Label(footer, "QRLabel18",
        "Megjegyzés: *  besorolás az R. 9. melléklet 2.1. - 2.2. pontja alapján, rendre  Zöld - Sárga jelöléssel.", 10,
        50.5, 180, MakeFont("Arial", 6));
  TQRLabel* credit = Label(footer, "QRLabel19", "EcDll környezetvédelmi tanúsítvány modul", 0,
                           58.5, qRep->PrintableWidth(), MakeFont("Arial", 6), taCenter);
  credit->Font.Color = clGray;

  tanBase = new TTanusitvanyBase(this);
}

TfrmElsoForgPrint::~TfrmElsoForgPrint() {
  if (frmElsoForgPrint == this) frmElsoForgPrint = nullptr;
}

// The overlay is reset before anything else, otherwise the sign of a lambda row would stay on the
// rows after it. An empty data set has no field to read, hence the early return.
void TfrmElsoForgPrint::cdsListAfterScroll(TObject*) {
  qrlL->Caption = "";
  qrlL->Enabled = false;
  if (cdsList->RecordCount() == 0) return;
  const AnsiString row = cdsList->FieldByName("ADATSOR")->AsString();
  // The comparison is exact, so the stored type names must match these two texts to the letter.
  // The letter "l" set in the Symbol font prints as a lambda.
  if (row == "ł (lambda-légviszony)" || row == "ł számított érték") {
    qrlL->Caption = "l";
    qrlL->Enabled = true;
  }
}

void TfrmElsoForgPrint::qRepPreview(TObject*) {}

void TfrmElsoForgPrint::Print(const char* tanId, bool preview) {
  using namespace ecknaplo;
  const char* const fn = "TfrmElsoForgPrint::Print";
  DbHandler& db = SharedDb(fn);
  // Whether a read ends the print: a missing row silently, a failed read told.
  const auto stops = [fn](int status) {
    if (!DbHandler::IsAnswer(status)) TellFailure(status, fn);
    return status != 0;
  };
  // Rows left by an earlier print must go before new ones are appended.
  cdsList->Close();
  cdsList->CreateDataSet();
  cdsList->Open();
  cdsList->EmptyDataSet();
  qrlErvIdo->Caption = "";
  qRep->OnPreview = [this](TObject* s) { qRepPreview(s); };

  // Each record doubles as its own search key: the key field is set, and FindRec fills in the
  // rest.
  Tanusitvany c{};
  SetHostText(c.TAN_ID, tanId ? tanId : "");
  zovuzed::Partner site{}, station{};
  SetHostText(site.PAT_ID, kId1);
  SetHostText(station.PAT_ID, kId2);
  Megyekod county{};
  Plakett_szin colour{};
  Keszlet_Leiro sheet{};
  // Each read runs only while the status is still 0, so the first failure is the one that reaches
  // the check at the end. The order matters: the county key comes from the site, and the colour
  // key from the certificate.
  int st = db.FindRec(kDbNumber, c, REC_Tanusitvany, KEY_Tanusitvany_TAN_ID);
  if (st == 0) st = db.FindRec(zovuzed::kDbNumber, site, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID);
  if (st == 0) {
    SetHostText(county.MEK_ID, HostText(site.MEK_ID));
    st = db.FindRec(kDbNumber, county, REC_Megyekod, KEY_Megyekod_MEK_ID);
  }
  if (st == 0) st = db.FindRec(zovuzed::kDbNumber, station, zovuzed::REC_Partner, zovuzed::KEY_Partner_PAT_ID);
  if (st == 0) {
    SetHostText(colour.PLASZ_ID, HostText(c.PLASZ_ID));
    st = db.FindRec(kDbNumber, colour, REC_Plakett_szin, KEY_Plakett_szin_PLASZ_ID);
  }
  if (st == 0) {
    std::vector<Tanus_Keszlei> links;
    st = tanBase->GetCertificateStockLinks(links, HostText(c.TAN_ID));
    // Only the first linked stock item is used. Without a link the status stays 0 and the sheet
    // record stays zeroed, which leaves the printed sheet number empty.
    if (st == 0 && !links.empty()) st = tanBase->GetSheetItem(sheet, HostText(links.front().KEL_ID));
  }
  if (stops(st)) return;

  const TFont plain = MakeFont("Times New Roman", 10), bold = MakeFont("Times New Roman", 10, fsBold);
  // Fixed text and data alternate: even positions are set plain, odd ones bold. Position 1, the
  // county, is bold and position 2, the text after it, is plain. Anything inserted here must keep
  // that alternation, or the styles swap from there on.
  const AnsiString runs[] = {
      "Gépkocsik környezetvédelmi felülvizsgálatáról és ellenőrzéséről szóló 7/2002.(VI.29.)GKM-BM-KvVM "
      "együttes rendelet 5.§ (2) bekezdés alapján a ",
      HostText(county.MEK_MEGYE),
      "-i Közlekedési Felügyelet ",
      HostText(county.MEK_NEV),
      " által ",
      HostText(station.PAR_AZONOSITO) + HostText(site.PAR_AZONOSITO),
      " azonosítási számmal ellátott, környezetvédelmi felülvizsgálat végzésére feljogosítottként tanúsítom, hogy "
      "az alábbi azonosítási adatokkal rendelkező ",
      HostText(c.TAN_GYARTMANY),
      " gyártmányú, ",
      HostText(c.TAN_TIPUSKIVITEL),
      " típusú gépkocsi a környezetvédelmi előírásoknak megfelel, az igazolólap kiadható."};
  qrtRichDisp->Clear();
  for (size_t i = 0; i < std::size(runs); ++i) qrtRichDisp->Append(runs[i], i % 2 == 0 ? plain : bold);
  qrlAlvazszam->Caption = HostText(c.TAN_ALVAZSZAM);
  qrlMotorszam->Caption = HostText(c.TAN_MOTORSZAM);
  qrlMotorkod->Caption = HostText(c.TAN_MOTORKOD);
  qrlTulajdonsag->Caption = HostText(colour.PLASZ_NEV);
  Osztaly envClass{};
  SetHostText(envClass.KVO_ID, HostText(c.KVO_ID));
  // The status is kept while the remaining captions are filled and checked after the title. A
  // missing class therefore ends the print too, though without a message.
  st = db.FindRec(kDbNumber, envClass, REC_Osztaly, KEY_Osztaly_KVO_ID);
  if (st == 0) qrlKVO->Caption = std::to_string(envClass.KVO_KOD);
  qrlDatum->Caption = StoredDateText(c.TAN_KIALLITAS);
  qrlRendszam->Caption = HostText(c.TAN_RENDSZAM);
  qrlIglapSzam->Caption = HostText(sheet.KEL_EGYAZON);
  qrlPlakett->Caption = HostText(colour.PLASZ_NEV);
  qrlTanadoAzonosito->Caption = HostText(c.TAN_TANADO);
  qrlErvIdo->Caption = StoredDateText(c.TAN_ERVENYES);
  // A certificate without a sheet has an empty number: the diesel title, no range error.
  const AnsiString sheetNo = qrlIglapSzam->Caption;
  // The first letter of the sheet number picks the title: "B" gives the petrol one, anything else
  // the diesel one.
  qrlTitle->Caption = !sheetNo.empty() && sheetNo[0] == 'B' ? "BENZINES TANÚSÍTVÁNY ELSŐ FORGALOMBA HELYEZÉSHEZ"
                                                            : "DÍZELES TANÚSÍTVÁNY ELSŐ FORGALOMBA HELYEZÉSHEZ";
  if (stops(st)) return;

  Meresi_eredmeny key{};
  SetHostText(key.TAN_ID, HostText(c.TAN_ID));
  std::vector<Meresi_eredmeny> results;
  const int listed = db.FindList(kDbNumber, &key, results, REC_Meresi_eredmeny, KEY_Meresi_eredmeny_TAN_ID);
  // Status 10002 does not end the print: the loop below is skipped and the certificate comes out
  // with an empty table.
  if (listed != 10002 && stops(listed)) return;
  if (listed == 0) {
    AnsiString current;
    for (const Meresi_eredmeny& r : results) {
      const AnsiString type = HostText(r.MTIP_ID);
      // Results that carry an MO_ID, and types outside the table's list, get no row.
      if (!HostText(r.MO_ID).empty() || !ShownType(type)) continue;
      Meres_tipus mt{};
      SetHostText(mt.MTIP_ID, type);
      const int typed = db.FindRec(kDbNumber, mt, REC_Meres_tipus, KEY_Meres_tipus_MTIP_ID);
      // Here 10002 ends only the table: the rows collected so far are still printed. Any other
      // non-zero status abandons the whole print.
      if (typed == 10002) break;
      if (stops(typed)) return;
      // Neighbouring results of one type share a row: the first appends it, the next edits it. Two
      // results of type 4, with MEE_GAZ 0 and then 1, give one row with both value columns filled.
      // This relies on equal types being adjacent, since the order 4, 5, 4 would give three rows.
      if (type != current) {
        current = type;
        cdsList->Append();
        cdsList->FieldByName("ADATSOR")->SetAsString(HostText(mt.MTIP_NEV));
      } else {
        cdsList->Edit();
      }
      AnsiString value;
      Gyari_adat factory{};
      SetHostText(factory.MEE_ID, HostText(r.MEE_ID));
      const int found = db.FindRec(kDbNumber, factory, REC_Gyari_adat, KEY_Gyari_adat_MEE_ID);
      if (found == 0) value = HostText(factory.GYA_ERTEK);
      // A result without factory data is normal here: the value stays empty and the measured one
      // takes its place below.
      if (found != 10002 && stops(found)) return;
      const AnsiString measured = HostText(r.MEE_EREDMENY);
      // The measured result decides whether a cell is filled at all, while the factory text, when
      // there is one, is what gets printed. With an empty measurement the cell stays blank even if
      // factory data exists. MEE_GAZ picks the column: 0 the factory data column, 1 the gas
      // column.
      if (!measured.empty() && (r.MEE_GAZ == 0 || r.MEE_GAZ == 1)) {
        if (value.empty()) value = measured;
        cdsList->FieldByName(r.MEE_GAZ == 0 ? "TIPBIZADAT" : "GAZADAT")->SetAsString(value);
      }
      // Posting after each result closes the edit, and the row stays current so that the next
      // result of the same type can reopen it.
      cdsList->Post();
    }
  }
  // Covers the output step alone: an exception from the preview or the printer ends in a message
  // box and does not reach the caller. Failed reads have already returned above.
  try {
    if (preview) {
      TfrmQorPreview view(nullptr);
      view.Preview(qRep);
    } else {
      qRep->Print();
    }
  } catch (const Exception& e) {
    Shared("TfrmElsoForgPrint::Print").MsgBox("Hiba!", e.Message(), MB_OK | MB_ICONERROR);
  }
}
