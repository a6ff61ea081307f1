#include "stock/RaktarRecords.h"

#include <cstring>

#include "foundation/QorExcept.h"

namespace raktar {
namespace {

// The number of a fixed code id ("00000000000000000000007" -> 7); 0 for any other text.
int FixedNumber(const std::string& id) {
  if (id.size() != 23) return 0;
  int n = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return 0;
    n = n > 1000 ? 1001 : n * 10 + (c - '0');
  }
  return n;
}

template <size_t N>
void Put(char (&field)[N], const std::string& text, const char* what) {
  if (text.size() >= N)
    throw QorExceptBase((std::string("A készletadat túl hosszú: ") + what).c_str());
  std::memcpy(field, text.data(), text.size());
}

}  // namespace

bool IsSheetArticle(const std::string& articleId) {
  const int n = FixedNumber(articleId);
  return n == 1 || n == 2;
}

bool IsStickerArticle(const std::string& articleId) {
  const int n = FixedNumber(articleId);
  return n == 3 || n == 4;
}

bool IsKnownStore(const std::string& storeId) {
  const int n = FixedNumber(storeId);
  return n >= 1 && n <= 9;
}

std::string StickerArticleOfColour(const std::string& colourId) {
  if (colourId == "00000000000000000000001") return kSticker1;
  if (colourId == "00000000000000000000002") return kSticker2;
  return "";
}

std::string SheetArticleOfNumber(const std::string& sheetNo) {
  return !sheetNo.empty() && sheetNo[0] == 'B' ? kPetrolSheet : kDieselSheet;
}

StoreItem ItemFromDescriptor(const Keszlet_Leiro& row, const std::string& tanId) {
  auto text = [](const auto& field) { return std::string(field, strnlen(field, sizeof field)); };
  StoreItem item;
  item.CIK_ID = text(row.CIK_ID);
  item.RAK_ID = text(row.RAK_ID);
  item.EGYEDIAZON = text(row.KEL_EGYAZON);
  const double q = row.KEL_MENNYI;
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
