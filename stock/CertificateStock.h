// The stock of a certificate's window: the warning when the chosen colour's stickers are used
// up, and the stock issue of its sheet and one sticker out of the issuable store, each linked
// to the certificate, inside the saving window's transaction.
#pragma once

#include <vector>

#include "foundation/QorExcept.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "schema/ecknaplo.h"

// The information window (caption, "Hiba") when the issuable store holds exactly no sticker
// of the colour chosen in combo; nothing without a choice or for a name colours lacks.
void WarnWhenStickersOut(const TComboBox* combo, const std::vector<ecknaplo::Plakett_szin>& colours,
                         const char* caption);

// The sheet (its article and number) and one sticker of stickerArticle given out of store 5
// and linked to the certificate tanId: 0; 1 when the stock refused (its text shown under
// caption, "Figyelem"); otherwise the first failing link's status. Without the stock module
// QorExceptBaseArg 8 at where.
int GiveOutCertificateStock(const AnsiString& tanId, const AnsiString& sheetArticle, const AnsiString& sheetNo,
                            const AnsiString& stickerArticle, const char* caption, const QorErrPos& where);
