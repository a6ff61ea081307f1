// Moments (seconds since 1970) around the two daylight-saving changes of 2026 in Budapest,
// for tests that set the server clock.
#pragma once

#include <cstdint>

#include "foundation/QorDateTime.h"

namespace ectest {

// 25 October: 03:00 summer time becomes 02:00 winter time; the hour from 02:00 is lived twice.
constexpr int32_t kAutumn0210Summer = 1792887000;  // 02:10 summer time (00:10 UTC)
constexpr int32_t kAutumn0230Summer = 1792888200;  // 02:30 summer time (00:30 UTC)
constexpr int32_t kAutumn0210Winter = 1792890600;  // 02:10 winter time (01:10 UTC)
// 29 March: 02:00 winter time becomes 03:00 summer time; the hour from 02:00 is skipped.
constexpr int32_t kSpring0159Winter = 1774745999;  // 01:59:59 winter time (00:59:59 UTC)
constexpr int32_t kSpring0300Summer = 1774746000;  // 03:00:00 summer time, the next second

// The moment of a stored date-time number yyyymmddhhmmss of universal time (an invoice's
// SZF_KELT), as seconds since 1970.
inline int32_t MomentOf(double stored) {
  qorDate::QorDateTime value;
  value = stored;
  return static_cast<int32_t>(value.ToUnixTime());
}

}  // namespace ectest
