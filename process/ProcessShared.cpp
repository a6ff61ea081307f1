/*
 * Turns a missing data module or record wrapper into an exception that names the calling function,
 * and converts between numbers and text. SharedDb and TellFailure both go through Shared, so the
 * module is checked before anything in it is used. FormatInt tries the handwritten FormatPlainInt
 * first and leaves the formats that one declines to snprintf.
 */
#include "process/ProcessShared.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/frm_InfoWin.h"
#include "foundation/QorExcept.h"

namespace tanbase {

TdmShared& Shared(const char* function) {
  if (!dmShared) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("dmShared"));
  return *dmShared;
}

bool TellFailure(int status, const char* function) {
  Shared(function).MsgBox("Hiba!", DbHandler::FailureText(status), MB_ICONERROR);
  return false;
}

DbHandler& SharedDb(const char* function) {
  TdmShared& shared = Shared(function);
  if (!shared.Db) throw QorExceptBaseArg(8, QOR_POS(function), StrVector("DbHandler"));
  return *shared.Db;
}

int32_t LeadingInt(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll stops at the long long limits by itself, so even a text of thirty digits arrives here
  // as a large value and is clamped, not wrapped.
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

namespace {

// "%lld" and "%0<width>lld" written by hand into buffer (48 bytes) as snprintf writes them:
// the length, or -1 for any other format.
int FormatPlainInt(const char* format, int64_t value, char* buffer) {
  if (*format++ != '%') return -1;
  size_t width = 0;
  if (*format == '0')
    for (++format; *format >= '0' && *format <= '9'; ++format) {
      width = width * 10 + static_cast<size_t>(*format - '0');
      // Keeps the padded text within the caller's 48 bytes.
      if (width > 40) return -1;
    }
  if (std::strcmp(format, "lld") != 0) return -1;
  char digits[20];
  size_t count = 0;
  // Negating as unsigned is defined even for the lowest int64 value.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char* at = buffer;
  if (value < 0) *at++ = '-';
  // The sign counts towards the width: -5 with "%04lld" becomes "-005".
  for (size_t used = static_cast<size_t>(at - buffer) + count; used < width; ++used) *at++ = '0';
  while (count > 0) *at++ = digits[--count];
  return static_cast<int>(at - buffer);
}

}  // namespace

std::string FormatInt(const char* format, int64_t value) {
  char buffer[48];  // any 64-bit value with any width the callers use
  const int plain = FormatPlainInt(format, value, buffer);
  if (plain >= 0) return std::string(buffer, static_cast<size_t>(plain));
  const int n = std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(value));
  return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

}  // namespace tanbase
