// Text helpers of the report engine. Texts inside the module are code page 1250;
// they become UTF-8 only where a person reads them (PDF, file names).
#pragma once

#include <string>

namespace qr {

// CP1250 bytes to UTF-8. Bytes without a character in CP1250 become U+FFFD.
std::string Cp1250ToUtf8(const std::string& text);

}  // namespace qr
