// Whole numbers spelled in Hungarian words, as invoices print amounts.
#pragma once

#include <locale>
#include <string>

namespace qorutils {

class NumAsText {
 public:
  // The classic locale until SetLocale.
  NumAsText() = default;
  // The locale becomes the standard locale of that name (an unknown name throws as
  // std::locale does); returns true.
  virtual bool SetLocale(const char* name);
  // The locale becomes loc (a locale with facets of its own).
  bool SetLocale(const std::locale& loc);
  virtual ~NumAsText() = default;

  // The number's decimal text spelled (see ToText of a digit text).
  virtual std::string ToText(short value, bool integerOnly);
  virtual std::string ToText(unsigned short value, bool integerOnly);
  virtual std::string ToText(int value, bool integerOnly);
  virtual std::string ToText(unsigned int value, bool integerOnly);
  virtual std::string ToText(long value, bool integerOnly);
  virtual std::string ToText(unsigned long value, bool integerOnly);
  // The whole part spelled; a fraction without integerOnly throws code 5 (ToTextFract).
  virtual std::string ToText(double value, bool integerOnly);
  // The locale's monetary thousands separators are dropped; the part before its decimal
  // point is spelled; a fraction without integerOnly throws code 5 (ToTextFract).
  virtual std::string ToText(const std::string& digits, bool integerOnly);
  // "Kettőezerötszáz", "Háromezer-ötszáz", "Minusz tizenkettő", "Nulla"; empty for an
  // empty text or one longer than 21 characters.
  virtual std::string IntToText(const std::string& digits);
  // Not available: always throws code 5.
  virtual std::string ToTextFract(const std::string& digits);

 private:
  std::string SpellParts(const std::string& integerPart, const std::string* fraction, bool integerOnly);

  std::string text;
  short maxDigits = 21;
  std::locale locale = std::locale::classic();
};

}  // namespace qorutils
