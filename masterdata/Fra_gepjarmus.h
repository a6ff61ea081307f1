// TfraGepjarmuS: the vehicle data window: the seven code lists, the five free texts and the
// toolbar of dmGepjarmuS's actions. Its change handlers report every change to the data
// module and rebuild the cascading lists.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"

class TfraGepjarmuS : public TFrame {
 public:
  explicit TfraGepjarmuS(TComponent* AOwner);

  void cbJarmufajtaChange(TObject* Sender);
  void cbHajtoanyagChange(TObject* Sender);
  void cbHasznalatChange(TObject* Sender);
  void cbKVOChange(TObject* Sender);
  void cbKivitelChange(TObject* Sender);
  void cbUzemChange(TObject* Sender);
  void eGyartmanykodChange(TObject* Sender);
  void eKivitelkodChange(TObject* Sender);
  void cbUgyfTypeChange(TObject* Sender);
  // The box's hint becomes its shown text, shown only when there is one.
  static void ShowTextAsHint(TComboBox* box);

  TToolBar* ToolBar1;
  TComboBox* cbJarmufajta;
  TComboBox* cbHajtoanyag;
  TEdit* eGyartmanykod;
  TComboBox* cbHasznalat;
  TEdit* eKivitelkod;
  TComboBox* cbKVO;
  TComboBox* cbKivitel;
  TComboBox* cbUzem;
  TEdit* eHengerUrt;
  TEdit* eMotTelj;
  TEdit* eLegnTom;
  TComboBox* cbUgyfType;
};

extern TfraGepjarmuS* fraGepjarmuS;
