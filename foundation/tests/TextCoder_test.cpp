/*
 * Checks that coded text decodes to the same bytes and pins down its layout. Each byte becomes two
 * letters from A to P, low half first, mixed with a key byte chosen by position.
 */
#include "foundation/TextCoder.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCoder, RoundTripOfEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (const char* phrase : {DefaultKeyPhrase, "0123456789", "a longer phrase with more"}) {
    xTextCoder c(phrase);
    const std::string coded = c.Encode(all);
    ASSERT_EQ(coded.size(), 512u);
    EXPECT_EQ(coded.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
    EXPECT_EQ(c.Decode(coded), all) << phrase;
  }
}

TEST(TextCoder, Layout) {
  EXPECT_EQ(std::string(DefaultKeyPhrase).size(), 26u);
  xTextCoder c("0123456789");
  EXPECT_EQ(c.Encode(""), "");
  EXPECT_EQ(c.Decode(""), "");
  // Byte 'A' (0x41) mixed with key position 1 ('1' = 0x31) is 0x70: low 0 -> 'A', high 7 -> 'H'.
  EXPECT_EQ(c.Encode("A"), "AH");
  const std::string a = c.Encode("abcdefghijklmnop");
  const std::string b = c.Encode("abcXefghijklmnop");
  // Only the byte at index 3 differs, so just its letters 6 and 7 may change; nothing spreads to
  // later bytes.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i] == b[i], i != 6 && i != 7) << i;
  const std::string same = c.Encode("xxxxxxxxxxxx");
  EXPECT_EQ(same.substr(0, 2), same.substr(20, 2));  // the key repeats every 10 bytes
  EXPECT_NE(same.substr(0, 2), same.substr(2, 2));
  // The phrases differ only after their tenth character, which has no influence on the key.
  EXPECT_EQ(xTextCoder("0123456789abc").Encode("some text"), xTextCoder("0123456789xyz").Encode("some text"));
  const std::string odd = c.Decode("AHA");
  // A single letter left at the end still yields a byte.
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0], 'A');
  BaseTextCoder plain;
  EXPECT_EQ(plain.Encode("x=1"), "x=1");
  EXPECT_EQ(plain.GetFlag(), 0);
}

}  // namespace
