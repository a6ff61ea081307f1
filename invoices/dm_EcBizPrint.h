// TdmEcBizPrint: the receipt print data, dmEcBizPrint. It finds a stored invoice by its
// number, its certificate or its id, turns it into the print records and shows the receipt
// in the module's print preview, from which the user prints it. Callers call Open with the
// shared database map before every print; a nonzero result comes with the error text.
#pragma once

#include <memory>
#include <string>

#include "dbclient/DbDesc.h"
#include "dbclient/DbDescMap.h"
#include "dbclient/RdmTable.h"
#include "invoices/frm_EcBizPrintView.h"
#include "platform/vcl/Forms.h"

class TdmEcBizPrint : public TDataModule {
 public:
  explicit TdmEcBizPrint(TComponent* AOwner);
  ~TdmEcBizPrint() override;

  // Copies the base, log and stock databases' descriptions out of the map and selects every
  // sticker colour; database errors propagate.
  void Open(DbDescMap* map);
  // The invoice of that number, as a duplicate when primary is false (the print centre).
  int PrintByNumber(const std::string& number, std::string* error, bool primary);
  // The certificate's invoice: its cancelling invoice when storno is asked for, else the
  // invoice that cancels nothing. 0 without printing when the certificate has no invoice;
  // 10002 when storno is asked for and it has only one.
  int PrintForCert(const std::string& tanId, std::string* error, bool storno, bool primary);
  // The invoice of that SZF_ID.
  int PrintById(const std::string& szfId, std::string* error, bool primary);
  // Fills the print records from the header the cursor stands on and previews the receipt;
  // failures throw QorExceptBase with their text.
  void PrintReceipt(RdmTable& header, bool primary, bool storno);

  CertifData PrintData;  // the receipt last filled
  EcBizData ModuleData;

 private:
  DbDescription baseDb;   // "ZovUzed"
  DbDescription logDb;    // "EckNaplo"
  DbDescription stockDb;  // "EckRakt"
  std::unique_ptr<RdmTable> colours;  // "Plakett_Szin", every row
};

extern TdmEcBizPrint* dmEcBizPrint;
