#include "platform/win/CodePage.h"

#include <iconv.h>

#include "base/MadeAtLoad.h"
#include "platform/win/LibraryCalls.h"

#include <array>
#include <cerrno>
#include <stdexcept>

namespace ecwin {

namespace {

// One iconv conversion; onBadInput decides what an unconvertible byte becomes (returns false
// to give up).
template <typename OnBad>
bool Convert(const char* to, const char* from, const std::string& text, std::string& out, OnBad onBadInput) {
  const LibraryCall converting(HeldLibrary::TimeLocale);  // iconv's conversion modules
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no conversion from ") + from + " to " + to);
  out.clear();
  out.reserve(text.size() * 2);
  char buffer[512];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  bool ok = true;
  while (inLeft > 0) {
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      if (!onBadInput(out)) {
        ok = false;
        break;
      }
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

std::string Cp1250ToUtf8(const std::string& text) {
  // A single-byte code page without state: each byte's UTF-8 is converted once; a byte
  // without a character becomes U+FFFD.
  static const auto kTable = [] {
    std::array<std::string, 256> table;
    for (int b = 0; b < 256; ++b)
      Convert("UTF-8", "CP1250", std::string(1, static_cast<char>(b)), table[b], [](std::string& o) {
        o += "\xEF\xBF\xBD";
        return true;
      });
    return table;
  }();
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char c : text) out += kTable[c];
  return out;
}

namespace {
// The table made as the library loads (base/MadeAtLoad.h).
[[maybe_unused]] const bool tableMadeAtLoad = forkfresh::MadeAtLoad([] { Cp1250ToUtf8(std::string()); });
}  // namespace

std::string Utf8ToCp1250(const std::string& utf8) {
  std::string out;
  if (!Convert("CP1250", "UTF-8", utf8, out, [](std::string&) { return false; }))
    throw std::invalid_argument("text not in code page 1250: " + utf8);
  return out;
}

}  // namespace ecwin
