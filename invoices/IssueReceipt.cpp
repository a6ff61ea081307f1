/*
 * Prints a saved certificate's receipts through the shared print module, opening its databases
 * first; it asks for the invoice that cancels nothing, and shows the error text on failure.
 */
#include "invoices/IssueReceipt.h"

#include <string>

#include "invoices/dm_EcBizPrint.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"

namespace tanbase {

int PrintCertificateReceipt(const AnsiString& certificateId, const char* caption) {
  if (!dmEcBizPrint) return 0;
  dmEcBizPrint->Open(Shared("tanbase::PrintCertificateReceipt").GetDbDescMap());
  std::string error;
  const int st = dmEcBizPrint->PrintForCert(certificateId, &error, false, true);
  if (st != 0) InfoMessage(caption, "Hiba", error);
  return st;
}

}  // namespace tanbase
