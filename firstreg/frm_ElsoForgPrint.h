// TfrmElsoForgPrint: the printed certificate of a first registration, filled from one stored
// certificate row with its results and factory values. Never shown itself; Print previews
// or prints its report.
#pragma once

#include "platform/report/QuickRpt.h"
#include "platform/vcl/DBClient.h"
#include "platform/vcl/Forms.h"
#include "process/uTanusitvanyBase.h"

class TfrmElsoForgPrint : public TForm {
 public:
  explicit TfrmElsoForgPrint(TComponent* AOwner);
  ~TfrmElsoForgPrint() override;

  // Reads the certificate and fills the report; previews (true) or prints it. A failed read
  // of the certificate or its related rows ends without output.
  void Print(const char* tanId, bool preview);
  // The lambda label shows on the two lambda rows only.
  void cdsListAfterScroll(TObject* DataSet);
  void qRepPreview(TObject* Sender);

  TQuickRep* qRep;
  TClientDataSet* cdsList;
  TQRRichText* qrtRichDisp;
  TQRLabel *qrlTitle, *qrlAlvazszam, *qrlMotorkod, *qrlMotorszam, *qrlTulajdonsag, *qrlKVO;
  TQRLabel *qrlDatum, *qrlTanadoAzonosito, *qrlErvIdo, *qrlRendszam, *qrlIglapSzam, *qrlPlakett;
  TQRLabel* qrlL;
  TTanusitvanyBase* tanBase;
};

extern TfrmElsoForgPrint* frmElsoForgPrint;
