// TfrmSetupMsg: the first-run setup dialog. While the base database has no "Partner" row the
// module cannot work; the dialog builds the installation request for the authority and reads
// its reply, and closes with OK once the rows are there.
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TfrmSetupMsg : public TForm {
 public:
  // Checks the settings at once (a database error passes to the caller).
  explicit TfrmSetupMsg(TComponent* AOwner);

  // Whether "Partner" of "ZOVUZED" has a row.
  bool CheckStationSettings();
  void btnGenClick(TObject* Sender);
  void btnValaszClick(TObject* Sender);
  void btnExitClick(TObject* Sender);

  bool SettingsPresent() const { return settingsPresent; }

  TLabel* Label1;
  TButton* btnGen;
  TButton* btnExit;
  TButton* btnValasz;

 private:
  bool settingsPresent = false;
};

extern TfrmSetupMsg* frmSetupMsg;

// EcMain's settings check: without the settings the dialog runs; true when they are present
// afterwards.
bool CheckSettingsWithSetupDialog();
