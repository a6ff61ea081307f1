#include "platform/win/WinLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {
int Cmp(DWORD flags, const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, flags, a.c_str(), -1, b.c_str(), -1);
}
}  // namespace

TEST(WinLocale, HungarianOrder) {
  // Each text sorts strictly before the next one.
  const std::vector<std::string> ordered = {
      " a", "!", "1", "9", "a", "A", "á", "Á", "ab", "áb", "abd", "b", "cz", "cs", "Cs", "csa", "d", "dz", "dzz",
      "dzs", "e", "é", "f", "gz", "gy", "h", "i", "í", "lz", "ly", "nz", "ny", "o", "ó", "oz", "ö", "Ö", "ő", "öz",
      "p", "s", "sa", "sz", "t", "tz", "ty", "u", "ú", "uz", "ü", "ű", "v", "z", "zz", "zs", "zsa"};
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_EQ(Cmp(0, ordered[i], ordered[i + 1]), CSTR_LESS_THAN) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_EQ(Cmp(0, ordered[i + 1], ordered[i]), CSTR_GREATER_THAN) << ordered[i + 1] << " > " << ordered[i];
  }
  std::vector<std::string> shuffled = ordered;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::sort(shuffled.begin(), shuffled.end(), [](const auto& a, const auto& b) { return AnsiCompareStr(a, b) < 0; });
  EXPECT_EQ(shuffled, ordered);
}

TEST(WinLocale, DoubledDigraphs) {
  EXPECT_EQ(Cmp(0, "kasz", "kassza"), CSTR_LESS_THAN);  // k a sz < k a sz sz a
  EXPECT_EQ(Cmp(0, "kasza", "kassza"), CSTR_LESS_THAN);
  EXPECT_EQ(Cmp(0, "meggy", "megz"), CSTR_GREATER_THAN);  // m e gy gy: gy sorts after g
}

TEST(WinLocale, FlagsAndWordMarks) {
  EXPECT_EQ(Cmp(0, "coop", "co-op"), CSTR_LESS_THAN);
  EXPECT_EQ(Cmp(0, "co-op", "cop"), CSTR_LESS_THAN);
  EXPECT_EQ(Cmp(SORT_STRINGSORT, "co-op", "coop"), CSTR_LESS_THAN);
  EXPECT_EQ(Cmp(NORM_IGNORECASE, "Árvíztűrő", "áRVÍZTŰRŐ"), CSTR_EQUAL);
  EXPECT_EQ(Cmp(0, "Árvíztűrő", "áRVÍZTŰRŐ"), CSTR_GREATER_THAN);
  EXPECT_EQ(Cmp(NORM_IGNORENONSPACE, "ártér", "arter"), CSTR_EQUAL);
  EXPECT_EQ(Cmp(NORM_IGNORENONSPACE, "öt", "ot"), CSTR_GREATER_THAN);
  EXPECT_EQ(Cmp(NORM_IGNORESYMBOLS, "a.b c-d", "abcd"), CSTR_EQUAL);
  EXPECT_EQ(Cmp(0, "abc", "abc"), CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "abX", 2, "abY", 2), CSTR_EQUAL);
  EXPECT_EQ(AnsiCompareText("Tükör", "TÜKÖR"), 0);
  EXPECT_LT(AnsiCompareStr("Tükör", "TÜKÖR"), 0);
}

TEST(WinLocale, BadArguments) {
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, nullptr, -1, "a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "a", -2, "a", -1), 0);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0x80000000, "a", -1, "a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(WinLocale, CodePageCase) {
  std::string text = "árvíztűrő tükörfúrógép šťžźłąşľż ß÷1";
  EXPECT_EQ(CharUpperBuffA(text.data(), static_cast<DWORD>(text.size())), text.size());
  EXPECT_EQ(text, "ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP ŠŤŽŹŁĄŞĽŻ ß÷1");
  CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
  EXPECT_EQ(text, "árvíztűrő tükörfúrógép šťžźłąşľż ß÷1");
  std::string part = "abc";
  CharUpperBuffA(part.data(), 2);
  EXPECT_EQ(part, "ABc");
}

TEST(WinLocale, StandardLocaleUsesTheUserCollation) {
  const auto& collate = std::use_facet<std::collate<char>>(UserLocale());
  const std::string cz = "cz", cs = "cs";
  EXPECT_LT(collate.compare(cz.data(), cz.data() + 2, cs.data(), cs.data() + 2), 0);
  EXPECT_EQ(std::toupper('\xF5', UserLocale()), '\xD5');  // ő -> Ő
  EXPECT_TRUE(std::isalpha('\xE1', UserLocale()));
  EXPECT_FALSE(std::isalpha('\xF7', UserLocale()));
}

// The name key stands for AnsiSameText exactly, also once the key cache has been emptied.
TEST(WinLocale, NameKeysAreEqualExactlyForAnsiSameText) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case cases[] = {{"TAN_ID", "tan_id"}, {"Név", "NÉV"},   {"Név", "Nev"},   {"ccs", "cscs"},
                        {"co-op", "coop"},     {"ab", "abc"},     {"Összeg", "összeg"}, {"", ""}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(CompareKeyTextA(c.a) == CompareKeyTextA(c.b), AnsiCompareText(c.a, c.b) == 0) << c.a << " " << c.b;
      EXPECT_EQ(AnsiCompareText(c.a, c.b), -AnsiCompareText(c.b, c.a)) << c.a << " " << c.b;
    }
    // Enough other names to empty the cache between the rounds.
    for (int i = 0; i < 9000; ++i) AnsiCompareText("F" + std::to_string(i), "f" + std::to_string(i));
  }
  EXPECT_EQ(AnsiCompareText("ccs", "cscs"), 0);
  EXPECT_LT(AnsiCompareText("Nev", "Név"), 0) << "accents count";
  const std::string longName(200, 'a');
  EXPECT_EQ(AnsiCompareText(longName, std::string(200, 'A')), 0);
  EXPECT_LT(AnsiCompareText(longName, longName + "b"), 0);
}
