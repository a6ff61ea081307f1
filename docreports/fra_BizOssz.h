// TfraBizOssz: the screen of the itemised document summary: a period page and a per-log
// page, with the actions of dmBizOssz.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Mask.h"
#include "platform/vcl/StdCtrls.h"

class TfraBizOssz : public TFrame {
 public:
  // Builds the controls; the actions of dmBizOssz are bound when it exists.
  explicit TfraBizOssz(TComponent* AOwner);

  void meNaploszamChange(TObject* Sender);
  void pgBizOsszChange(TObject* Sender);
  void lvNaplokDblClick(TObject* Sender);

  TPageControl* pgBizOssz;
  TTabSheet* tsBizOsszType;
  TToolBar* tbBizOsszType;
  TGroupBox* gbTypeParams;
  TDateTimePicker* dtpFrom;
  TDateTimePicker* dtpTo;
  TComboBox* cbNaplo;
  TTabSheet* tsBizOsszNap;
  TToolBar* tbBizOsszNap;
  TGroupBox* gbNaplok;
  TMaskEdit* meNaploszam;
  TListView* lvNaplok;
};

extern TfraBizOssz* fraBizOssz;
