// Bitmap buttons and speed buttons.
#pragma once

#include "platform/vcl/StdCtrls.h"

inline namespace ecvcl {

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

class TBitBtn : public TButton {
 public:
  using TButton::TButton;
  TBitBtnKind Kind() const { return kind_; }
  // The kind brings its modal result (bkOK: mrOk, bkYes: mrYes ...).
  void SetKind(TBitBtnKind kind);

 private:
  TBitBtnKind kind_ = bkCustom;
};

// A flat button without focus; GroupIndex > 0 makes it stay down.
class TSpeedButton : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  int GroupIndex = 0;
  bool Down = false;
  bool Flat = false;
  void Click() override;
};

}  // namespace ecvcl
