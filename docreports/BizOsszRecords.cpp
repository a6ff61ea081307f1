#include "docreports/BizOsszRecords.h"

#include <cstdlib>
#include <cstring>

namespace {

// Characters 14 and 15 read as a decimal integer; a shorter number gives 0.
long YearKey(const std::string& number) {
  if (number.size() <= 14) return 0;
  char part[3] = {};
  std::memcpy(part, number.data() + 14, std::min<size_t>(2, number.size() - 14));
  return std::strtol(part, nullptr, 10);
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
  const long ya = YearKey(a.BizNum), yb = YearKey(b.BizNum);
  if (ya != yb) return ya < yb;
  return a.BizNum.compare(0, 13, b.BizNum, 0, 13) < 0;
}
