// TfrmSzamBizPrintView: the form that carries the printed receipt, never shown itself. Its
// report qrSzamBizPrint prints one complete receipt per record of cdsCertif (the sub-detail
// band qrstClient runs over it); FillReport makes one record per copy from the CertifData
// handed over. TfrmEcBizPrintView derives the receipt of certificate sheets and stickers.
#pragma once

#include <string>

#include "foundation/QorDateTime.h"
#include "platform/report/QuickRpt.h"
#include "platform/vcl/DBClient.h"
#include "platform/vcl/Forms.h"

// The general receipt: header, issuing company, customer and item, then the print settings.
struct CertifData {
  struct {
    std::string Number;     // the receipt's number
    std::string RefNumber;  // the number of the receipt a cancelling receipt cancels
    std::string ClerkName;
    std::string ClerkCode;
    qorDate::QorDateTime Date;  // issued
  } CertifHead;
  struct {
    std::string Name;
    std::string Address;
    std::string TaxNumber;
  } CertifCompany;
  struct {
    std::string Name;
    std::string Address;
  } CertifClient;
  struct {
    std::string Name;
    std::string Gross;
    std::string GrossInWords;
  } CertifItem;
  int32_t Copies = 0;
  bool Primary = true;          // as issued; false: a later duplicate
  bool Storno = false;          // a cancelling invoice
  bool NewPagePerCopy = true;
};

class TfrmSzamBizPrintView : public TForm {
 public:
  explicit TfrmSzamBizPrintView(TComponent* AOwner);

  void SetCertifData(const CertifData& data) { Data = data; }
  // Empties cdsCertif, sets the title and the paging, and appends one record per copy
  // (none for Copies below 1); a fill that returns false cancels its record and stops.
  virtual bool FillReport();
  virtual bool FillCompany();
  virtual bool FillClient();
  virtual bool FillDocument();
  virtual bool FillItem();
  virtual void ClearReport();
  // "Számviteli bizonylat", " sztornó" for a cancelling one, " másolat" for a duplicate.
  virtual std::string GetTitle();

  TQuickRep* qrSzamBizPrint;
  TQRSubDetail* qrstClient;  // one band per copy
  TClientDataSet* cdsCertif;
  TQRLabel* qrlTitle;
  TQRLabel* qrlTitle1;  // the line under the title
  TQRLabel* qrlCertifNumRef;
  TQRDBText* qrdbCertifNumRef;
  TQRLabel* qrlTaxLabel;
  TQRDBText* qrdbCompName;
  TQRDBText* qrdbCompAddr;
  TQRDBText* qrdbCompTax;

 protected:
  // One field of the record being appended.
  void Set(const char* field, const std::string& value);
  // Items of the copy band, placed in millimetres from its top-left corner.
  TQRLabel* Label(const char* name, const char* caption, double left, double top, double width, int size = 10,
                  unsigned style = 0, TAlignment alignment = taLeftJustify);
  TQRDBText* Field(const char* name, const char* field, double left, double top, double width,
                   TAlignment alignment = taLeftJustify, int size = 9);
  TQRShape* Shape(const char* name, TQRShapeType type, double left, double top, double width, double height);

  CertifData Data;
};
