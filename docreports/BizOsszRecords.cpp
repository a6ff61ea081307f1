#include "docreports/BizOsszRecords.h"

#include <string_view>

#include "base/ClassicText.h"

namespace {

// What the line order reads of an invoice number (a prefix, then "%05i/%02i" of the yearly
// sequence and the year): the year, the two digits after the last "/" (-1 when the number does
// not end so), and the text before that "/".
struct NumberKey {
  int year;
  std::string_view head;
};

NumberKey KeyOf(const std::string& number) {
  const size_t slash = number.rfind('/');
  if (slash != std::string::npos && slash + 3 == number.size() && classic::IsDigit(number[slash + 1]) &&
      classic::IsDigit(number[slash + 2]))
    return {(number[slash + 1] - '0') * 10 + (number[slash + 2] - '0'), std::string_view(number).substr(0, slash)};
  return {-1, number};
}

}  // namespace

std::string TanTipName(TanTip tip) {
  switch (tip) {
    case ttTanusitvanyKiadas: return "Tanúsítvány kiadás";
    case ttIglapPotlas: return "Igazolólap pótlás";
    case ttPlakettPotlas: return "Plakett pótlás";
    case ttCsakMeres: return "Csak mérés";
    case ttSikertelenVizsgalat: return "Sikertelen vizsgálat";
    case ttElsoForgalomba: return "Első forgalomba helyezés";
  }
  return "";
}

void BizOsszHead::Add(const BizOsszItem& item) {
  auto kind = Types.find(item.Tip);
  if (kind == Types.end()) kind = Types.emplace(item.Tip, BizOsszTypeItem{TanTipName(item.Tip) + " összesen:", 0}).first;
  kind->second.Sum += item.Sum;
  Total += item.Sum;
  Items.push_back(item);
}

bool BizOsszItemLess(const BizOsszItem& a, const BizOsszItem& b) {
  const NumberKey ka = KeyOf(a.BizNum), kb = KeyOf(b.BizNum);
  if (ka.year != kb.year) return ka.year < kb.year;
  return ka.head < kb.head;  // byte by byte, a prefix of the other first
}
