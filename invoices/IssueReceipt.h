// What the windows that issue a certificate with its sheet and sticker do after the save:
// print the saved certificate's receipts.
#pragma once

#include "platform/vcl/SysUtils.h"

namespace tanbase {

// The receipts of the certificate printed; a failure's reason shown (caption, "Hiba"). The
// print's status; 0 without the receipt print module.
int PrintCertificateReceipt(const AnsiString& certificateId, const char* caption);

}  // namespace tanbase
