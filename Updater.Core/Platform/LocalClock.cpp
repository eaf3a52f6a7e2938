/*
 * Turns an instant into local calendar fields plus the offset from UTC in minutes. Both platforms
 * first reduce the instant to whole seconds since 1970. Windows converts through FILETIME and gets
 * the offset by subtraction; elsewhere the C library supplies fields and offset. When the
 * conversion to local time fails, both fall back to UTC.
 */
#include "Updater.Core/Platform/LocalClock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace Updater::Core::Platform {

namespace {

// floor rounds towards the past, so half a second before 1970 gives -1, not 0.
long long SecondsSinceEpoch(std::chrono::system_clock::time_point time)
{
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

} // namespace

#ifdef _WIN32

namespace {

// FILETIME counts 100 ns from 1601-01-01.
constexpr long long epochDifference = 11644473600LL;

LocalTime Convert(std::chrono::system_clock::time_point time, const TIME_ZONE_INFORMATION* zone)
{
    // Moves the origin from 1970 to 1601 and counts in 100 ns units; second 0 becomes
    // 116444736000000000.
    const ULONGLONG ticks = static_cast<ULONGLONG>(SecondsSinceEpoch(time) + epochDifference) * 10000000ULL;
    FILETIME utcFile{static_cast<DWORD>(ticks & 0xFFFFFFFFULL), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FILETIME localFile{};
    if (!FileTimeToSystemTime(&utcFile, &utc) || !SystemTimeToTzSpecificLocalTime(zone, &utc, &local) ||
        !SystemTimeToFileTime(&local, &localFile)) {
        local = utc; // outside the system's range: show UTC
        localFile = utcFile;
    }
    const auto localTicks =
        static_cast<long long>((static_cast<ULONGLONG>(localFile.dwHighDateTime) << 32) | localFile.dwLowDateTime);
    // The local fields read back as a FILETIME differ from the UTC ticks by the offset: at
    // UTC+5:30 that is 19800 seconds, or 330 minutes.
    const long long offsetSeconds = (localTicks - static_cast<long long>(ticks)) / 10000000LL;
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
            static_cast<int>(offsetSeconds / 60)};
}

} // namespace

LocalTime LocalClock::ToLocal(std::chrono::system_clock::time_point time)
{
    return Convert(time, nullptr);
}

LocalTime LocalClock::ToLocal(std::chrono::system_clock::time_point time, const _TIME_ZONE_INFORMATION& zone)
{
    return Convert(time, &zone);
}

#else

LocalTime LocalClock::ToLocal(std::chrono::system_clock::time_point time)
{
    const std::time_t t = static_cast<std::time_t>(SecondsSinceEpoch(time));
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        ::gmtime_r(&t, &local);
    // tm counts years from 1900 and months from 0; tm_gmtoff is in seconds.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            static_cast<int>(local.tm_gmtoff / 60)};
}

#endif

} // namespace Updater::Core::Platform
