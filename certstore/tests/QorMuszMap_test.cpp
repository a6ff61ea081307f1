#include "certstore/QorMuszMap.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "CertStoreTestDb.h"

namespace {

static_assert(!std::is_copy_constructible_v<QorMuszMap> && !std::is_copy_assignable_v<QorMuszMap>,
              "a map serves one certificate");

TEST(QorMuszMap, NewMapIsAnEmptyTreeAndTouchesNoDatabase) {
  certtest::NoClient none;  // any client call would throw 10038
  QorMuszMap map;
  MuszTree& tree = map;
  EXPECT_TRUE(tree.empty());
  EXPECT_EQ(map.Lookup("ADATOK"), nullptr);
  EXPECT_EQ(map.EndTransaction(1), 0);  // no level open: nothing to end
  EXPECT_EQ(map["ADATOK"]["ERTEKEK"]["TAN_ID"], "");
  EXPECT_NE(map.Lookup("ADATOK", "ERTEKEK", "TAN_ID"), nullptr);
}

}  // namespace
