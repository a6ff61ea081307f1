// The certificate print helper: the serial numbers of the certificate sheet and the sticker
// issued with a certificate, from the stock tables. Created by the print modules with the
// host's database handle; it reads through a record wrapper of its own.
#pragma once

#include <string>
#include <vector>

#include "dbclient/dbHandler.h"
#include "schema/ECKRAKT.h"

class TanShared {
 public:
  // The first stock item of the certificate, in link order, with a positive quantity and a
  // sheet article goes into sheet, likewise a sticker article into sticker; a requested
  // output that does not take an item is cleared to zero bytes. Null outputs are not
  // requested and count as found. True when every requested output was found. A lookup
  // that answers anything but 0 (a missing item, empty sheet-type or sticker-colour tables)
  // is thrown as a DbStatusError.
  virtual bool GetSheetAndSticker(std::string tanId, ECKRAKT::KESZLET_LEIRO* sheet,
                                  ECKRAKT::KESZLET_LEIRO* sticker) = 0;
  virtual ~TanShared() = default;
};

class TanSharedEx : public TanShared {
 public:
  explicit TanSharedEx(void* hostDb);
  bool GetSheetAndSticker(std::string tanId, ECKRAKT::KESZLET_LEIRO* sheet, ECKRAKT::KESZLET_LEIRO* sticker) override;
  // The stock items linked to the certificate (none: 0 and an empty out); the first failing
  // item lookup's status.
  int GetStockItems(std::string tanId, std::vector<ECKRAKT::KESZLET_LEIRO>& out);

 private:
  DbHandler db_;
};

// A new helper over the host's database handle; the caller deletes it.
TanShared* NewTanShared(void* hostDb);
