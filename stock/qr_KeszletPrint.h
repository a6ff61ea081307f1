// TqrKeszletPrint: the stock list "Készletkimutatás". Preview fills its data set from the
// print rows of the current-stock window, the issuable rows in the group "Készlet" and the
// rows of the other stores in the group "Felhasználva" (group headings in upper case), and
// shows it in the print preview.
#pragma once

#include <map>

#include "core/PrintHeader.h"
#include "platform/report/QuickRpt.h"
#include "platform/vcl/DBClient.h"

// Print rows: grid row number (from 1) -> field name -> text.
using KeszletRows = std::map<int, std::map<AnsiString, AnsiString>>;

class TqrKeszletPrint : public TQuickRep {
 public:
  explicit TqrKeszletPrint(TComponent* AOwner);

  // Fills the report from the rows (each row gains its "GROUPNAME") and the header, and
  // previews it; 0.
  int Preview(KeszletRows* issuableRows, KeszletRows* usedRows, TPrintHeader* header);
  // The data set filled and the texts set as Preview does, without showing it.
  void Fill(KeszletRows* issuableRows, KeszletRows* usedRows, TPrintHeader* header);

  TClientDataSet* ClientDataSet1;
  TQRGroup* QRGroup1;
  TQRExpr* QRExpr1;
  TQRBand* qrbDetail;
  TQRDBText* qrdbCikknev;
  TQRDBText* qrdbRaknev;
  TQRDBText* qrdbMenny;
  TQRBand* QRBand1;
  TQRLabel* qrlTitle;
  TQRLabel* qrlName;
  TQRLabel* qrlFVHazonosito;
  TQRLabel* qrlCim;
};
