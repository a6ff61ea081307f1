/*
 * Converts stock data between the fixed-width character fields of a descriptor row and the strings
 * of a store item, refusing text that does not fit.
 */
#include "stock/RaktarRecords.h"

#include <cstring>

#include "foundation/QorExcept.h"

namespace raktar {
namespace {

template <size_t N>
void Put(char (&field)[N], const std::string& text, const char* what) {
  // The longest accepted text has N-1 bytes, so the last byte keeps the zero of the caller's
  // zeroed row.
  if (text.size() >= N)
    throw QorExceptBase((std::string("A készletadat túl hosszú: ") + what).c_str());
  std::memcpy(field, text.data(), text.size());
}

}  // namespace

StoreItem ItemFromDescriptor(const Keszlet_Leiro& row, const std::string& tanId) {
  auto text = [](const auto& field) { return std::string(field, strnlen(field, sizeof field)); };
  StoreItem item;
  item.CIK_ID = text(row.CIK_ID);
  item.RAK_ID = text(row.RAK_ID);
  item.EGYEDIAZON = text(row.KEL_EGYAZON);
  const double q = row.KEL_MENNYI;
  // Clamped before the cast, because converting an out-of-range double to int is undefined: 3.9
  // gives 3, 3e9 gives 2147483647, NaN gives 0.
  item.MENNYISEG = q >= 2147483647.0 ? 2147483647 : q <= -2147483648.0 ? -2147483647 - 1 : q == q ? static_cast<int>(q) : 0;
  item.TAN_ID = tanId;
  return item;
}

Keszlet_Leiro DescriptorFromItem(const StoreItem& item) {
  Keszlet_Leiro row{};
  Put(row.CIK_ID, item.CIK_ID, "CIK_ID");
  Put(row.RAK_ID, item.RAK_ID, "RAK_ID");
  Put(row.KEL_EGYAZON, item.EGYEDIAZON, "KEL_EGYAZON");
  row.KEL_MENNYI = item.MENNYISEG;
  return row;
}

}  // namespace raktar
