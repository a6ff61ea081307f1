// TfraPrintMain: the print centre's screen: a vehicle page, a log and sheet page and a log
// and receipt page, with the actions of dmPrintMain on their toolbars.
#pragma once

#include "core/Qor_CustomMaskEdit.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TfraPrintMain : public TFrame {
 public:
  // Builds the controls; the actions of dmPrintMain are bound when it exists.
  explicit TfraPrintMain(TComponent* AOwner);

  void meNaploszamChange(TObject* Sender);
  void meIglapszamChange(TObject* Sender);
  void meBizszamChange(TObject* Sender);
  void PageControl1Change(TObject* Sender);
  void lvNaplokChange(TObject* Sender);
  void lvBizNaploChange(TObject* Sender);
  void lvTanusitvanyokDblClick(TObject* Sender);
  void lvNaplokDblClick(TObject* Sender);
  void lvIglapokDblClick(TObject* Sender);
  void lvBizSzamDblClick(TObject* Sender);

  TPageControl* PageControl1;
  TTabSheet* tsJarmu;
  TTabSheet* tsNaplo;
  TTabSheet* tsBizNaplo;
  TListView* lvTanusitvanyok;
  TListView* lvNaplok;
  TListView* lvIglapok;
  TListView* lvBizNaplo;
  TListView* lvBizSzam;
  QorCustomMaskEdit* meNaploszam;
  QorCustomMaskEdit* meIglapszam;
  QorCustomMaskEdit* meBizNaploszam;
  QorCustomMaskEdit* meBizszam;
  QorCustomMaskEdit* meForgHelyEv;
  TLabel* lRendszam;
  TLabel* lGyartmany;
  TLabel* lTipusKivitel;
  TLabel* lAlvazszam;
  TLabel* lHajtoanyag;
  TLabel* lGyartmanyKodszam;
  TLabel* lTipusKodszam;
  TLabel* lMotorTipusJel;
  TLabel* lMotorKivitelKeverek;
  TLabel* lGyartasiEv;
  TLabel* lJarmufajta;
  TLabel* lKornyOsztaly;
  TLabel* lHasznalatModja;
};

extern TfraPrintMain* fraPrintMain;
