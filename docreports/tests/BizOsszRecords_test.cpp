#include "docreports/BizOsszRecords.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

BizOsszItem Line(const char* number) {
  BizOsszItem item;
  item.BizNum = number;
  return item;
}

TEST(BizOsszItemLess, YearFirstThenThePrefixAndSequenceByteByByte) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"ZZZ9999999999/06", "AAA0000000001/07", true},   // the year decides before the prefix
      {"AAA0000000001/07", "ZZZ9999999999/06", false},
      {"AAA0000000002/07", "AAA0000000010/07", true},   // then prefix and number
      {"BBB0000000001/07", "AAA0000000009/07", false},
      {"AAA0000000001/07", "AAA0000000001/07", false},  // equal
      {"AAA0000000001X07", "AAA0000000001/07", true},   // no year: before the others
      {"AAA0000000001/07", "AAA0000000001X07", false},
      {"AAA0000000001/", "AAA0000000001/01", true},     // no year digits
      {"AAA00000", "AAA0000000001/00", true},
      {"PE 123100001/30", "PE 123199999/29", false},   // the year in full, not its last digit
      {"ZZ 00001/26", "AAA 00001/26", false},          // prefixes byte by byte, not by length
      {"AAA 00001/26", "ZZ 00001/26", true},
      {"PE 123199999/29", "PE 1231100000/29", false},  // sequences byte by byte too
      {"AAA 0000/26", "AAA 00001/26", true},           // the start of the other goes first
      {"AAA 00001/26", "AAA 0000/26", false},
      {"\xC1 00001/26", "Z 00001/26", false},         // bytes unsigned, not the Hungarian order
      {"PE 1234100102/26", "PE 1234100098/26", false},  // the sequence in full, not its first digits
      {"PE 123412300102/26", "PE 123412300098/26", false},
      {"PE 12341230098/26", "PE 12341230102/26", true},
      {"AAA0000000001/07", "AAA0000000001/7", false},  // one year digit: no year
      {"", "A", true},
      {"A", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(BizOsszItemLess(Line(c.a), Line(c.b)), c.less) << c.a << " < " << c.b;
}

TEST(BizOsszItemLess, ShortNumbersSortWithoutFault) {
  std::vector<BizOsszItem> items;
  for (const char* n : {"X/07", "", "AAA0000000002/07", "1", "AAA0000000001/06", "AAA000000000", "B", "AAA0000000003/6"})
    for (int copy = 0; copy < 4; ++copy) items.push_back(Line(n));
  std::sort(items.begin(), items.end(), BizOsszItemLess);
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), BizOsszItemLess));
  EXPECT_EQ(items.back().BizNum, "X/07");  // of the latest year, the greatest by its bytes
}

TEST(BizOsszHead, KindNamesAndTotals) {
  const char* names[] = {"Tanúsítvány kiadás", "Igazolólap pótlás", "Plakett pótlás", "Csak mérés", "Sikertelen vizsgálat",
                         "Első forgalomba helyezés", ""};
  for (int tip = 0; tip <= 6; ++tip) EXPECT_EQ(TanTipName(static_cast<TanTip>(tip)), names[tip]) << tip;
  BizOsszHead head;
  BizOsszItem sale = Line("A");
  sale.Sum = 500;
  BizOsszItem cancel = Line("B");
  cancel.Tip = ttCsakMeres;
  cancel.Sum = -200;
  head.Add(sale);
  head.Add(cancel);
  head.Add(sale);
  EXPECT_EQ(head.Total, 800);
  ASSERT_EQ(head.Types.size(), 2u);
  EXPECT_EQ(head.Types.at(ttTanusitvanyKiadas).Sum, 1000);
  EXPECT_EQ(head.Types.at(ttCsakMeres).Name, "Csak mérés összesen:");
  EXPECT_EQ(head.Items.size(), 3u);
}

}  // namespace
