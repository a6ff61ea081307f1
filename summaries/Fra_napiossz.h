// The frame of the log summary window: the log-number search and the list of found logs.
#pragma once

#include "core/Qor_CustomMaskEdit.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TfraNapiOSSZ : public TFrame {
 public:
  // Builds the controls; the actions and events of dmNapiOSSZ are bound when it exists.
  explicit TfraNapiOSSZ(TComponent* AOwner);

  TToolBar* ToolBar2;
  TGroupBox* GroupBox4;
  TLabel* Label1;
  QorCustomMaskEdit* meNaploszam;
  TListView* lvNaplok;
};

extern TfraNapiOSSZ* fraNapiOSSZ;
