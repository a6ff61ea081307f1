#include "process/ProcessShared.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/frm_InfoWin.h"
#include "foundation/QorExcept.h"

namespace tanbase {

TdmShared& Shared(const char* function) {
  if (!dmShared) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("dmShared"));
  return *dmShared;
}

DbHandler& SharedDb(const char* function) {
  TdmShared& shared = Shared(function);
  if (!shared.Db) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("DbHandler"));
  return *shared.Db;
}

int32_t LeadingInt(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

std::string FormatInt(const char* format, int64_t value) {
  char buffer[48];  // any 64-bit value with any width the callers use
  const int n = std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(value));
  return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

}  // namespace tanbase
