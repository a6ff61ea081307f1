// Code page 1250, the module's text encoding, and UTF-8, the encoding of everything a person
// reads or writes outside it (terminal, PDF, scenario and seed files, XML packets).
#pragma once

#include <string>

inline namespace ecwin {

// CP1250 bytes to UTF-8. A byte without a character in CP1250 becomes U+FFFD.
std::string Cp1250ToUtf8(const std::string& text);

// UTF-8 text to CP1250. Throws std::invalid_argument for invalid UTF-8 or for a character
// that CP1250 lacks.
std::string Utf8ToCp1250(const std::string& utf8);

}  // namespace ecwin
