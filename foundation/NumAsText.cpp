/*
 * Spells whole numbers in Hungarian words with a capital first letter. The integer overloads turn
 * their value into decimal text and join the text overload, which removes the locale's thousands
 * separators and splits at its decimal point; the double overload splits the value itself.
 * IntToText does the spelling, from the last digit to the first. The locale set by SetLocale
 * governs both the separators and the capital, so it has to be set before ToText is called.
 */
#include "foundation/NumAsText.h"

#include "foundation/QoString.h"
#include "foundation/QorExcept.h"
#include "foundation/QorUtils.h"

#include <cmath>

namespace qorutils {

namespace {

// The word of a digit: units and hundreds places, tens place before a 0, tens place before
// another digit.
const char* DigitWord(char digit, bool tensPlace, bool lowerDigitSet) {
  // The third column is the form joined to a units word: 20 is "húsz", but 21 is "huszon" and
  // "egy". Row 0 is empty because a zero adds no word.
  static const char* const kWords[10][3] = {
      {"", "", ""},
      {"egy", "tíz", "tizen"},
      {"kettő", "húsz", "huszon"},
      {"három", "harminc", "harminc"},
      {"négy", "negyven", "negyven"},
      {"öt", "ötven", "ötven"},
      {"hat", "hatvan", "hatvan"},
      {"hét", "hetven", "hetven"},
      {"nyolc", "nyolcvan", "nyolcvan"},
      {"kilenc", "kilencven", "kilencven"},
  };
  if (digit < '0' || digit > '9') return "";
  return kWords[digit - '0'][tensPlace ? (lowerDigitSet ? 2 : 1) : 0];
}

// The word of position i counted from the right, starting at 1.
const char* PositionWord(size_t i) {
  // Hundreds recur at each third position, while the group names sit on the units place of their
  // group: 4, 7, 10 and so on.
  if (i % 3 == 0 && i <= 21) return "száz";
  switch (i) {
    case 4: return "ezer";
    case 7: return "millió";
    case 10: return "milliárd";
    case 13: return "bilió";
    case 16: return "biliárd";
    case 19: return "trilió";
    default: return "";
  }
}

std::string TrimHyphens(std::string words) {
  const size_t first = words.find_first_not_of('-');
  // Text made of hyphens alone becomes empty. Hyphens between words are kept.
  if (first == std::string::npos) return std::string();
  return words.substr(first, words.find_last_not_of('-') - first + 1);
}

}  // namespace

bool NumAsText::SetLocale(const char* name) {
  // An unknown name makes std::locale throw, which leaves the earlier locale in place.
  locale = std::locale(name);
  return true;
}

bool NumAsText::SetLocale(const std::locale& loc) {
  locale = loc;
  return true;
}

std::string NumAsText::ToText(short value, bool integerOnly) { return ToText(qoString(value, 10), integerOnly); }
std::string NumAsText::ToText(unsigned short value, bool integerOnly) {
  return ToText(qoString(value, 10), integerOnly);
}
std::string NumAsText::ToText(int value, bool integerOnly) { return ToText(qoString(value, 10), integerOnly); }
std::string NumAsText::ToText(unsigned int value, bool integerOnly) {
  return ToText(qoString(value, 10), integerOnly);
}
std::string NumAsText::ToText(long value, bool integerOnly) { return ToText(qoString(value, 10), integerOnly); }
std::string NumAsText::ToText(unsigned long value, bool integerOnly) {
  return ToText(qoString(value, 10), integerOnly);
}

std::string NumAsText::ToText(double value, bool integerOnly) {
  // The whole part and the fraction are split here: with the blank separator of the
  // number text the digit-text form could not tell them apart.
  const double whole = std::trunc(value);
  const std::string integerPart = qorutils::ToString(whole);
  // The isfinite test is there for NaN, which compares unequal even to itself and would otherwise
  // go on to be split.
  if (whole == value || !std::isfinite(value)) return IntToText(integerPart);
  std::string fraction = qorutils::ToString(std::fabs(value - whole));
  const size_t separator = fraction.find(' ');
  fraction = separator == std::string::npos ? std::string() : fraction.substr(separator + 1);
  return SpellParts(integerPart, &fraction, integerOnly);
}

std::string NumAsText::ToText(const std::string& digits, bool integerOnly) {
  const QorDigitInfo info(&locale, "");
  // Separators go before the point is looked for, so they do not reach the spelling: with '.' and
  // ',' as the signs, "1.234,5" becomes "1234,5" and its whole part "1234".
  const std::string copy = ReplaceAll(digits, std::string(1, info.monetary.thousandsSep), "");
  const size_t point = copy.find(info.monetary.decimalPoint);
  if (point == std::string::npos) return IntToText(copy);
  const std::string fraction = copy.substr(point + 1);
  return SpellParts(copy.substr(0, point), &fraction, integerOnly);
}

std::string NumAsText::SpellParts(const std::string& integerPart, const std::string* fraction, bool integerOnly) {
  const std::string integerWords = integerPart.empty() ? std::string() : IntToText(integerPart);
  const std::string fractionWords =
      (!integerOnly && fraction != nullptr && !fraction->empty()) ? ToTextFract(*fraction) : std::string();
  if (fractionWords.empty()) return integerWords;
  if (integerWords.empty()) return fractionWords;
  return integerWords + " egész " + fractionWords;
}

std::string NumAsText::IntToText(const std::string& digits) {
  // The limit is tested with the minus sign still in place, so the sign uses up one of the allowed
  // characters. A longer text gives an empty result.
  if (digits.empty() || digits.size() > static_cast<size_t>(maxDigits)) return std::string();
  const bool negative = digits[0] == '-';
  const std::string number = negative ? digits.substr(1) : digits;
  std::string result;
  // Holds position words until a digit other than 0 claims them. In 20000 "ezer" is met at a zero,
  // waits, and is used by the 2 to give "húszezer".
  std::string pending;
  bool lowerDigitSet = false;
  for (size_t i = 1; i <= number.size(); ++i) {
    const char c = number[number.size() - i];
    // A new group of three drops what the last one left unused: in 1000000 no digit claims "ezer",
    // so the result is "egymillió".
    if (i % 3 == 1 && i > 1) pending.clear();
    pending = PositionWord(i) + pending;
    if (c == '0') {
      // A zero is named only when it is the whole number; elsewhere it just leaves its place
      // silent.
      if (number == "0") {
        result = "nulla";
        break;
      }
      lowerDigitSet = false;
    } else {
      // From 1000 to 2999 the thousands are joined without a hyphen: 1234 gives
      // "egyezerkettőszázharmincnégy", while 3234 gives "háromezer-kettőszázharmincnégy".
      if (i == 4 && number.size() == 4 && (c == '1' || c == '2'))
        result.erase(0, std::min(result.find_first_not_of('-'), result.size()));
      result = pending + result;
      pending.clear();
      result = DigitWord(c, i % 3 == 2, lowerDigitSet) + result;
      lowerDigitSet = true;
    }
    // Each full group gets a hyphen in front, ready for the next group to the left. Those with
    // nothing beside them, as in 300 or 3000, are removed by TrimHyphens.
    if (i % 3 == 0) result = "-" + result;
  }
  result = TrimHyphens(result);
  if (result.empty()) return result;
  if (negative) result = "minusz " + result;
  // Done after the sign word is added, so -12 becomes "Minusz tizenkettő". The empty case has
  // returned already, so there is a first character.
  result[0] = std::use_facet<std::ctype<char>>(locale).toupper(result[0]);
  return result;
}

std::string NumAsText::ToTextFract(const std::string& /*digits*/) {
  throw QorExceptBase(5, QOR_POS("NumAsText::ToTextFract"));
}

}  // namespace qorutils
