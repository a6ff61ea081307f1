/*
 * Converts CP1250 text to UTF-8 through a small fixed buffer, emptied into the result after each
 * iconv call.
 */
#include "platform/report/QRText.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace qr {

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
    // E2BIG means just that the buffer is full: iconv has moved in and inLeft on, so the next
    // round continues there.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // an undefined byte: replacement character
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace qr
