// The number texts read from outside (a settings value, a typed field, a host's text): the
// classic reader against strtod in the C locale, value and length read, and the process's
// leading number (the comma read as the point) against the same.
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/ClassicText.h"
#include "process/ProcessUi.h"

namespace {

bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b)); }

double CStrtod(const std::string& text, size_t* used) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, c);
  *used = static_cast<size_t>(end - text.c_str());
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // strtod stops at a NUL: the reader is compared on the text before it.
  const std::string terminated = text.substr(0, text.find('\0'));
  size_t used = 0, cUsed = 0;
  const double value = classic::ReadDouble(text, &used);
  const double expected = CStrtod(terminated, &cUsed);
  if (!Same(value, expected) || used != cUsed) std::abort();
  std::string withPoints = terminated;
  for (char& c : withPoints)
    if (c == ',') c = '.';
  size_t ignored = 0;
  if (!Same(tanbase::LeadingNumber(AnsiString(text)), CStrtod(withPoints, &ignored))) std::abort();
  return 0;
}
