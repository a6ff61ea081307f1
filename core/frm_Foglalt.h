// TfrmFoglalt: the stay-on-top "busy" window. While active it keeps the application's main
// form disabled and swings a metronome's pendulum (left, upright, right, upright) every
// 500 ms of the application clock.
#pragma once

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TfrmFoglalt : public TForm {
 public:
  explicit TfrmFoglalt(TComponent* AOwner);

  void FormActivate(TObject* Sender);
  void FormDeactivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormHide(TObject* Sender);
  void Timer1Timer(TObject* Sender);

  TLabel* Label1;
  TLabel* Label2;
  TImage* Image1;  // pendulum to the left
  TImage* Image2;  // upright
  TImage* Image3;  // to the right
  TTimer* Timer1;

  int Step = 0;  // 0 after activation, then 1, 2, 3, 4, 1, ...
};

// Exists only while the busy window is up (TdmShared::ShowBusy).
extern TfrmFoglalt* frmFoglalt;
