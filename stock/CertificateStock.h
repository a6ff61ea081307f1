// The stock issue of a certificate: its sheet and one sticker out of the issuable store, each
// linked to the certificate, inside the saving window's transaction.
#pragma once

#include "foundation/QorExcept.h"
#include "platform/vcl/SysUtils.h"

// The sheet (its article and number) and one sticker of stickerArticle given out of store 5
// and linked to the certificate tanId: 0; 1 when the stock refused (its text shown under
// caption, "Figyelem"); otherwise the first failing link's status. Without the stock module
// QorExceptBaseArg 8 at where.
int GiveOutCertificateStock(const AnsiString& tanId, const AnsiString& sheetArticle, const AnsiString& sheetNo,
                            const AnsiString& stickerArticle, const char* caption, const QorErrPos& where);
