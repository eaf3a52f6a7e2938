/*
 * Checks the platform helpers against what the running system reports: names, network interfaces,
 * profile folders, local time and readable type names. Many expectations are bounds or comparisons
 * with a second source, because the values differ from machine to machine, while the clock tests
 * use fixed instants in a fixed zone. Preprocessor branches choose between Windows structures and
 * the POSIX environment. The POSIX clock test changes the TZ variable of the whole process and
 * puts it back before it checks its results.
 */
#include "ScratchFolder.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/TypeName.h"
#include "Updater.Core/Platform/LocalClock.h"
#include "Updater.Core/Platform/NetworkInterfaces.h"
#include "Updater.Core/Platform/SystemNames.h"
#include "Updater.Core/Platform/UserProfile.h"
#include "Updater.Core/Platform/Utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

using PlatformTests::ScratchFolder;
using Updater::Core::Common::IOException;
using Updater::Core::Common::TypeName;
using namespace Updater::Core::Platform;
using namespace std::chrono;

namespace {

#ifdef _WIN32
std::string Environment(const wchar_t* name)
{
    // An unset variable gives a null pointer, which becomes an empty string, so the comparison
    // fails normally instead of reading through null.
    const wchar_t* value = _wgetenv(name);
    return value != nullptr ? Utf8::FromWide(value) : std::string();
}
#endif

sys_seconds At(int year, unsigned month, unsigned day)
{
    // The date becomes midnight UTC, so At(2026, 1, 15) is 2026-01-15 00:00:00 UTC.
    return sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
}

} // namespace

TEST(SystemNames, ComputerAndUserNamesAreGiven)
{
    const std::string computer = SystemNames::ComputerName();
    const std::string user = SystemNames::UserName();
    EXPECT_FALSE(computer.empty());
    EXPECT_FALSE(user.empty());
    // A name of the form host.domain does not pass; only the part without dots is accepted.
    EXPECT_EQ(computer.find('.'), std::string::npos);
#ifdef _WIN32
    // The names the system also puts into the environment, read there as wide strings.
    EXPECT_EQ(computer, Environment(L"COMPUTERNAME"));
    EXPECT_EQ(user, Environment(L"USERNAME"));
#endif
}

TEST(NetworkInterfaces, AreListedWithStatusAndAddress)
{
    const std::vector<NetworkInterface> interfaces = NetworkInterfaces::List();
    // An empty list has to stop the test here, since the loops below would pass without checking
    // anything.
    ASSERT_FALSE(interfaces.empty()) << "at least the loopback interface";
    for (const NetworkInterface& entry : interfaces) {
        EXPECT_FALSE(entry.Name.empty());
        EXPECT_LE(entry.HardwareAddress.size(), 8U) << entry.Name;
    }
#ifndef _WIN32
    // The stand-in's loopback has no hardware address.
    for (const NetworkInterface& entry : interfaces)
        if (entry.Name == "lo") {
            EXPECT_TRUE(entry.HardwareAddress.empty());
        }
#endif
}

TEST(UserProfile, TheProfileFolderHasACreationTime)
{
    const std::filesystem::path folder = UserProfile::Folder();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << Utf8::FromPath(folder);
    const auto created = UserProfile::CreationTimeUtc(folder);
#ifdef _WIN32
    ASSERT_TRUE(created.has_value());
#endif
    // Outside Windows the creation time may be absent, and then there is nothing to compare.
    if (created) {
        // floor cuts the current time down to a whole second; the added second keeps the bound
        // from falling before a folder made within this very second.
        EXPECT_LE(*created, floor<seconds>(system_clock::now()) + seconds(1));
    }
}

TEST(UserProfile, CreationTimeOfAFreshFolder)
{
    ScratchFolder scratch;
    const std::filesystem::path folder = scratch / Utf8::ToPath("Профиль");
    // File-system clocks are coarse, so allow the second before.
    const auto before = floor<seconds>(system_clock::now()) - seconds(1);
    std::filesystem::create_directory(folder);
    // A folder made at 12:00:05.7 gets the bounds 12:00:04 and 12:00:06.
    const auto after = floor<seconds>(system_clock::now()) + seconds(1);

    try {
        // A missing folder throws and names its path, whereas an empty result means that the
        // folder exists but has no recorded creation time.
        UserProfile::CreationTimeUtc(scratch / "missing");
        ADD_FAILURE() << "a missing folder has no creation time";
    } catch (const IOException& e) {
        EXPECT_NE(e.Message().find(Utf8::FromPath(scratch / "missing")), std::string::npos) << e.Message();
    }
    const auto created = UserProfile::CreationTimeUtc(folder);
    if (!created)
        GTEST_SKIP() << "the file system keeps no creation time";
    EXPECT_GE(*created, before);
    EXPECT_LE(*created, after);
}

// Lord Howe Island: UTC+10:30, and half an hour more in the southern summer.
#ifdef _WIN32
TEST(LocalClock, TheOffsetTakesTheZonesOwnDaylightBias)
{
    TIME_ZONE_INFORMATION zone{};
    // Windows counts the bias in minutes to add to local time to reach UTC, so zones east of
    // Greenwich are negative. Summer adds the daylight bias: -630 - 30 = -660, which is UTC+11:00.
    zone.Bias = -630;
    zone.StandardBias = 0;
    zone.DaylightBias = -30;
    // A zero year makes this a yearly rule, in which the day field counts the occurrence of the
    // weekday within the month.
    zone.StandardDate = {0, 4, 0, 1, 2, 0, 0, 0}; // first Sunday of April, 02:00
    zone.DaylightDate = {0, 10, 0, 1, 2, 0, 0, 0}; // first Sunday of October, 02:00
    const LocalTime summer = LocalClock::ToLocal(system_clock::time_point(At(2026, 1, 15)), zone);
    // The 59 minutes test the carry from the half-hour offset: 00:59 UTC plus 10:30 is 11:29.
    const LocalTime winter = LocalClock::ToLocal(system_clock::time_point(At(2026, 7, 15) + minutes(59)), zone);
    EXPECT_EQ(summer.OffsetMinutes, 11 * 60);
    EXPECT_EQ(summer.Hour, 11);
    EXPECT_EQ(summer.Minute, 0);
    EXPECT_EQ(winter.OffsetMinutes, 10 * 60 + 30);
    EXPECT_EQ(winter.Day, 15);
    EXPECT_EQ(winter.Hour, 11);
    EXPECT_EQ(winter.Minute, 29);

    // Without a zone, the system's current one.
    TIME_ZONE_INFORMATION current{};
    ASSERT_NE(GetTimeZoneInformation(&current), TIME_ZONE_ID_INVALID);
    for (const sys_seconds instant : {At(2026, 1, 15), At(2026, 7, 15)}) {
        const LocalTime expected = LocalClock::ToLocal(system_clock::time_point(instant), current);
        const LocalTime actual = LocalClock::ToLocal(system_clock::time_point(instant));
        EXPECT_EQ(actual.OffsetMinutes, expected.OffsetMinutes);
        EXPECT_EQ(actual.Hour, expected.Hour);
    }
}
#else
TEST(LocalClock, TheOffsetTakesTheZonesOwnDaylightShift)
{
    const char* previous = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards the
    // pointer serves only to tell an unset variable from a set one.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("TZ", "Australia/Lord_Howe", 1);
    ::tzset();
    // Both conversions have to run before TZ is put back, since the zone belongs to the whole
    // process.
    const LocalTime summer = LocalClock::ToLocal(system_clock::time_point(At(2026, 1, 15)));
    const LocalTime winter = LocalClock::ToLocal(system_clock::time_point(At(2026, 7, 15) + minutes(59)));
    if (previous != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(summer.OffsetMinutes, 11 * 60);
    EXPECT_EQ(summer.Hour, 11);
    EXPECT_EQ(winter.OffsetMinutes, 10 * 60 + 30);
    EXPECT_EQ(winter.Hour, 11);
    EXPECT_EQ(winter.Minute, 29);
}
#endif

TEST(TypeName, NamesAreReadable)
{
    EXPECT_EQ(TypeName::Of(typeid(IOException)), "Updater::Core::Common::IOException");
    EXPECT_EQ(TypeName::Of(std::type_index(typeid(int))), "int");
    try {
        // An int has no what() and no common base class, so its type can be named only from the
        // exception being handled, inside the catch block.
        throw 42;
    } catch (...) {
        EXPECT_EQ(TypeName::OfCurrentException(), "int");
    }
}
