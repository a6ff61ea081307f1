// TfrmEcMain: the empty modal window on which the business frames are shown. The window
// dispatch parents a frame on it, sets its caption and shows it modally.
#pragma once

#include "platform/vcl/Forms.h"

class TfrmEcMain : public TForm {
 public:
  explicit TfrmEcMain(TComponent* AOwner);
};

extern TfrmEcMain* frmEcMain;
