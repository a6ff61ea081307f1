// TfrmEcBizPrintView: the receipt the module prints for certificate sheets and stickers. It
// adds to the general receipt the copy line, the vehicle's registration number, the
// quantity and unit price, the sheet number and sticker colour and the legal lines of a
// public-authority fee.
#pragma once

#include <string>

#include "foundation/QorBuf.h"
#include "invoices/frm_SzamBizPrintView.h"

// The certificate receipt's own data.
struct EcBizData {
  std::string RegNumber;
  std::string SheetNumber;    // empty when no sheet was sold
  std::string StickerColour;  // empty when no sticker was sold
  std::string UnitPrice;
  std::string Quantity;
  QorBuf Logo;  // never filled
};

class TfrmEcBizPrintView : public TfrmSzamBizPrintView {
 public:
  explicit TfrmEcBizPrintView(TComponent* AOwner);
  // Clears frmEcBizPrintView when it names this form.
  ~TfrmEcBizPrintView() override;

  void SetBizData(const EcBizData& data) { BizData = data; }
  bool FillClient() override;
  // Also the copy line ("%d példány", or "%d példány másolat" for a duplicate).
  bool FillDocument() override;
  // Also the sentence of a public-authority fee, quantity, unit price, sheet and sticker.
  bool FillItem() override;
  // "Számviteli bizonylat", " sztornó" for a cancelling one; a duplicate says so per copy.
  std::string GetTitle() override;

  TQRLabel* qrlTitle2;
  TQRLabel* qrlIglap;
  TQRDBText* qrdbIglap;
  TQRLabel* qrlPlakett;
  TQRDBText* qrdbPlakett;
  TQRShape* qrsPlakett;
  TQRDBText* qrdbCopy;

 private:
  EcBizData BizData;
};

extern TfrmEcBizPrintView* frmEcBizPrintView;
