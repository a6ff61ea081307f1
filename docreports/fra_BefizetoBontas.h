// TfraBefizetoBontas: the screen of the payer-type breakdown: the period and the grid of
// counts, with the actions of dmBefizetoBontas.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DateTimePicker.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"

class TfraBefizetoBontas : public TFrame {
 public:
  explicit TfraBefizetoBontas(TComponent* AOwner);

  TToolBar* ToolBar1;
  TPanel* Panel1;
  TDateTimePicker* dtmBegin;
  TDateTimePicker* dtmEnd;
  TStringGrid* sgResult;
};

extern TfraBefizetoBontas* fraBefizetoBontas;
