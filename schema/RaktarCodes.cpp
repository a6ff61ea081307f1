/*
 * Sorts stock code ids by the number they hold: an id that is not 23 digits counts as 0, which no
 * check accepts.
 */
#include "schema/RaktarCodes.h"

namespace raktar {
namespace {

// The number of a fixed code id ("00000000000000000000007" -> 7); 0 for any other text.
int FixedNumber(const std::string& id) {
  if (id.size() != 23) return 0;
  int n = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return 0;
    // Past 1000 the number sticks at 1001, so 23 digits cannot overflow an int, and a long id
    // cannot wrap round to a small code.
    n = n > 1000 ? 1001 : n * 10 + (c - '0');
  }
  return n;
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

}  // namespace raktar
