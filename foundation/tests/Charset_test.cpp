// The module's texts are code page 1250: the build must turn UTF-8 literals into it.
#include <gtest/gtest.h>

#include <cstring>

TEST(Charset, LiteralsAreCodePage1250) {
  const struct { const char* text; unsigned char byte; } cases[] = {
      {"ő", 0xF5}, {"Ő", 0xD5}, {"ű", 0xFB}, {"Ű", 0xDB}, {"á", 0xE1}, {"é", 0xE9}, {"ö", 0xF6}, {"Ü", 0xDC}};
  for (const auto& c : cases) {
    ASSERT_EQ(std::strlen(c.text), 1u) << "a Hungarian letter must be one byte";
    EXPECT_EQ(static_cast<unsigned char>(c.text[0]), c.byte);
  }
  EXPECT_EQ(std::strlen("Hiányzó objektum!"), 17u);
}
