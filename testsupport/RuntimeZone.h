// The C runtime's zone of the process (TZ) and the platform's zone set for a scope and
// restored after it, for tests that show the module's local times follow the platform's zone
// whatever the host set.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/win/WinTime.h"

namespace ectest {

// Zones other than Budapest's, on either side, in POSIX form (no zone files needed); null
// leaves TZ unset (the machine's zone).
inline constexpr const char* kNewYorkRuntimeZone = "EST5EDT,M3.2.0,M11.1.0";
inline constexpr const char* kRuntimeZones[] = {nullptr, "UTC0", kNewYorkRuntimeZone, "JST-9"};

inline std::string ZoneName(const char* tz) { return tz ? tz : "TZ unset"; }

class RuntimeZone {
 public:
  // tz null: TZ unset (the machine's zone).
  explicit RuntimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    Set(tz);
  }
  ~RuntimeZone() { Set(saved_ ? saved_->c_str() : nullptr); }
  RuntimeZone(const RuntimeZone&) = delete;
  RuntimeZone& operator=(const RuntimeZone&) = delete;

 private:
  static void Set(const char* tz) {
    if (tz)
      setenv("TZ", tz, 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> saved_;
};

// The platform's zone (GetTimeZoneInformation) set for a scope to +05:30 without daylight
// time, far from Budapest's and from the runtime zones above; Budapest's restored after it.
class PlatformIndiaZone {
 public:
  PlatformIndiaZone() {
    TIME_ZONE_INFORMATION india{};
    india.Bias = -330;
    WinSetTimeZone(&india);
  }
  ~PlatformIndiaZone() { WinSetTimeZone(nullptr); }
  PlatformIndiaZone(const PlatformIndiaZone&) = delete;
  PlatformIndiaZone& operator=(const PlatformIndiaZone&) = delete;

  // A moment's text in this zone, by strftime's format.
  static std::string Text(std::time_t t, const char* format) {
    t += 330 * 60;
    std::tm u{};
    gmtime_r(&t, &u);
    char text[64];
    std::strftime(text, sizeof text, format, &u);
    return text;
  }
};

}  // namespace ectest
