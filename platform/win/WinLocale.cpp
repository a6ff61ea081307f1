/*
 * Turns code page 1250 text into sort keys whose byte order is Hungarian order, and bases
 * comparison and the collation facet on them. KeyOf reads each character through the case maps and
 * the character table and writes four levels parted by 0x01: weights, accents, cases, marks. A
 * later level counts only when the earlier ones tie. CompareStringA and CompareKeyTextA take the
 * keys of short texts from a per-thread cache, which has to make room before keys are fetched, not
 * between two of them. The shared tables are built once and then only read.
 */
#include "platform/win/WinLocale.h"

#include "base/MadeAtLoad.h"

#include <array>
#include <deque>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace ecwin {

namespace {

// Case pairs of code page 1250 outside a..z: lower-case byte, upper-case byte.
constexpr unsigned char kCasePairs[][2] = {
    {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F},
    {0xB3, 0xA3}, {0xB9, 0xA5}, {0xBA, 0xAA}, {0xBE, 0xBC}, {0xBF, 0xAF},
};

struct CaseMaps {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  CaseMaps() {
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<unsigned char>(c);
    auto pair = [this](int lo, int up) {
      upper[lo] = static_cast<unsigned char>(up);
      lower[up] = static_cast<unsigned char>(lo);
    };
    for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 0x20);
    // á is 0xE1 and Á is 0xC1. The range stops before 0xFF, which would otherwise pair with ß at
    // 0xDF.
    for (int c = 0xE0; c <= 0xFE; ++c)
      if (c != 0xF7) pair(c, c - 0x20);  // 0xF7 is the division sign
    for (const auto& p : kCasePairs) pair(p[0], p[1]);
  }
};

const CaseMaps& Cases() {
  static const CaseMaps maps;
  return maps;
}

// The Hungarian alphabet; a letter's primary weight is its place here.
constexpr std::string_view kAlphabet[] = {"a",  "b", "c", "cs", "d", "dz", "dzs", "e",  "f", "g", "gy", "h", "i",
                                          "j",  "k", "l", "ly", "m", "n",  "ny",  "o",  "ö", "p", "q",  "r", "s",
                                          "sz", "t", "ty", "u", "ü", "v",  "w",   "x",  "y", "z", "zs"};

constexpr int AlphabetIndex(std::string_view name) {
  for (size_t i = 0; i < std::size(kAlphabet); ++i)
    if (kAlphabet[i] == name) return static_cast<int>(i);
  return -1;
}

// Lower-case accented letters: the letter, the alphabet letter it sorts with, its accent rank.
struct Accented {
  const char* letter;
  const char* base;
  unsigned char accent;
};
// Accent rank 0 marks a letter of its own: ö differs from o by weight, while ő has the weight of ö
// and differs from it only in rank.
const Accented kAccented[] = {
    {"á", "a", 1}, {"ä", "a", 2}, {"â", "a", 3}, {"ă", "a", 4}, {"ą", "a", 5}, {"ć", "c", 1}, {"č", "c", 2},
    {"ç", "c", 3}, {"ď", "d", 1}, {"đ", "d", 2}, {"é", "e", 1}, {"ę", "e", 2}, {"ë", "e", 3}, {"ě", "e", 4},
    {"í", "i", 1}, {"î", "i", 2}, {"ĺ", "l", 1}, {"ľ", "l", 2}, {"ł", "l", 3}, {"ń", "n", 1}, {"ň", "n", 2},
    {"ó", "o", 1}, {"ô", "o", 2}, {"ö", "ö", 0}, {"ő", "ö", 1}, {"ŕ", "r", 1}, {"ř", "r", 2}, {"ś", "s", 1},
    {"š", "s", 2}, {"ş", "s", 3}, {"ß", "s", 4}, {"ť", "t", 1}, {"ţ", "t", 2}, {"ú", "u", 1}, {"ů", "u", 2},
    {"ü", "ü", 0}, {"ű", "ü", 1}, {"ý", "y", 1}, {"ź", "z", 1}, {"ž", "z", 2}, {"ż", "z", 3},
};

// The two-letter digraphs of plain letters ("dzs" is found apart).
struct Digraph {
  char first, second;
  int letter;
};
constexpr Digraph kDigraphs[] = {{'c', 's', AlphabetIndex("cs")}, {'d', 'z', AlphabetIndex("dz")},
                                 {'g', 'y', AlphabetIndex("gy")}, {'l', 'y', AlphabetIndex("ly")},
                                 {'n', 'y', AlphabetIndex("ny")}, {'s', 'z', AlphabetIndex("sz")},
                                 {'t', 'y', AlphabetIndex("ty")}, {'z', 's', AlphabetIndex("zs")}};
constexpr int kDzs = AlphabetIndex("dzs");

enum class Kind : unsigned char { Symbol, Digit, Letter, WordMark };

struct CharInfo {
  Kind kind = Kind::Symbol;
  int letter = 0;  // alphabet index of a letter
  unsigned char accent = 0;
  bool upper = false;
  // A plain letter a two-letter digraph starts with (each starts one): its second letter
  // in lower case and the digraph's alphabet index.
  char digraphSecond = 0;
  int digraph = -1;
};

struct CharTable {
  std::array<CharInfo, 256> info{};
  CharTable() {
    for (int c = '0'; c <= '9'; ++c) info[c].kind = Kind::Digit;
    for (int c : {int{'-'}, int{'\''}, 0xAD}) info[c].kind = Kind::WordMark;
    for (int c = 'a'; c <= 'z'; ++c) {
      const char name = static_cast<char>(c);
      SetLetter(c, AlphabetIndex(std::string_view(&name, 1)), 0);
    }
    // Only the first byte of the literal is read, so each accented letter must be a single code
    // page 1250 byte here.
    for (const auto& a : kAccented) SetLetter(static_cast<unsigned char>(a.letter[0]), AlphabetIndex(a.base), a.accent);
    // Both cases of the first letter get the digraph, so "Cs" and "CS" match as "cs" does. The
    // plain letter set above stays, for a c that no s follows.
    for (const Digraph& d : kDigraphs)
      for (unsigned char c : {Cases().lower[static_cast<unsigned char>(d.first)], Cases().upper[static_cast<unsigned char>(d.first)]}) {
        info[c].digraphSecond = d.second;
        info[c].digraph = d.letter;
      }
  }
  // Both cases get the same weight and accent and differ only in the upper flag. ß is its own
  // upper case, so it stays lower.
  void SetLetter(int lower, int letter, unsigned char accent) {
    const int upper = Cases().upper[lower];
    for (int c : {lower, upper}) {
      info[c].kind = Kind::Letter;
      info[c].letter = letter;
      info[c].accent = accent;
      info[c].upper = c != lower;
    }
  }
};

const CharTable& Chars() {
  static const CharTable table;
  return table;
}

char Lower(char c) { return static_cast<char>(Cases().lower[static_cast<unsigned char>(c)]); }

// The alphabet index of the digraph (or "dzs") starting at text[i] of plain letters and its
// length in length; -1 if none.
int DigraphAt(const CharTable& chars, const CaseMaps& cases, std::string_view text, size_t i, size_t& length) {
  // A last character starts no digraph. Each return of -1 leaves length unwritten, so the caller
  // may read it only after a result of 0 or more.
  if (i + 1 >= text.size()) return -1;
  const auto at = [&](size_t j) { return static_cast<char>(cases.lower[static_cast<unsigned char>(text[j])]); };
  const CharInfo& first = chars.info[static_cast<unsigned char>(text[i])];
  if (first.digraphSecond == 0 || at(i + 1) != first.digraphSecond) return -1;
  // Tried before "dz" is returned, or "dzs" would sort as "dz" followed by "s".
  if (at(i) == 'd' && i + 2 < text.size() && at(i + 2) == 's') {
    length = 3;
    return kDzs;
  }
  length = 2;
  return first.digraph;
}

// Two bytes, both above the level separator 0x01, in the order of value; returns the end.
char* PutWeight(char* at, unsigned value) {
  // The value is written in base 0xF0: the weight of "dz", 0x405, is 4 * 0xF0 + 69 and gives 0x06
  // 0x47. Values too large for two bytes share the top one; only the element count in front of a
  // word mark can get that far.
  if (value > 0xF0u * 0xFDu - 1) value = 0xF0u * 0xFDu - 1;
  *at++ = static_cast<char>(0x02 + value / 0xF0);
  *at++ = static_cast<char>(0x02 + value % 0xF0);
  return at;
}

// One pass fills the four levels, which are then joined. In "cz" the c weighs 0x402, while "cs" is
// one letter of weight 0x403, so "cz" comes first although s stands before z. "áb" sorts before
// "ac", since b and c settle it before the accents are reached.
std::string KeyOf(DWORD flags, std::string_view text) {
  const bool ignoreCase = flags & NORM_IGNORECASE;
  const bool ignoreAccents = flags & NORM_IGNORENONSPACE;
  const bool ignoreSymbols = flags & NORM_IGNORESYMBOLS;
  const bool stringSort = flags & SORT_STRINGSORT;
  const CharTable& chars = Chars();
  const CaseMaps& caseMaps = Cases();
  // The levels side by side, each as long as it can get (an element takes at least one
  // character, a word mark three bytes): weights, accents, cases, marks. Kept for the next key.
  const size_t n = text.size();
  thread_local std::string levels;
  if (levels.size() < 7 * n) levels.resize(7 * n);
  char* const primary = levels.data();
  char* const accents = primary + 2 * n;
  char* const cases = accents + n;
  char* const marks = cases + n;
  char* weightEnd = primary;
  char* marksEnd = marks;
  unsigned elements = 0;
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const CharInfo& info = chars.info[c];
    Kind kind = info.kind;
    // Has to come before both tests below: under SORT_STRINGSORT the hyphen gets a weight like
    // other symbols, and NORM_IGNORESYMBOLS then drops it with them.
    if (kind == Kind::WordMark && stringSort) kind = Kind::Symbol;
    if (kind == Kind::WordMark) {
      if (!ignoreSymbols) {
        // The mark is stored with the number of elements in front of it and adds none itself.
        // "co-op" has the weights of "coop" and a last level of 0x02 0x04 0x2D, so it sorts after
        // "coop", whose last level is empty.
        marksEnd = PutWeight(marksEnd, elements);
        *marksEnd++ = static_cast<char>(c);
      }
      ++i;
      continue;
    }
    if (kind == Kind::Symbol && ignoreSymbols) {
      ++i;
      continue;
    }
    unsigned weight = 0;
    size_t used = 1;
    int repeat = 1;
    if (kind == Kind::Symbol) {
      // The bases keep the kinds apart: symbols reach at most 0x1FF, digits take 0x300 to 0x309,
      // letters start at 0x400.
      weight = 0x100 + c;
    } else if (kind == Kind::Digit) {
      weight = 0x300 + (c - '0');
    } else {
      int letter = info.letter;
      if (info.digraphSecond != 0) {
        size_t length = 0;
        int digraph = DigraphAt(chars, caseMaps, text, i, length);
        if (digraph >= 0) {
          used = length;
        } else if (i + 1 < n && caseMaps.lower[c] == caseMaps.lower[static_cast<unsigned char>(text[i + 1])]) {
          // A doubled digraph ("ssz", "ggy", "ddzs") sorts as the digraph twice.
          digraph = DigraphAt(chars, caseMaps, text, i + 1, length);
          // The match started one character on: in "ddzs" the second d starts "dzs", so its length
          // of 3 and the first d make 4 characters used.
          if (digraph >= 0) {
            used = length + 1;
            repeat = 2;
          }
        }
        if (digraph >= 0) letter = digraph;
      }
      weight = 0x400 + static_cast<unsigned>(letter);
    }
    for (int r = 0; r < repeat; ++r) {
      weightEnd = PutWeight(weightEnd, weight);
      // Accent and case come from the first character alone, so "Cs" and "CS" get the same key.
      accents[elements] = static_cast<char>(0x02 + info.accent);
      cases[elements] = static_cast<char>(info.upper ? 0x03 : 0x02);
      ++elements;
    }
    i += used;
  }
  // An ignored level is left empty but its separator stays, so keys made with the same flags line
  // up level by level. Keys made with different flags must not be compared.
  const size_t accentCount = ignoreAccents ? 0 : elements, caseCount = ignoreCase ? 0 : elements;
  const size_t markBytes = static_cast<size_t>(marksEnd - marks);
  std::string key;
  key.reserve(2 * elements + accentCount + caseCount + markBytes + 3);
  key.append(primary, 2 * elements);
  // 0x01 is below every byte of the levels, so a text that ends sooner sorts first: "ab" before
  // "abc".
  key += '\x01';
  key.append(accents, accentCount);
  key += '\x01';
  key.append(cases, caseCount);
  key += '\x01';
  key.append(marks, markBytes);
  return key;
}

// Keys of the short texts compared so far (names, above all), by flags and text: a name is
// compared over and over, its key is built once. Bounded; emptied when full.
class KeyCache {
 public:
  static constexpr size_t kLongest = 64;
  static constexpr size_t kEntries = 8192;
  void MakeRoom() {
    // Checked before the lookups, not within them, so the count can pass kEntries by the keys that
    // follow, up to two in CompareKeys. The maps of all flags are emptied together.
    if (entries_ < kEntries) return;
    byFlags_.clear();
    entries_ = 0;
  }
  // Valid until the next MakeRoom.
  const std::string& Key(DWORD flags, std::string_view text) {
    Map* keys = nullptr;
    for (auto& [f, m] : byFlags_)
      if (f == flags) keys = &m;
    if (!keys) keys = &byFlags_.emplace_back(flags, Map()).second;
    auto it = keys->find(text);
    if (it == keys->end()) {
      // Inserting may rehash the map, but its elements stay in place, so a reference returned
      // earlier still holds.
      it = keys->emplace(std::string(text), KeyOf(flags, text)).first;
      ++entries_;
    }
    return it->second;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  using Map = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;
  std::deque<std::pair<DWORD, Map>> byFlags_;  // a deque: keys stay where they are as flags are added
  size_t entries_ = 0;
};

KeyCache& Keys() {
  thread_local KeyCache cache;
  return cache;
}

int CompareKeys(DWORD flags, std::string_view a, std::string_view b) {
  // Equal bytes need no key. Different bytes can still compare equal, such as "A" and "a" under
  // NORM_IGNORECASE.
  if (a == b) return 0;
  if (a.size() > KeyCache::kLongest || b.size() > KeyCache::kLongest) return KeyOf(flags, a).compare(KeyOf(flags, b));
  KeyCache& cache = Keys();
  cache.MakeRoom();
  const std::string& ka = cache.Key(flags, a);  // stays valid: the maps only grow until MakeRoom
  return ka.compare(cache.Key(flags, b));
}

}  // namespace

std::string CompareKeyA(DWORD flags, const std::string& text) { return KeyOf(flags, text); }

std::string CompareKeyTextA(const std::string& text) {
  if (text.size() > KeyCache::kLongest) return KeyOf(NORM_IGNORECASE, text);
  Keys().MakeRoom();
  return Keys().Key(NORM_IGNORECASE, text);
}

int CompareStringA(LCID /*locale*/, DWORD flags, LPCSTR text1, int count1, LPCSTR text2, int count2) {
  const DWORD known = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_STRINGSORT |
                      NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;
  if (flags & ~known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (text1 == nullptr || text2 == nullptr || count1 < -1 || count2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only a count of -1 looks for the NUL. With a count given, a NUL is a character like others and
  // sorts as a symbol.
  const std::string_view a = count1 < 0 ? std::string_view(text1) : std::string_view(text1, static_cast<size_t>(count1));
  const std::string_view b = count2 < 0 ? std::string_view(text2) : std::string_view(text2, static_cast<size_t>(count2));
  const int r = CompareKeys(flags, a, b);
  return r < 0 ? CSTR_LESS_THAN : (r > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL);
}

// Subtracting CSTR_EQUAL turns 1, 2 and 3 into -1, 0 and 1. The sizes are passed, so a NUL inside
// a text does not end it.
int AnsiCompareStr(const std::string& s1, const std::string& s2) {
  return CompareStringA(LOCALE_USER_DEFAULT, 0, s1.data(), static_cast<int>(s1.size()), s2.data(),
                        static_cast<int>(s2.size())) - CSTR_EQUAL;
}

int AnsiCompareText(const std::string& s1, const std::string& s2) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, s1.data(), static_cast<int>(s1.size()), s2.data(),
                        static_cast<int>(s2.size())) - CSTR_EQUAL;
}

char CharToUpper1250(char c) { return static_cast<char>(Cases().upper[static_cast<unsigned char>(c)]); }
char CharToLower1250(char c) { return Lower(c); }

DWORD CharUpperBuffA(LPSTR text, DWORD length) {
  if (text == nullptr) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = CharToUpper1250(text[i]);
  return length;
}

DWORD CharLowerBuffA(LPSTR text, DWORD length) {
  if (text == nullptr) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = Lower(text[i]);
  return length;
}

namespace {

// std::ctype<char> classifies from a mask table but maps case through virtual calls, so the table
// goes to the base constructor and the mapping into overrides.
class UserCtype : public std::ctype<char> {
 public:
  // The false keeps the facet from deleting the table, which is a static.
  UserCtype() : std::ctype<char>(Table(), false) {}

 private:
  static const mask* Table() {
    static const std::array<mask, table_size> table = [] {
      std::array<mask, table_size> t{};
      std::copy(classic_table(), classic_table() + table_size, t.begin());
      for (int c = 0x80; c < 0x100; ++c) {
        const CharInfo& info = Chars().info[c];
        if (info.kind != Kind::Letter) continue;
        t[c] = static_cast<mask>(alpha | print | graph | (info.upper ? upper : lower));
      }
      return t;
    }();
    return table.data();
  }
  char do_toupper(char c) const override { return CharToUpper1250(c); }
  const char* do_toupper(char* lo, const char* hi) const override {
    CharUpperBuffA(lo, static_cast<DWORD>(hi - lo));
    return hi;
  }
  char do_tolower(char c) const override { return Lower(c); }
  const char* do_tolower(char* lo, const char* hi) const override {
    CharLowerBuffA(lo, static_cast<DWORD>(hi - lo));
    return hi;
  }
};

class UserCollate : public std::collate<char> {
 protected:
  int do_compare(const char* lo1, const char* hi1, const char* lo2, const char* hi2) const override {
    const int r = do_transform(lo1, hi1).compare(do_transform(lo2, hi2));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  std::string do_transform(const char* lo, const char* hi) const override { return KeyOf(0, std::string_view(lo, hi - lo)); }
  long do_hash(const char* lo, const char* hi) const override {
    // Hashes the key, not the text: texts that compare equal, such as "Cs" and "CS", must hash
    // equal.
    return static_cast<long>(std::hash<std::string>()(KeyOf(0, std::string_view(lo, hi - lo))));
  }
};

}  // namespace

const std::locale& UserLocale() {
  // Each constructor copies the locale it is given and replaces one facet. The facets start with a
  // reference count of 0, so the locales own them and delete them.
  static const std::locale loc(std::locale(std::locale::classic(), new UserCtype), new UserCollate);
  return loc;
}

namespace {
// The tables and the locale made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool localeMadeAtLoad = forkfresh::MadeAtLoad([] {
  Cases();
  // The table of UserCtype reads Chars(), so this call builds the character table too.
  UserLocale();
});
}  // namespace

}  // namespace ecwin
