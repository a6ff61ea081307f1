// The stock ledger of the stock database: its records, fixed code rows and counter names
// (schema/RaktarCodes.h, which edi reads too), and StoreItem, one sheet, sticker or
// batch handed to or returned by the ledger, turned into and out of its descriptor row.
#pragma once

#include <string>

#include "process/StoreItem.h"
#include "schema/RaktarCodes.h"

namespace raktar {

// The item of a descriptor row: article, store, serial and the quantity truncated toward
// zero from the row, the certificate given; no descriptor id, price 0.
StoreItem ItemFromDescriptor(const Keszlet_Leiro& row, const std::string& tanId);
// A zeroed descriptor with article, store, serial and quantity of the item and no id.
// QorExceptBase (code -1) when an id or the serial does not fit its field; nothing is cut.
Keszlet_Leiro DescriptorFromItem(const StoreItem& item);

}  // namespace raktar
