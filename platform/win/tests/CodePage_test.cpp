#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(CodePage, HungarianLettersBothWays) {
  const std::string cp = "Árvíztűrő tükörfúrógép ŐŰ";  // compiled to CP1250
  const std::string utf8(reinterpret_cast<const char*>(u8"Árvíztűrő tükörfúrógép ŐŰ"));
  EXPECT_EQ(Cp1250ToUtf8(cp), utf8);
  EXPECT_EQ(Utf8ToCp1250(utf8), cp);
  EXPECT_EQ(Cp1250ToUtf8(""), "");
}

TEST(CodePage, UndefinedBytesAndMissingCharacters) {
  EXPECT_EQ(Cp1250ToUtf8(std::string("a\x98z", 3)), "a\xEF\xBF\xBDz");  // 0x98 has no character
  EXPECT_EQ(Utf8ToCp1250("\xE2\x82\xAC"), "\x80");                                 // the euro sign
  EXPECT_THROW(Utf8ToCp1250("x\xE6\x97\xA5"), std::invalid_argument);               // a CJK letter
  EXPECT_THROW(Utf8ToCp1250("\xC3"), std::invalid_argument);                        // cut UTF-8
}
