/*
 * Compares tanbase::FormatInt with snprintf for each pairing of a format and a value, so the C
 * library supplies the expected text.
 */
#include "process/ProcessShared.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// Every format the callers use, and some they don't, come out as snprintf writes them.
TEST(FormatInt, WritesWhatSnprintfWrites) {
  const char* formats[] = {"%lld", "%02lld", "%04lld", "%023lld", "%0lld", "%040lld", "%041lld",
                           "%5lld", "%-4lld", "%+03lld", "x%lld", "%lldx", "%llx", "%023lldx"};
  // Both ends of the 64-bit range are included because the lowest value has no positive
  // counterpart.
  const int64_t values[] = {0, 1, 9, 10, 42, 99, 100, 1234, 12345, -1, -42, -12345, 2026,
                            std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  for (const char* f : formats)
    for (int64_t v : values) {
      // The longest text has 41 characters, from %041lld, so 48 bytes hold it and its terminator.
      char expected[48];
      std::snprintf(expected, sizeof expected, f, static_cast<long long>(v));
      EXPECT_EQ(tanbase::FormatInt(f, v), expected) << f << " " << v;
    }
}

}  // namespace
