/*
 * Checks Hungarian text comparison, case conversion and the standard locale built on the same
 * collation. The first tests pin down single rules with hand-picked words: digraphs as letters,
 * accents, case and word marks. The later ones look at the sort keys behind the comparisons,
 * including the cached keys for names. ReferenceKey builds a key in a slow, plain way, and the
 * last test demands the same bytes from CompareKeyA under 16 flag sets, then checks that the
 * cached comparisons agree with those keys. Accented literals must be single bytes of code page
 * 1250, as the reference looks at one byte per letter.
 */
#include "platform/win/WinLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <random>
#include <vector>

namespace {
// A length of -1 means zero-terminated text. The result is one of the CSTR_ constants, not a
// signed difference, and 0 means failure.
int Cmp(DWORD flags, const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, flags, a.c_str(), -1, b.c_str(), -1);
}
}  // namespace

// A digraph is a letter of its own, placed after its first letter. So "dz" < "dzz" < "dzs": the
// second is dz followed by z, the third is the single letter dzs, which comes after dz.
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
  // Neighbours alone were compared above; sorting a shuffled copy also compares texts far apart.
  // The fixed seed keeps the run repeatable.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::sort(shuffled.begin(), shuffled.end(), [](const auto& a, const auto& b) { return AnsiCompareStr(a, b) < 0; });
  EXPECT_EQ(shuffled, ordered);
}

TEST(WinLocale, DoubledDigraphs) {
  EXPECT_EQ(Cmp(0, "kasz", "kassza"), CSTR_LESS_THAN);  // k a sz < k a sz sz a
  // Read as k a sz a against k a sz sz a: the fourth letter decides, and a comes before sz.
  EXPECT_EQ(Cmp(0, "kasza", "kassza"), CSTR_LESS_THAN);
  EXPECT_EQ(Cmp(0, "meggy", "megz"), CSTR_GREATER_THAN);  // m e gy gy: gy sorts after g
}

// By default a hyphen is left out of the letters and counts only when all else is equal, so
// "co-op" follows "coop" but precedes "cop", where o < p decides. With SORT_STRINGSORT it is an
// ordinary symbol, which sorts before letters.
TEST(WinLocale, FlagsAndWordMarks) {
  EXPECT_EQ(Cmp(0, "coop", "co-op"), CSTR_LESS_THAN);
  EXPECT_EQ(Cmp(0, "co-op", "cop"), CSTR_LESS_THAN);
  EXPECT_EQ(Cmp(SORT_STRINGSORT, "co-op", "coop"), CSTR_LESS_THAN);
  EXPECT_EQ(Cmp(NORM_IGNORECASE, "Árvíztűrő", "áRVÍZTŰRŐ"), CSTR_EQUAL);
  // The letters and accents are equal, so the first difference in case decides: upper case sorts
  // after lower case.
  EXPECT_EQ(Cmp(0, "Árvíztűrő", "áRVÍZTŰRŐ"), CSTR_GREATER_THAN);
  EXPECT_EQ(Cmp(NORM_IGNORENONSPACE, "ártér", "arter"), CSTR_EQUAL);
  // ö is a separate letter and not an accented o, so ignoring accents does not make them equal.
  EXPECT_EQ(Cmp(NORM_IGNORENONSPACE, "öt", "ot"), CSTR_GREATER_THAN);
  EXPECT_EQ(Cmp(NORM_IGNORESYMBOLS, "a.b c-d", "abcd"), CSTR_EQUAL);
  EXPECT_EQ(Cmp(0, "abc", "abc"), CSTR_EQUAL);
  // With explicit lengths the third characters, X and Y, are never compared.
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
  // The length bounds the change: the third byte stays as it was.
  CharUpperBuffA(part.data(), 2);
  EXPECT_EQ(part, "ABc");
}

TEST(WinLocale, StandardLocaleUsesTheUserCollation) {
  const auto& collate = std::use_facet<std::collate<char>>(UserLocale());
  const std::string cz = "cz", cs = "cs";
  // Plain byte order would put "cs" first, so this passes only if the facet uses the Hungarian
  // letters.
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
      // Swapping the arguments must negate the result exactly, not just flip its sign.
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

namespace {

// The key as first written, letter by letter with texts for digraphs: the reference the key
// builder must match byte for byte.
std::string ReferenceKey(DWORD flags, const std::string& text) {
  // The position in this list is the letter's weight, so the order of the entries is the collation
  // itself.
  static const std::vector<std::string> alphabet = {"a", "b", "c",  "cs", "d",  "dz", "dzs", "e", "f", "g", "gy", "h", "i",
                                                    "j", "k", "l",  "ly", "m",  "n",  "ny",  "o", "ö", "p", "q",  "r", "s",
                                                    "sz", "t", "ty", "u", "ü", "v", "w",   "x", "y", "z", "zs"};
  // Each row gives a lower-case letter, its base letter and its accent rank. ö and ü have rank 0
  // because they are their own bases, with ő and ű as their accented forms.
  static const std::vector<std::tuple<std::string, std::string, int>> accented = {
      {"á", "a", 1}, {"ä", "a", 2}, {"â", "a", 3}, {"ă", "a", 4}, {"ą", "a", 5}, {"ć", "c", 1}, {"č", "c", 2},
      {"ç", "c", 3}, {"ď", "d", 1}, {"đ", "d", 2}, {"é", "e", 1}, {"ę", "e", 2}, {"ë", "e", 3}, {"ě", "e", 4},
      {"í", "i", 1}, {"î", "i", 2}, {"ĺ", "l", 1}, {"ľ", "l", 2}, {"ł", "l", 3}, {"ń", "n", 1}, {"ň", "n", 2},
      {"ó", "o", 1}, {"ô", "o", 2}, {"ö", "ö", 0}, {"ő", "ö", 1}, {"ŕ", "r", 1}, {"ř", "r", 2}, {"ś", "s", 1},
      {"š", "s", 2}, {"ş", "s", 3}, {"ß", "s", 4}, {"ť", "t", 1}, {"ţ", "t", 2}, {"ú", "u", 1}, {"ů", "u", 2},
      {"ü", "ü", 0}, {"ű", "ü", 1}, {"ý", "y", 1}, {"ź", "z", 1}, {"ž", "z", 2}, {"ż", "z", 3}};
  const auto index = [&](const std::string& name) {
    return static_cast<int>(std::find(alphabet.begin(), alphabet.end(), name) - alphabet.begin());
  };
  const auto lower = [](char c) { return CharToLower1250(c); };
  // letter, accent, upper; letter -1 for a non-letter
  const auto letterOf = [&](unsigned char c, int& accent, bool& upper) {
    const char lo = lower(static_cast<char>(c));
    // Upper case is accepted only when the lower-case form maps back to the same byte.
    upper = lo != static_cast<char>(c) && CharToUpper1250(lo) == static_cast<char>(c);
    accent = 0;
    if (lo >= 'a' && lo <= 'z') return index(std::string(1, lo));
    for (const auto& [letter, base, rank] : accented)
      if (letter[0] == lo) {
        accent = rank;
        return index(base);
      }
    upper = false;
    return -1;
  };
  const auto digraphAt = [&](size_t i) -> std::string {
    if (i + 1 >= text.size()) return "";
    const char a = lower(text[i]), b = lower(text[i + 1]);
    // Must be tried before the pairs, or "dzs" would be taken as dz followed by s.
    if (a == 'd' && b == 'z' && i + 2 < text.size() && lower(text[i + 2]) == 's') return "dzs";
    const std::string pair{a, b};
    for (const char* d : {"cs", "dz", "gy", "ly", "ny", "sz", "ty", "zs"})
      if (pair == d) return pair;
    return "";
  };
  const auto put = [](std::string& key, unsigned value) {
    // Two bytes in base 0xF0, both shifted by 2 so that neither is ever 0x00 or 0x01; 0x01 stays
    // free as the separator. Example: digit 1 has weight 0x301 = 769 = 3 * 240 + 49, giving the
    // bytes 0x05 0x33. The cap keeps the high byte at 0xFE or below.
    value = std::min(value, 0xF0u * 0xFDu - 1);
    key += static_cast<char>(0x02 + value / 0xF0);
    key += static_cast<char>(0x02 + value % 0xF0);
  };
  std::string primary, accents, cases, marks;
  unsigned elements = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int accent = 0;
    bool upper = false;
    int letter = letterOf(c, accent, upper);
    const bool mark = (c == '-' || c == '\'' || c == 0xAD) && !(flags & SORT_STRINGSORT);
    if (mark || (letter < 0 && !(c >= '0' && c <= '9') && (flags & NORM_IGNORESYMBOLS))) {
      if (mark && !(flags & NORM_IGNORESYMBOLS)) {
        // A mark is stored with the number of letters before it and does not raise that number. In
        // "co-op" the hyphen is stored with position 2.
        put(marks, elements);
        marks += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // The weight ranges keep symbols (0x100 and up) below digits (0x300 and up), and digits below
    // letters (0x400 and up).
    unsigned weight = c >= '0' && c <= '9' ? 0x300 + (c - '0') : 0x100 + c;
    size_t used = 1;
    int repeat = 1;
    if (letter >= 0) {
      std::string digraph = c < 0x80 ? digraphAt(i) : "";
      if (!digraph.empty()) {
        used = digraph.size();
      } else if (c < 0x80 && i + 1 < text.size() && lower(text[i]) == lower(text[i + 1])) {
        // A doubled digraph is written with only its first letter repeated: in "ccs" the digraph
        // is found at offset 1, three bytes are used and cs is put twice, the same letters as
        // "cscs".
        digraph = digraphAt(i + 1);
        if (!digraph.empty()) {
          used = digraph.size() + 1;
          repeat = 2;
        }
      }
      if (!digraph.empty()) letter = index(digraph);
      weight = 0x400 + static_cast<unsigned>(letter);
    }
    for (int r = 0; r < repeat; ++r, ++elements) {
      put(primary, weight);
      // Accent and case come from the first byte alone, so "Cs" counts as upper case whatever the
      // case of its s.
      accents += static_cast<char>(0x02 + accent);
      cases += static_cast<char>(upper ? 0x03 : 0x02);
    }
    i += used;
  }
  // The parts stand in order of importance, so a difference in letters outweighs accents, then
  // case, then marks. The 0x01 after the letters is below every weight byte, which makes a shorter
  // text sort before its continuation. Ignored parts are left empty but keep their separators.
  return primary + '\x01' + (flags & NORM_IGNORENONSPACE ? "" : accents) + '\x01' +
         (flags & NORM_IGNORECASE ? "" : cases) + '\x01' + marks;
}

}  // namespace

// Every flag combination over every byte, every pair and triple of the letters that make
// digraphs (with case, accents and word marks among them) and random texts of all bytes.
TEST(WinLocale, KeysMatchTheReferenceByteForByte) {
  std::vector<std::string> texts = {"", "kassza", "ddzs", "DdZs", "ggyy", "co-op", "Árvíztűrő tükörfúrógép",
                                    "Szűcs-Zsigmond", "nnyy", "ccs", "cscs", "TAN_ID", "cOG_Fekhatas", std::string(70, 's'),
                                    std::string(80, '-'), std::string(90, '\xAD') + "ddzs"};
  for (int c = 1; c < 256; ++c) texts.emplace_back(1, static_cast<char>(c));
  // The literal is split because the 1 would otherwise be read as another hex digit of \xAD.
  const std::string parts = "cdgln stzyCDGLNSTZYáÁöőÖŐüűß-'\xAD" "1.";
  for (char a : parts)
    for (char b : parts) {
      texts.push_back({a, b});
      for (char c : std::string("csyzCSYZ-\xAD")) texts.push_back({a, b, c});
    }
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    std::string t(random() % 12, ' ');
    for (char& c : t) c = static_cast<char>(random() % 2 ? parts[random() % parts.size()] : 1 + random() % 255);
    texts.push_back(t);
  }
  const DWORD flags[] = {NORM_IGNORECASE, NORM_IGNORENONSPACE, NORM_IGNORESYMBOLS, SORT_STRINGSORT};
  for (int set = 0; set < 16; ++set) {
    // Each bit of set switches one flag: set 5 is binary 0101, thus NORM_IGNORECASE with
    // NORM_IGNORESYMBOLS.
    DWORD f = 0;
    for (int b = 0; b < 4; ++b)
      if (set & (1 << b)) f |= flags[b];
    for (const std::string& t : texts) ASSERT_EQ(CompareKeyA(f, t), ReferenceKey(f, t)) << "flags " << f << " text " << t;
  }
  // The cached name keys and the comparisons through the cache agree with the keys.
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    ASSERT_EQ(CompareKeyTextA(texts[i]), ReferenceKey(NORM_IGNORECASE, texts[i])) << texts[i];
    // compare() promises only a sign, so it is reduced to -1, 0 or 1 before the exact comparison
    // with AnsiCompareStr.
    const int byKeys = ReferenceKey(0, texts[i]).compare(ReferenceKey(0, texts[i + 1]));
    ASSERT_EQ(AnsiCompareStr(texts[i], texts[i + 1]), (byKeys > 0) - (byKeys < 0)) << texts[i] << " " << texts[i + 1];
  }
}
