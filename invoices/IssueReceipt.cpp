#include "invoices/IssueReceipt.h"

#include <string>

#include "invoices/dm_EcBizPrint.h"
#include "process/ProcessShared.h"
#include "process/ProcessUi.h"
#include "stock/RaktarDataModule.h"

namespace tanbase {

void WarnWhenStickersOut(const TComboBox* combo, const std::vector<ecknaplo::Plakett_szin>& colours,
                         const char* caption) {
  if (combo->ItemIndex() < 0) return;
  const int pos = FindRow(colours, &ecknaplo::Plakett_szin::PLASZ_NEV, combo->Text());
  if (pos < 0 || !dmRaktar) return;
  double quantity = 0;
  dmRaktar->GetStock(kIssuableStore, HostText(colours[static_cast<size_t>(pos)].CIKK_ID), &quantity);
  if (quantity == 0) InfoMessage(caption, "Hiba", "A " + combo->Text() + " színű plakettek elfogytak!");
}

int PrintCertificateReceipt(const AnsiString& certificateId, const char* caption) {
  if (!dmEcBizPrint) return 0;
  dmEcBizPrint->Open(Shared("tanbase::PrintCertificateReceipt").GetDbDescMap());
  std::string error;
  const int st = dmEcBizPrint->PrintForCert(certificateId, &error, false, true);
  if (st != 0) InfoMessage(caption, "Hiba", error);
  return st;
}

}  // namespace tanbase
