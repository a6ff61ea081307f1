// The one rule for the bytes a text may carry into the station's documents (the data map, the
// exchange's XML, the VOD messages, the prints), whoever handed it over: a control byte
// (0x00-0x1F, 0x7F) or a byte code page 1250 leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98)
// is stored and sent as a blank. A text of several lines keeps its CR and LF.
#pragma once

#include <string>
#include <string_view>

namespace datatext {

// A byte no document carries.
constexpr bool IsForeign(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98;
}

enum class Lines { kOne, kSeveral };

// The text with each foreign byte a blank (CR and LF kept for Lines::kSeveral).
inline std::string Carried(std::string_view text, Lines lines = Lines::kOne) {
  std::string out(text);
  for (char& c : out)
    if (IsForeign(c) && !(lines == Lines::kSeveral && (c == '\r' || c == '\n'))) c = ' ';
  return out;
}

}  // namespace datatext
