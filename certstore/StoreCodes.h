// What the certificate store's sources read alike: the server's answer for a missing row and a
// cursor column's text.
#pragma once

#include <string>

#include "dbclient/RdmTable.h"

namespace storecodes {

inline constexpr int kNotFound = 10002;

inline std::string Text(RdmTable& table, const char* column) { return static_cast<std::string>(table[column]); }

}  // namespace storecodes
