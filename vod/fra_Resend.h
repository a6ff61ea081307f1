// TfraResend: the screen of the resend window: the station, the sent messages and the log
// numbers of the selected one, with the actions of dmResend.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TfraResend : public TFrame {
 public:
  // Builds the controls; the actions of dmResend are bound when it exists.
  explicit TfraResend(TComponent* AOwner);
  void ClearFields();

  TToolBar* tbMain;
  TToolButton* ToolButton1;
  TPanel* pnlTelephely;
  TLabel* lblTelephNev;
  TEdit* eTelephNev;
  TLabel* lblTelephKod;
  TEdit* eTelephAzon;
  TButton* bResend;
  TPanel* pnlUzenetek;
  TPanel* Panel2;
  TLabel* lblUzenetek;
  TPanel* Panel1;
  TListView* lvUzenetek;
  TListView* lvNaploszam;
};

extern TfraResend* fraResend;
