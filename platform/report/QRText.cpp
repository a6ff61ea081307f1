#include "platform/report/QRText.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace qr {

namespace {

// Lower-case letter -> upper-case letter of CP1250, outside ASCII.
constexpr std::array<std::pair<unsigned char, unsigned char>, 10> kExtraPairs{{
    {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F},
    {0xB3, 0xA3}, {0xB9, 0xA5}, {0xBA, 0xAA}, {0xBE, 0xBC}, {0xBF, 0xAF}}};

unsigned char UpperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  for (auto [lower, upper] : kExtraPairs)
    if (c == lower) return upper;
  return c;
}

unsigned char LowerByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  for (auto [lower, upper] : kExtraPairs)
    if (c == upper) return lower;
  return c;
}

template <class F>
std::string MapBytes(const std::string& text, F f) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(f(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

std::string Cp1250ToUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "CP1250");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: CP1250 is not available");
  std::string out;
  out.reserve(text.size() * 2);
  char buffer[256];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // an undefined byte: replacement character
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

std::string Cp1250Upper(const std::string& text) { return MapBytes(text, UpperByte); }
std::string Cp1250Lower(const std::string& text) { return MapBytes(text, LowerByte); }

bool Cp1250SameText(const std::string& a, const std::string& b) {
  return Cp1250Upper(a) == Cp1250Upper(b);
}

}  // namespace qr
