#include "base/DataText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte by the rule: the control bytes and the five the code page leaves undefined are
// foreign, every other byte (the code page's letters and signs, 0xFF included) is text.
TEST(DataText, EachByteByTheRule) {
  for (int b = 0; b < 256; ++b) {
    const bool foreign = b < 0x20 || b == 0x7F || b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
    EXPECT_EQ(datatext::IsForeign(static_cast<char>(b)), foreign) << b;
  }
}

TEST(DataText, AForeignByteIsABlankAndTextsOfSeveralLinesKeepTheirBreaks) {
  const std::string held = std::string("Golf\r\nV\x01\x1B\x1E\x7F\x81\x83\x88\x90\x98\0x\xE1\xFF", 20);
  EXPECT_EQ(datatext::Carried(held), "Golf  V          x\xE1\xFF");
  EXPECT_EQ(datatext::Carried(held, datatext::Lines::kSeveral), "Golf\r\nV          x\xE1\xFF");
  EXPECT_EQ(datatext::Carried("a\tb\rc\nd", datatext::Lines::kSeveral), "a b\rc\nd");
  EXPECT_EQ(datatext::Carried(""), "");
}

}  // namespace
