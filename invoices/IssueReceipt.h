// What the windows that issue a certificate with its sheet and sticker do around the save:
// warn when the chosen colour's stickers are used up, and print the saved certificate's
// receipts.
#pragma once

#include <vector>

#include "platform/vcl/StdCtrls.h"
#include "schema/ecknaplo.h"

namespace tanbase {

// The information window (caption, "Hiba") when the issuable store holds exactly no sticker
// of the colour chosen in combo; nothing without a choice or for a name colours lacks.
void WarnWhenStickersOut(const TComboBox* combo, const std::vector<ecknaplo::Plakett_szin>& colours,
                         const char* caption);
// The receipts of the certificate printed; a failure's reason shown (caption, "Hiba"). The
// print's status; 0 without the receipt print module.
int PrintCertificateReceipt(const AnsiString& certificateId, const char* caption);

}  // namespace tanbase
