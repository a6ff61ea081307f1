/*
 * Builds two single-page report layouts in code, diesel (letter D) and petrol (letter B), and
 * adapts them to the kind of printout. The constructor runs both layout specs through the same
 * body and footer builders, which place the items on one band and collect those that change later
 * in a TLayoutParts per layout. Prepare binds the dataset, sets the title and stores the print
 * kind; the BeforePrint handler then reads that kind to switch items and captions. Prepare
 * therefore has to run before a layout is previewed or printed.
 */
#include "issuing/frm_TanPrintView.h"

#include <functional>
#include <string>

TfrmTanPrintView* frmTanPrintView = nullptr;

namespace {

// Millimetres of the layouts.
constexpr double kPageHeight = 277;  // A4 less the 10 mm margins
// The 210 mm of A4 less the same two margins. Boxes that run to the right edge take their width
// from it, such as 190 - 152 = 38 mm for the worksheet number.
constexpr double kFullWidth = 190;
constexpr double kLine = 4.5;      // height of one line of text
// Leaves 1 mm between two rows of text that are each 4.5 mm high.
constexpr double kRowStep = 5.5;   // distance of two rows of a block
constexpr int kTextSize = 9;       // points
constexpr int kSmallSize = 7;

// Places the items of one layout on its single band. Items without a name of their own are
// named after the layout letter and a running number.
class LayoutBuilder {
 public:
  // The letter goes into the band name and the generated names, which keeps the two layouts'
  // component names apart under the same form.
  LayoutBuilder(TQuickRep* report, char letter) : letter_(letter) {
    band_ = report->AddBand(std::string("TitleBand") + letter, rbTitle);
    band_->Size.Height = kPageHeight;
    band_->AlignToBottom = true;
  }
  char Letter() const { return letter_; }

  // A fixed-text label; an empty name gets a generated one.
  TQRLabel* Label(const std::string& name, const char* caption, double left, double top, unsigned style = 0,
                  int size = kTextSize) {
    // The width starts at 0. Callers that need a definite box set it afterwards: Centre for the
    // whole band, Wrap and the oil-temperature lines after switching AutoSize off.
    auto* l = band_->Add<TQRLabel>(name.empty() ? NextName("qrl") : name);
    l->Caption = caption;
    l->Font.Style = style;
    l->Font.SetSize(size);
    l->SetBounds(left, top, 0, kLine);
    return l;
  }
  // Centres a label on the band.
  void Centre(TQRLabel* l) {
    l->AlignToBand = true;
    l->Alignment = taCenter;
    l->Size.Left = 0;
    l->Size.Width = kFullWidth;
    // Font sizes above 11 get the taller box: the 14-point title takes 7 mm, while the 11-point
    // subtitle stays at 5.5 mm.
    l->Size.Height = l->Font.Size() > kTextSize + 2 ? 7 : 5.5;
  }
  // A data text of a field, bold, in its box: it ends where the next text begins.
  TQRDBText* Field(const char* field, double left, double top, double width, TAlignment alignment = taLeftJustify) {
    // The name is made from the letter and the field, for example qrdDTAN_RENDSZAM, so a field can
    // be placed only once per layout without a duplicate component name.
    auto* t = band_->Add<TQRDBText>(std::string("qrd") + letter_ + field);
    t->DataField = field;
    t->Font.Style = fsBold;
    t->Font.SetSize(kTextSize);
    t->Alignment = alignment;
    // The box keeps its given width, so a long value is cut at the edge instead of running into
    // the text to its right.
    t->AutoSize = false;
    t->SetBounds(left, top, width, kLine);
    return t;
  }
  // Two lines of the given width, broken at blanks.
  void Wrap(TQRCustomLabel* l, double width) {
    l->AutoSize = false;
    l->WordWrap = true;
    l->Size.Width = width;
    // This makes 9 mm. Whatever is placed below a wrapped text must leave that much room, as a
    // third line would not fit.
    l->Size.Height = 2 * kLine;
  }
  // A label at left with its field on the same line, in [fieldLeft, fieldRight].
  std::vector<TQRPrintable*> Pair(const char* caption, const char* field, double left, double fieldLeft,
                                  double fieldRight, double top, const std::string& name = "") {
    TQRLabel* l = Label(name, caption, left, top);
    // The label is always element 0 and the field element 1. BuildFooter and BuildLayout cast
    // element 0 to TQRLabel without a check, so this order must stay.
    return {l, Field(field, fieldLeft, top, fieldRight - fieldLeft)};
  }
  TQRShape* Shape(TQRShapeType type, double left, double top, double width, double height) {
    auto* s = band_->Add<TQRShape>(NextName("qrs"));
    s->Shape = type;
    s->SetBounds(left, top, width, height);
    return s;
  }

 private:
  // Labels and shapes share one counter. In the diesel layout the subtitle becomes qrlD1 and the
  // header rectangle after it qrsD2, so inserting an item renumbers the generated names that
  // follow.
  std::string NextName(const char* prefix) { return prefix + std::string(1, letter_) + std::to_string(++count_); }
  TQRBand* band_;
  char letter_;
  int count_ = 0;
};

// One row of the measurement table.
struct MeasurementRow {
  // The form member that receives the label, written through form.*member when the row is built.
  // This lets one loop fill differently named members for both layouts.
  TQRLabel* TfrmTanPrintView::*member;
  const char* label;    // component name
  const char* caption;  // the label's own caption
  const char* name;     // the measurement's field name
};

// Columns of the measurement table, each as wide as a value of 20 characters needs.
constexpr double kColFactory = 70, kColFallback = 100, kColMeasured = 131, kColGas = 162;
// Each column ends before the next one starts: 70 + 28 = 98 before 100, 128 before 131, 159 before
// 162, and the gas column ends exactly at 190, the right edge. Widening one means moving its
// neighbours.
constexpr double kWidFactory = 28, kWidFallback = 28, kWidMeasured = 28, kWidGas = 28;
// The subjective-check frame ends at 114 + 30 = 144, so 4 mm stay free above the table. The table
// and everything below it move with this value.
constexpr double kTableTop = 148;

// Where the values of the header, vehicle and signature blocks lie: each box ends before the
// next text of its line begins.
constexpr double kHeadValue = 50, kHeadValueEnd = 150, kHeadRight = 152;
constexpr double kCarValue = 38, kCarValueEnd = 85, kCarRight = 87, kCarRightValue = 132;
constexpr double kSignValue = 37.5, kSignValueEnd = 122.5, kSignRight = 124, kSignRightValue = 161;

// Title, header, vehicle data, technical data, classification, subjective checks and the
// measurement table with its rows; returns where the rows end.
double BuildBody(LayoutBuilder& b, TfrmTanPrintView& form, TfrmTanPrintView::TLayoutParts& p, const char* subtitle,
                 const MeasurementRow* rows, int rowCount, const char* measuredHead, const char* thirdCheck,
                 const char* thirdCheckField) {
  const std::string d(1, b.Letter());
  p.title = b.Label("qrl" + d + "Title", "TANÚSÍTVÁNY", 0, 0, fsBold, 14);
  b.Centre(p.title);
  b.Centre(b.Label("", subtitle, 0, 8, fsBold, 11));

  // Header block.
  b.Shape(qrsRectangle, 0, 15, kFullWidth, 25);
  b.Pair("Kijelölt felülvizsgáló hely neve:", "TAN_FH_NEV", 2, kHeadValue, kHeadValueEnd, 17);
  b.Pair("Címe:", "cVIZSGHELY_CIM", 2, kHeadValue, kHeadValueEnd, 22);
  b.Pair("A gépkocsi tulajdonosának neve:", "TAN_UF_NEV", 2, kHeadValue, kHeadValueEnd, 28);
  b.Pair("Címe:", "cUF_CIM", 2, kHeadValue, kHeadValueEnd, 33);
  b.Label("", "Munkalap száma:", kHeadRight, 17);
  b.Field("TAN_MUNKALAPSZAM", kHeadRight, 22, kFullWidth - kHeadRight);
  b.Label("", "Vizsgálati napló száma:", kHeadRight, 28);
  b.Field("NAP_SZAM", kHeadRight, 33, kFullWidth - kHeadRight);

  // Vehicle data.
  b.Centre(b.Label("", "Gépkocsi azonosítása", 0, 42));
  b.Shape(qrsRectangle, 0, 48, kFullWidth, 35);
  struct Line {
    const char* caption;
    const char* field;
  };
  const Line left[] = {{"Rendszám:", "TAN_RENDSZAM"},
                       {"Gépkocsi gyártmány:", "TAN_GYARTMANY"},
                       {"Gépkocsi típus és kivitel:", "TAN_TIPUSKIVITEL"},
                       {"Gépkocsi alvázszám:", "TAN_ALVAZSZAM"},
                       {"Km - számláló állás:", "TAN_KILOMETER"},
                       {"Hajtóanyag:", "HA_NEV"}};
  const Line right[] = {{"Gyártmány kódszám:", "TAN_GYARTMANYKOD"},
                        {"Típus kódszám:", "TAN_TIPUSKOD"},
                        {"Motorszám:", "TAN_MOTORSZAM"},
                        {"Motortípus azonosító jel:", "TAN_MOTORKOD"},
                        {"Motor kivitel és keverékképzés:", "MKK_KOD"},
                        {"Gyártási év:", "TAN_GYARTASI_EV"}};
  // Both arrays are read by the same index and must keep six entries each. The last row starts at
  // 50 + 5 * 5.5 = 77.5 and ends at 82, just inside the rectangle that ends at 83.
  for (int i = 0; i < 6; ++i) {
    const double y = 50 + i * kRowStep;
    b.Pair(left[i].caption, left[i].field, 2, kCarValue, kCarValueEnd, y);
    b.Pair(right[i].caption, right[i].field, kCarRight, kCarRightValue, kFullWidth, y);
  }

  // Technical data and classification.
  b.Label("", "Műszaki, környezetvédelmi és üzemeltetési adatok:", 2, 86, fsBold);
  b.Pair("Használat módja:", "SZH_NEV", 110, 140, kFullWidth, 86);
  b.Pair("Gépkocsi típusa:", "GJF_NEV", 2, 42, kFullWidth, 92);
  b.Label("", "Besorolás:", 2, 98);
  // Two lines from 98 reach down to 107, which leaves 1 mm before the classification heading at
  // 108.
  b.Wrap(b.Field("BES_NEV", 42, 98, 146), 146);
  b.Label("", "Környezetvédelmi osztályba sorolás", 2, 108, fsBold);
  b.Pair("(az MR 5/II. számú melléklet szerint):", "KVO_KOD", 62, 140, kFullWidth, 108);

  // Subjective checks: the outer frame stays, everything inside goes with the block.
  b.Shape(qrsRectangle, 0, 114, kFullWidth, 30);
  TQRLabel* subjTitle = b.Label("qrl" + d + "SubjTitle", "Szemrevételezéses ellenőrzés", 0, 115, fsBold);
  b.Centre(subjTitle);
  // The title has to come first, because BuildLayout takes element 0 of this list as the form's
  // named subjective-title label.
  p.subjectiveChecks = {subjTitle, b.Shape(qrsHorLine, 0, 120, kFullWidth, 1),
                        b.Shape(qrsVertLine, 148, 120, 1, 24)};
  const Line checks[] = {{"1. Emisszió csökkentő egységek, rendszerek megléte, állapota:", "cS_EM_CSOK_EGY"},
                         {"2. Általános környezetszennyezési állapot:", "cS_ALT_KORNY_ALL"},
                         {thirdCheck, thirdCheckField},
                         {"4. MIL lámpa működése, ha van:", "cS_MIL_LAMP_MUK"}};
  for (int i = 0; i < 4; ++i) {
    const auto pair = b.Pair(checks[i].caption, checks[i].field, 2, 151, kFullWidth, 122 + i * kRowStep);
    // Label and field both join the group, so ShowSubjectiveChecks hides or shows a whole check
    // line at once. The frame drawn above is left out of the list on purpose of staying visible.
    p.subjectiveChecks.insert(p.subjectiveChecks.end(), pair.begin(), pair.end());
  }

  // Measurement table.
  b.Centre(b.Label("", "Felülvizsgálati technológiai adatok", 0, kTableTop - 1, fsBold));
  // Here 153. The two head lines and a 2 mm gap put the first measurement row at 153 + 9 + 2 =
  // 164.
  const double headTop = kTableTop + 5;
  // Broken by hand: a line starting with the "j" of "jellemzők" would reach left of its box.
  b.Wrap(b.Label("", "Technológiai adatok,\r\nkörnyezetvédelmi jellemzők", 2, headTop), kColFactory - 4);
  b.Label("", "Gyári határérték", kColFactory, headTop);
  b.Wrap(b.Label("", "Gyári érték hiánya esetén a határérték", kColFallback, headTop, fsItalic), kWidFallback);
  b.Label("", "Mért érték", kColMeasured, headTop);
  // The second head line names the layout's own fuel above the measured column, level with the gas
  // heading in the column beside it.
  b.Label("", measuredHead, kColMeasured, headTop + kLine);
  b.Label("", "Gáz", kColGas, headTop + kLine);
  double y = headTop + 2 * kLine + 2;
  for (int i = 0; i < rowCount; ++i, y += kRowStep) {
    const MeasurementRow& r = rows[i];
    form.*r.member = b.Label(r.label, r.caption, 2, y);
    // One measurement name gives four dataset fields that differ by prefix: MOT_HOM becomes
    // cOG_MOT_HOM for the factory limit, cOS_ for the fallback limit, cOM_ for the measured value
    // and cOZ_ for gas. The bound dataset needs all four for each row.
    const std::string n = r.name;
    b.Field(("cOG_" + n).c_str(), kColFactory, y, kWidFactory, taRightJustify);
    b.Field(("cOS_" + n).c_str(), kColFallback, y, kWidFallback, taRightJustify);
    b.Field(("cOM_" + n).c_str(), kColMeasured, y, kWidMeasured, taRightJustify);
    b.Field(("cOZ_" + n).c_str(), kColGas, y, kWidGas, taRightJustify);
  }
  // Drawn after the rows because its height depends on them. Ten petrol rows end at 164 + 55 =
  // 219, giving a box of 67 mm; six diesel rows end at 197, giving 45 mm.
  b.Shape(qrsRectangle, 0, kTableTop + 4, kFullWidth, y - kTableTop - 4);
  return y;
}

// Rating, signature block, oil-temperature lines and the regulation line.
void BuildFooter(LayoutBuilder& b, TfrmTanPrintView::TLayoutParts& p, double top, const char* issuedSticker,
                 const char* regulation, TQRLabel*& oil, TQRLabel*& gasOil) {
  const std::string d(1, b.Letter());
  p.rating = b.Label("qrl" + d + "FelulvMin", "Felülvizsgálat minősítése:", 2, top, fsBold);
  b.Field("MIN_NEV", 52, top, kFullWidth - 52);

  // Everything below hangs on this offset. In the petrol layout top is 222, so s is 229, the oil
  // lines start at 257.5 and the regulation line ends at 273. Only 4 mm of the 277 mm band remain,
  // so one more petrol row of 5.5 mm would not fit.
  const double s = top + 7;
  // The left column's values end where the right column's labels begin.
  auto left = [&](const char* name, const char* caption, const char* field, double y) {
    return b.Pair(caption, field, 2, kSignValue, kSignValueEnd, y, "qrl" + d + name);
  };
  auto right = [&](const char* name, const char* caption, const char* field, double y) {
    return b.Pair(caption, field, kSignRight, kSignRightValue, kFullWidth, y, "qrl" + d + name);
  };
  p.replacementReason = left("PotlasOka", "Pótlás oka:", "cPPO_NEV", s);
  p.certifierName = left("TanAdoNev", "Felülvizsgálatot végezte:", "TAN_TANADONEV", s + kRowStep);
  // Lies on the same spot as the certifier's name, and the clerk's number likewise covers the
  // certifier's number. PrintViewBeforePrint enables one set or the other; enabling both would
  // print them over each other.
  p.clerkName = left("UgyintNev", "Ügyintéző neve:", "TAN_UGYINTEZONEV", s + kRowStep);
  p.certifierNumber = left("TanAdoNum", "Azonosító száma:", "TAN_TANADO", s + 2 * kRowStep);
  p.clerkNumber = left("UgyintAdoNum", "Azonosító száma:", "TAN_UGYINTEZO", s + 2 * kRowStep);
  b.Label("", "Aláírás:", 2, s + 3 * kRowStep);
  b.Label("", ". . . . . . . . . . . . . . . . . . . .", 18, s + 3 * kRowStep);
  b.Pair("Kelt:", "TAN_KIALLITAS", 2, 14, 60, s + 4 * kRowStep);
  b.Label("", "ph", 95, s + 3 * kRowStep);
  p.sheetNumber = right("IglapNum", "Kiadott igazolólap száma:", "cIGLAP_SZAM", s);
  p.validity = right("TanErv", "Érvényessége:", "TAN_ERVENYES", s + kRowStep);
  p.stickerColour = right("PlaSzin", issuedSticker, "cPLASZ_NEV", s + 2 * kRowStep);
  p.replacedSheet = right("PIglapNum", "Pótolt igazolólap száma:", "TAN_REGIIGLAP", s + 3 * kRowStep);
  p.sheetNumberLabel = static_cast<TQRLabel*>(p.sheetNumber[0]);
  p.stickerColourLabel = static_cast<TQRLabel*>(p.stickerColour[0]);
  // Kept because PrintViewBeforePrint overwrites the label's caption for some print kinds and must
  // put the layout's own wording back for the others. The two layouts differ here by a colon.
  p.issuedStickerCaption = issuedSticker;

  const double o = s + 5 * kRowStep + 1;
  // Both lines start with an empty caption. The references are the form's own members, so their
  // text can be set through the form once the layout is built.
  oil = b.Label("qrl" + d + "OlajHo", "", 2, o);
  gasOil = b.Label("qrl" + d + "GOlajHo", "", 2, o + kRowStep);
  for (TQRLabel* l : {oil, gasOil}) {
    l->AutoSize = false;
    l->Size.Width = kFullWidth - 4;
  }
  b.Label("", regulation, 2, o + 2 * kRowStep, 0, kSmallSize);
}

// What sets one layout apart, and where its named labels go.
using L = TQRLabel* TfrmTanPrintView::*;
// The specs are filled by position, and many neighbouring members share a type. Two swapped
// strings or label pointers would still compile and only show up as a wrong text or a wrong label
// on the form.
struct LayoutSpec {
  TQuickRep* TfrmTanPrintView::*report;
  const char* name;
  char letter;
  const char* subtitle;
  const MeasurementRow* rows;
  // A separate literal in each spec, 6 for diesel and 10 for petrol. It must follow its row table:
  // too small drops the last rows, too large reads past the array.
  int rowCount;
  const char* measuredHead;
  const char* thirdCheck;
  const char* thirdCheckField;
  bool instrumentLine;  // the diesel layout's line of instrument, probe and diameter
  const char* issuedSticker;
  const char* regulation;
  L title, subjTitle, rating, reason, certifier, clerk, certifierNo, clerkNo, sheetNo, validity, sticker, replaced,
      oil, gasOil;
};

using F = TfrmTanPrintView;
// The order of the entries is the order of the printed rows. Names that also occur in the petrol
// table, such as MOT_HOM, read the same dataset fields there.
constexpr MeasurementRow kDieselRows[] = {
    {&F::qrlMotHomD, "qrlMotHomD", "Motorhőmérséklet (°C):", "MOT_HOM"},
    {&F::qrlAlapjFordD, "qrlAlapjFordD", "Alapjárati fordulatszám (min  )", "ALAPJ_FORD"},
    {&F::qrlLeFord, "qrlLeFord", "Leszabályozási fordulatszám (min  )", "LE_FORD"},
    {&F::qrlLeFordIdo, "qrlLeFordIdo", "Leszabályozási fordulatszámon tartás ideje (s):", "LE_FORD_IDO"},
    {&F::qrlGyorsIdo, "qrlGyorsIdo", "Gyorsítási idő (s)", "GYORS_IDO"},
    {&F::qrlGepkFustJell, "qrlGepkFustJell", "Gépkocsit jellemző füstölés - K (min  )", "GEPK_FUST_JELL"},
};
constexpr MeasurementRow kPetrolRows[] = {
    {&F::qrlMotHomB, "qrlMotHomB", "Motorhőmérséklet (°C):", "MOT_HOM"},
    {&F::qrlAlapElogy, "qrlAlapElogy", "Alapelőgyújtás ± főtengely fok", "ALAP_ELOGY"},
    {&F::qrlZarszog, "qrlZarszog", "Zárásszög (%)", "ZARSZOG"},
    {&F::qrlAlapjFordB, "qrlAlapjFordB", "Alapjárati fordulatszám min/max (min  )", "ALAPJ_FORD"},
    {&F::qrlAlapjCo, "qrlAlapjCo", "Alapjárati CO (térfogat %)", "ALAPJ_CO"},
    {&F::qrlAlapjCh, "qrlAlapjCh", "Alapjárati CH (ppm)", "ALAPJ_CH"},
    {&F::qrlEmelUjarFord, "qrlEmelUjarFord", "Emelt üresjárati fordulatszám:", "EMEL_UJAR_FORD"},
    {&F::qrlEmelUjarCo, "qrlEmelUjarCo", "Emelt üresjárati CO (térfogat %):", "EMEL_UJAR_CO"},
    {&F::qrlLambda, "qrlLambda", "Lambda-légviszony", "LAMBDA"},
    {&F::qrlLambdaSzam, "qrlLambdaSzam", "Lambda számított érték", "LAMBDA_SZAM"},
};

constexpr LayoutSpec kDiesel = {
    &F::PrintViewD, "PrintViewD", 'D', "Diesel - motoros gépkocsi környezetvédelmi felülvizsgálata", kDieselRows, 6,
    "Diesel", "3. Töltés-szabályozó rudazat működése, teljes töltési helyzet elérése:", "cS_TOLT_RUD_MUK", true,
    "Kiadott plakett színe:",
    "Adattartalmilag megfelel az 5/2002 KFF szabályzat 8. sz. formanyomtatvány előírásainak",
    &F::qrlDTitle, &F::qrlDSubjTitle, &F::qrlDFelulvMin, &F::qrlDPotlasOka, &F::qrlDTanAdoNev, &F::qrlDUgyintNev,
    &F::qrlDTanAdoNum, &F::qrlDUgyintAdoNum, &F::qrlDIglapNum, &F::qrlDTanErv, &F::qrlDPlaSzin, &F::qrlDPIglapNum,
    &F::qrlDOlajHo, &F::qrlDGOlajHo};
// Without the instrument line, only the diesel spec fills qrlMerAlkMjel, qrlAlkSzonda and
// qrlSzaramMuszAtm.
constexpr LayoutSpec kPetrol = {
    &F::PrintViewB, "PrintViewB", 'B', "Ottó - motoros gépkocsi környezetvédelmi felülvizsgálata", kPetrolRows, 10,
    "Benzin", "3. Katalizátoros gépkocsinál tüzelőanyag töltő nyílás szűkítő:", "cS_KAT_GEP_TUZ", false,
    "Kiadott plakett színe",
    "Adattartalmilag megfelel az 5/2002 KFF szabályzat 7. sz. formanyomtatvány előírásainak",
    &F::qrlBTitle, &F::qrlBSubjTitle, &F::qrlBFelulvMin, &F::qrlBPotlasOka, &F::qrlBTanAdoNev, &F::qrlBUgyintNev,
    &F::qrlBTanAdoNum, &F::qrlBUgyintAdoNum, &F::qrlBIglapNum, &F::qrlBTanErv, &F::qrlBPlaSzin, &F::qrlBPIglapNum,
    &F::qrlBOlajHo, &F::qrlBGOlajHo};

// One layout: A4 portrait, 10 mm margins, Arial, one copy, on one band; its named labels
// into the form.
TfrmTanPrintView::TLayoutParts BuildLayout(TfrmTanPrintView& form, const LayoutSpec& s) {
  // The form owns the report. It is freed with the form, and BindDataSet finds it by walking the
  // form's components.
  auto* report = new TQuickRep(&form);
  report->SetName(s.name);
  report->Page = TQRPageSettings{};
  report->Font.Name = "Arial";
  report->PrinterSettings.Copies = 1;
  report->ReportTitle = "Tanúsítvány";
  // The page is printed even when the dataset has no record.
  report->PrintIfEmpty = true;
  form.*s.report = report;

  LayoutBuilder b(report, s.letter);
  TfrmTanPrintView::TLayoutParts p;
  p.report = report;
  double y = BuildBody(b, form, p, s.subtitle, s.rows, s.rowCount, s.measuredHead, s.thirdCheck, s.thirdCheckField);
  // Captions and values take 1 + 2 * 4.5 + 2 = 12 mm, so the diesel footer starts at 197 + 12 + 3
  // = 212. The diesel layout has room for this because its table is four rows shorter.
  if (s.instrumentLine) {
    // Three captions with their values below them.
    y += 1;
    form.qrlMerAlkMjel = b.Label("qrlMerAlkMjel", "Méréshez alkalmazott műszer jellemzője:", 2, y);
    b.Field("cOM_MER_ALK_MJEL", 2, y + kLine, 68);
    form.qrlAlkSzonda = b.Label("qrlAlkSzonda", "Alkalmazott szonda jelzése:", 72, y);
    b.Field("cOM_ALK_SZONDA", 72, y + kLine, 46);
    form.qrlSzaramMuszAtm = b.Label("qrlSzaramMuszAtm", "Szabadáramú műszer esetén a beállított átm.", 120, y);
    b.Field("cOM_SZARAM_MUSZ_ATM", 120, y + kLine, 55);
    b.Label("", "(mm)", 176, y + kLine);
    y += 2 * kLine + 2;
  }
  BuildFooter(b, p, y + 3, s.issuedSticker, s.regulation, form.*s.oil, form.*s.gasOil);

  // Valid because each list passed in begins with a label: Pair puts it first, and so does the
  // subjective-check list.
  auto first = [](const std::vector<TQRPrintable*>& v) { return static_cast<TQRLabel*>(v[0]); };
  form.*s.title = p.title;
  form.*s.subjTitle = first(p.subjectiveChecks);
  form.*s.rating = p.rating;
  form.*s.reason = first(p.replacementReason);
  form.*s.certifier = first(p.certifierName);
  form.*s.clerk = first(p.clerkName);
  form.*s.certifierNo = first(p.certifierNumber);
  form.*s.clerkNo = first(p.clerkNumber);
  form.*s.sheetNo = first(p.sheetNumber);
  form.*s.validity = first(p.validity);
  form.*s.sticker = first(p.stickerColour);
  form.*s.replaced = first(p.replacedSheet);
  return p;
}

}  // namespace

TfrmTanPrintView::TfrmTanPrintView(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmTanPrintView");
  // Building a layout also stores its report in PrintViewD or PrintViewB, so the event handlers
  // can only be attached after both calls.
  partsD_ = BuildLayout(*this, kDiesel);
  partsB_ = BuildLayout(*this, kPetrol);
  for (TQuickRep* r : {PrintViewD, PrintViewB})
    r->BeforePrint = [this](TQuickRep* sender, bool& print) { PrintViewBeforePrint(sender, print); };
  PrintViewD->OnPreview = [this](TObject* sender) { PrintViewDPreview(sender); };
  PrintViewB->OnPreview = [this](TObject* sender) { PrintViewBPreview(sender); };
}

TfrmTanPrintView::~TfrmTanPrintView() {
  // Only the instance the global points to clears it; destroying another one leaves the global
  // alone.
  if (frmTanPrintView == this) frmTanPrintView = nullptr;
}

const TfrmTanPrintView::TLayoutParts& TfrmTanPrintView::Parts(const TQuickRep* layout) const {
  // Anything other than the diesel report, a null pointer included, gets the petrol parts.
  return layout == PrintViewD ? partsD_ : partsB_;
}

void TfrmTanPrintView::BindDataSet(TClientDataSet* dataset) {
  // Depth first through every component that owns others.
  std::function<void(TComponent*)> walk = [&](TComponent* owner) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      TComponent* c = owner->Components(i);
      if (auto* report = dynamic_cast<TQuickRep*>(c))
        report->SetDataSet(dataset);
      else if (auto* text = dynamic_cast<TQRDBText*>(c))
        text->SetDataSet(dataset);
      // Reports are descended into as well, so data texts nested below them are reached. Both
      // layouts get the dataset, whichever is printed later.
      if (c->ComponentCount() > 0) walk(c);
    }
  };
  walk(this);
}

namespace {

void Enable(const std::vector<TQRPrintable*>& items, bool on) {
  for (TQRPrintable* i : items) i->Enabled = on;
}

}  // namespace

void TfrmTanPrintView::Prepare(TClientDataSet* dataset, uint16_t printKind) {
  // Kept for PrintViewBeforePrint, which runs only when a report starts and has no other way to
  // learn the kind.
  printKind_ = printKind;
  dataSet_ = dataset;
  BindDataSet(dataset);

  // A replacement takes precedence over pkMeasurementOnly in the title. With both replacement
  // flags set, the parts join to "IGAZOLÓLAP ÉS PLAKETT PÓTLÁS"; with the sticker flag alone the
  // title is "PLAKETT PÓTLÁS".
  const bool replacement = printKind & (pkSheetReplacement | pkStickerReplacement);
  AnsiString title;
  if (replacement) {
    if (printKind & pkSheetReplacement) title += "IGAZOLÓLAP";
    if (printKind & pkStickerReplacement) {
      if (!title.empty()) title += " ÉS ";
      title += "PLAKETT";
    }
    if (!title.empty()) title += " PÓTLÁS";
  } else {
    title = (printKind & pkMeasurementOnly) ? "TANÚSÍTVÁNY CSAK MÉRÉSRŐL" : "TANÚSÍTVÁNY";
  }
  for (TLayoutParts* p : {&partsD_, &partsB_}) {
    p->title->Caption = title;
    // The replacement reason is switched only here, not in PrintViewBeforePrint, so it depends on
    // Prepare being called for each new print kind.
    Enable(p->replacementReason, replacement);
    Enable(p->certifierName, !replacement);
  }
}

void TfrmTanPrintView::ShowSubjectiveChecks(TQuickRep* layout, bool show) {
  // The setting stays on the layout: neither Prepare nor PrintViewBeforePrint resets it. A caller
  // that hides the checks for one printout has to show them again for the next.
  Enable(Parts(layout).subjectiveChecks, show);
}

void TfrmTanPrintView::PrintViewBeforePrint(TQuickRep* sender, bool& /*print*/) {
  // The layouts are reused between printouts, so each item handled here is set both ways instead
  // of only being switched off. Kind 0 keeps the certifier and the rating, and hides the sheet
  // number, validity, sticker colour, clerk and replaced sheet.
  const TLayoutParts& p = Parts(sender);
  const unsigned k = printKind_;
  const bool replacement = k & (pkSheetReplacement | pkStickerReplacement);
  Enable(p.certifierName, !replacement);
  Enable(p.certifierNumber, !replacement);
  Enable(p.sheetNumber, k != 0 && !(k & pkMeasurementOnly));
  Enable(p.validity, k != 0);
  Enable(p.stickerColour, k != 0);
  // For a non-zero kind the rating needs pkMeasurementOnly, or pkNotRating3 without a replacement.
  // A sheet or sticker replacement without pkMeasurementOnly therefore prints no rating caption.
  // Only the caption label is switched here, not the MIN_NEV field beside it.
  p.rating->Enabled = k == 0 || ((k & pkNotRating3) && !replacement) || (k & pkMeasurementOnly);
  Enable(p.clerkName, replacement);
  Enable(p.clerkNumber, replacement);
  // A replacement of the sticker alone has no replaced sheet to name, so only the sheet flag shows
  // this line.
  Enable(p.replacedSheet, k & pkSheetReplacement);
  p.stickerColourLabel->Caption =
      (k & (pkSheetReplacement | pkMeasurementOnly)) ? "Plakett színe:" : p.issuedStickerCaption;
  // When a sticker is replaced, the caption drops "Kiadott" (issued) from the sheet number; the
  // sticker caption above does the same for a sheet replacement or a measurement-only print.
  p.sheetNumberLabel->Caption = (k & pkStickerReplacement) ? "Igazolólap száma:" : "Kiadott igazolólap száma:";
}

void TfrmTanPrintView::PrintViewBPreview(TObject* /*Sender*/) {}

void TfrmTanPrintView::PrintViewDPreview(TObject* /*Sender*/) {}
