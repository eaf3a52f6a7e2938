#pragma once

// An instant as the wall clock of a time zone shows it, with the zone's offset from UTC at that
// instant. The offset is the zone's own (daylight-saving shifts of 30 minutes exist), never a
// fixed hour.
// Windows: SystemTimeToTzSpecificLocalTime with the current zone or a given one.
// Elsewhere: localtime_r and tm_gmtoff (the TZ variable decides the zone).

#include <chrono>

#ifdef _WIN32
struct _TIME_ZONE_INFORMATION;
#endif

namespace Updater::Core::Platform {

struct LocalTime {
    int Year = 1970;
    int Month = 1; // 1 to 12
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int OffsetMinutes = 0; // local time minus UTC
};

class LocalClock {
public:
    LocalClock() = delete;

    // Seconds are truncated.
    static LocalTime ToLocal(std::chrono::system_clock::time_point time);
#ifdef _WIN32
    static LocalTime ToLocal(std::chrono::system_clock::time_point time, const _TIME_ZONE_INFORMATION& zone);
#endif
};

} // namespace Updater::Core::Platform
