/*
 * Extends the general receipt's form for sales of certificate sheets and stickers. The base
 * constructor has already built a dataset and band; this one recreates the dataset with more
 * columns and adds or recaptions items on that band. The Fill overrides are called from the base's
 * FillReport, once per copy, while that copy's record is being appended; each lets its base
 * version run first and then writes its own columns. Column values belong to one record, but
 * positions, captions and Enabled belong to the form and hold for every copy.
 */
#include "invoices/frm_EcBizPrintView.h"

TfrmEcBizPrintView* frmEcBizPrintView = nullptr;

namespace {

// Appended to the base's twelve definitions, so the names must differ from those.
constexpr std::pair<const char*, int> kEcFields[] = {
    {"CAR_REGNUM", 7}, {"ITEM_DB", 20}, {"ITEM_NETTO", 20}, {"STATE_IGLAP", 20}, {"STATE_PLAKETT", 20},
    {"CERTIF_COPY", 20},
};

constexpr double kEcBandHeight = 84.7;
// Fills the gap the base layout leaves: the amount sentence ends at 47.7 + 4.5 = 52.2 and the
// details box starts at 57.4, where this 4.9 mm row ends (57.5).
constexpr double kRowTop = 52.6;  // the sheet and sticker row
constexpr double kLeft = 1;
constexpr double kStickerLeft = 96;

}  // namespace

TfrmEcBizPrintView::TfrmEcBizPrintView(TComponent* AOwner) : TfrmSzamBizPrintView(AOwner) {
  SetName("frmEcBizPrintView");
  // The base constructor left the dataset open. It is closed before the definitions grow and
  // created again, so the base's columns stay and the new ones join them; no record exists yet
  // that could be lost.
  cdsCertif->Close();
  for (const auto& [name, size] : kEcFields) cdsCertif->FieldDefs().Add(name, ftString, size);
  cdsCertif->CreateDataSet();
  qrstClient->Size.Height = kEcBandHeight;

  Label("qrlCopy", "Példány:", 133.1, 0.5, 16, 9);
  qrdbCopy = Field("qrdbCopy", "CERTIF_COPY", 149.0, 0.5, 40);
  qrlTitle->Font.SetSize(15);  // the largest size that clears the legal line under it
  qrlTitle1->Caption =
      "Az 1992. évi LXXIV. tv. 4/A § (2) bekezdése alapján közhatalom gyakorlásával végzett tevékenység";
  qrlTitle2 = Label("qrlTitle2", "ÁFA törvény hatályán kívül eső tevékenység", 0.3, 24.6, 189.4, 8, 0, taCenter);

  // Takes the right end of the customer name row: the base's name field ends at 25.5 + 106 =
  // 131.5, just before this box, and 132.4 + 57.6 = 190 is the frame's edge.
  Shape("qrsRegNumber", qrsRectangle, 132.4, 28.4, 57.6, 4.9);
  Label("qrlRegNumber", "FRSZ:", 133.1, 28.4, 10, 9);
  Field("qrdbRegNumber", "CAR_REGNUM", 144.0, 28.4, 45.7);

  // Stands between the base's item name, which ends at 72.1, and the unit price at 90.
  Shape("qrsItemDb", qrsRectangle, 73.0, 38.0, 16.0, 9.8);
  Label("qrlItemDb", "Db", 74.1, 38.0, 14, 10, 0, taCenter);
  Label("qrlItemNetto", "Egységár", 90.0, 38.0, 34.1, 10, 0, taCenter);
  Field("qrdbItemDb", "ITEM_DB", 74.1, 42.9, 14, taCenter);
  Field("qrdbItemNetto", "ITEM_NETTO", 90.0, 42.9, 34.1, taCenter);

  Shape("qrsIglapRow", qrsRectangle, 0, kRowTop, 190, 4.9);
  qrlIglap = Label("qrlIglap", "Igazolólap száma:", kLeft, kRowTop, 31);
  qrdbIglap = Field("qrdbIglap", "STATE_IGLAP", kLeft + 31, kRowTop, 60);
  qrsPlakett = Shape("qrsPlakett", qrsRectangle, 95.0, kRowTop, 95.0, 4.9);
  qrlPlakett = Label("qrlPlakett", "Plakett színe:", kStickerLeft, kRowTop, 24);
  qrdbPlakett = Field("qrdbPlakett", "STATE_PLAKETT", kStickerLeft + 24, kRowTop, 60);
}

TfrmEcBizPrintView::~TfrmEcBizPrintView() {
  if (frmEcBizPrintView == this) frmEcBizPrintView = nullptr;
}

bool TfrmEcBizPrintView::FillClient() {
  const bool ok = TfrmSzamBizPrintView::FillClient();
  Set("CAR_REGNUM", BizData.RegNumber);
  return ok;
}

bool TfrmEcBizPrintView::FillDocument() {
  const bool ok = TfrmSzamBizPrintView::FillDocument();
  // Relies on RecordCount leaving out the record still being appended: 0 + 1 for the first copy.
  // It starts at 1 on each print because FillReport empties the dataset first.
  const int copy = cdsCertif->RecordCount() + 1;
  // Without a logo the company block starts at the band's left edge.
  qrdbCompName->SetBounds(kLeft, qrdbCompName->Size.Top, 131, qrdbCompName->Size.Height);
  qrdbCompAddr->SetBounds(kLeft, qrdbCompAddr->Size.Top, 131, qrdbCompAddr->Size.Height);
  qrlTaxLabel->SetBounds(kLeft, qrlTaxLabel->Size.Top, qrlTaxLabel->Size.Width, qrlTaxLabel->Size.Height);
  // Follows the label with a 1 mm gap: 1 + 20.1 + 1 = 22.1.
  qrdbCompTax->SetBounds(kLeft + qrlTaxLabel->Size.Width + 1, qrdbCompTax->Size.Top, 110.5, qrdbCompTax->Size.Height);
  Set("CERTIF_COPY", std::to_string(copy) + (Data.Primary ? " példány" : " példány másolat"));
  return ok;
}

bool TfrmEcBizPrintView::FillItem() {
  const bool ok = TfrmSzamBizPrintView::FillItem();
  // Replaces the sentence the base has just written, so it must come after the base call. A
  // cancelling receipt says the money was handed back instead of received.
  Set("ITEM_BRUTTO_TEXT", "A fenti bizonylat alapján " + Data.CertifItem.GrossInWords +
                              " Ft-ot a Közlekedési felügyelet megbízásából " +
                              (Data.Storno ? "átadtam" : "átvettem") + ".");
  Set("ITEM_DB", BizData.Quantity);
  Set("ITEM_NETTO", BizData.UnitPrice);
  Set("STATE_IGLAP", BizData.SheetNumber);
  Set("STATE_PLAKETT", BizData.StickerColour);
  const bool sheet = !BizData.SheetNumber.empty();
  const bool sticker = !BizData.StickerColour.empty();
  // Set both ways on each fill, as the form may have been filled before with other data.
  qrlIglap->Enabled = qrdbIglap->Enabled = sheet;
  qrlPlakett->Enabled = qrdbPlakett->Enabled = sticker;
  qrlIglap->Size.Left = kLeft;
  qrdbIglap->Size.Left = kLeft + qrlIglap->Size.Width;
  // With a sheet the sticker label stands at 96 and its value at 96 + 24 = 120; without one they
  // move to the row's start, 1 and 25.
  qrlPlakett->Size.Left = sheet ? kStickerLeft : kLeft;
  qrdbPlakett->Size.Left = qrlPlakett->Size.Left + qrlPlakett->Size.Width;
  // The inner box divides the row in two, which makes sense only when both halves hold something.
  qrsPlakett->Enabled = sheet && sticker;
  return ok;
}

std::string TfrmEcBizPrintView::GetTitle() {
  return Data.Storno ? "Számviteli bizonylat sztornó" : "Számviteli bizonylat";
}
