/*
 * Checks what the containers add to or keep from the standard ones: lookup on a const QoMap, which
 * throws for a missing key where the plain form inserts, and the order and uniqueness of QoSet.
 */
#include "foundation/QoContainers.h"

#include <gtest/gtest.h>

#include <string>

TEST(QoMap, ConstLookupOfPresentKey) {
  QoMap<std::string, int> map;
  map["A"] = 1;
  const auto& view = map;
  const int& value = view["A"];
  // Equal addresses show that the const lookup refers to the stored element, not a copy.
  EXPECT_EQ(&value, &map.find("A")->second);
  EXPECT_EQ(map.size(), 1u);
}

TEST(QoMap, ConstLookupOfMissingKeyThrows) {
  QoMap<int, std::string> map{{1, "egy"}};
  const auto& view = map;
  try {
    (void)view[2];
    FAIL() << "expected QoMapExcept";
  } catch (const QoMapExcept& e) {
    EXPECT_EQ(e.GetCode(), 8);
    EXPECT_STREQ(e.what(), "Hiányzó objektum!");
    EXPECT_TRUE(e.IsError());
    EXPECT_EQ(e.GetPosText(false), "");
  }
  EXPECT_EQ(map.size(), 1u);
  map[2];  // the non-const form inserts
  EXPECT_EQ(map.size(), 2u);
}

TEST(QoSet, OrderingAndNoDuplicates) {
  // std::greater sorts downwards, and the second 3 is dropped.
  QoSet<int, std::greater<int>> set{3, 1, 2, 3};
  EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{3, 2, 1}));
  QoVector<std::string> v{"b", "a"};
  v.push_back("c");
  EXPECT_EQ(v, (QoVector<std::string>{"b", "a", "c"}));
}
