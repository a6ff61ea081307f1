// TfrmReportPrint: the page layout of the VOD library's processing report. Created hidden at
// start-up and never shown; the transport fills its report QuickRep1 and previews it. Every
// page starts with the title, "A következő események történtek:", the page number, the date
// and the time: the first page from the title band, the later ones from the page header.
#pragma once

#include <string>

#include "platform/report/QuickRpt.h"
#include "platform/vcl/Forms.h"

class TfrmReportPrint : public TForm {
 public:
  explicit TfrmReportPrint(TComponent* AOwner);
  ~TfrmReportPrint() override;

  // The title, the server's date and time and the text (its lines) of the next print.
  void SetReport(std::string title, std::string text);
  // The report's preview: through the module's own preview dialog.
  void QuickRep1Preview(TObject* Sender);

  TQuickRep* QuickRep1;
  TQRBand* QRBand3;  // page header, from the second page on
  TQRSysData* QRSysData3;
  TQRLabel* QRLabel2;
  TQRLabel* QRLabel5;
  TQRSysData* QRSysData4;
  TQRLabel* qrlDate1;
  TQRLabel* qrlTime1;
  TQRBand* QRBand1;  // title band, once at the top of the first page
  TQRSysData* QRSysData1;
  TQRLabel* qrlFileName;
  TQRLabel* qrlPageNum;
  TQRSysData* QRSysData2;
  TQRLabel* qrlDate;
  TQRLabel* qrlTime;
  TQRChildBand* QRChildBand1;
  TQRMemo* qrmText;
  TQRBand* QRBand2;  // page footer
  TQRLabel* QRLabel1;
};

extern TfrmReportPrint* frmReportPrint;
