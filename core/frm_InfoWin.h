// TfrmInfoWin: the modal message window with a heading, a large read-only text and the
// buttons Igen / Nem or Rendben. Callers set the captions, the text, the buttons' visibility
// and the size, call ShowModal and read the pressed button's modal result.
#pragma once

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

class TfrmInfoWin : public TForm {
 public:
  explicit TfrmInfoWin(TComponent* AOwner);

  TPanel* Panel1;
  TBitBtn* bbYes;
  TBitBtn* bbCancel;
  TBitBtn* bbOk;
  TPanel* Panel2;
  TPanel* InfoCaption;
  TMemo* Text;
};

extern TfrmInfoWin* frmInfoWin;
