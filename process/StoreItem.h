// StoreItem: one sheet or sticker, or a batch of one article, as the stock ledger hands it
// out and takes it back, and as the sheet search returns it.
#pragma once

#include <string>

struct StoreItem {
  std::string CIK_ID;      // article
  std::string RAK_ID;      // store; empty means store 4 when the item is issued
  std::string EGYEDIAZON;  // serial (KEL_EGYAZON)
  int MENNYISEG = 0;       // quantity
  std::string TAN_ID;      // certificate the item belongs to
  std::string KEL_ID;      // the descriptor row the stock issue created for it
  double AR = 0;           // unit price written to the movement lines
};
