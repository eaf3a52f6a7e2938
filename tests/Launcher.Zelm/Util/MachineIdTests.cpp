#include "Launcher.Zelm/Util/Crc32.h"
#include "Launcher.Zelm/Util/MachineId.h"

#include "Support/TempDir.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QByteArray>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

using Launcher::Zelm::Util::Crc32;
using Launcher::Zelm::Util::MachineId;

namespace {

// "yyyy-MM-dd HH:mm:ssZ", written field by field.
std::string Sortable(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02uZ", year, month, day, hour, minute, second);
    return text;
}

// The profile folder's birth time in that form, read here with the system's own calls; the Unix
// epoch where the file system keeps none.
std::string ProfileBirthText(const std::filesystem::path& folder)
{
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data))
        throw std::runtime_error("GetFileAttributesExW failed");
    if (data.ftCreationTime.dwLowDateTime == 0 && data.ftCreationTime.dwHighDateTime == 0)
        return "1970-01-01 00:00:00Z";
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&data.ftCreationTime, &utc))
        throw std::runtime_error("FileTimeToSystemTime failed");
    return Sortable(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
#else
    struct statx stx {};
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &stx) != 0)
        throw std::runtime_error("statx failed");
    if (!(stx.stx_mask & STATX_BTIME))
        return "1970-01-01 00:00:00Z";
    using namespace std::chrono;
    const sys_seconds time{seconds(stx.stx_btime.tv_sec)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    return Sortable(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                    static_cast<unsigned>(date.day()), static_cast<unsigned>(clock.hours().count()),
                    static_cast<unsigned>(clock.minutes().count()), static_cast<unsigned>(clock.seconds().count()));
#endif
}

#ifndef _WIN32
// HOME for a test's time.
class ScopedHome {
public:
    explicit ScopedHome(const std::filesystem::path& folder) : saved_(qgetenv("HOME"))
    {
        qputenv("HOME", QByteArray::fromStdString(Updater::Core::Platform::Utf8::FromPath(folder)));
    }
    ~ScopedHome() { qputenv("HOME", saved_); }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    QByteArray saved_;
};
#endif

// zlib's CRC-32 of the text, in lower-case hexadecimal without leading zeros.
std::string CrcHex(const std::string& text, std::uint32_t* value = nullptr)
{
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    if (value)
        *value = crc;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(crc));
    return hex;
}

} // namespace

TEST(MachineId, HexIsLowerCaseWithoutLeadingZeros)
{
    // Zero still yields one digit, so no part of the identifier is ever empty.
    const struct {
        std::uint32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {255, "ff"}, {0x0000ABCDU, "abcd"}, {0xCBF43926U, "cbf43926"}, {0x10000000U, "10000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(MachineId::ToHex(c.value), c.text);
}

TEST(MachineId, IdentifierIsTheFourPartsJoined)
{
    const std::string id = MachineId::GetMachineId();
    const std::string joined = MachineId::ToHex(MachineId::GetCpuId()) + MachineId::ToHex(MachineId::GetMemId()) +
                               MachineId::ToHex(MachineId::GetUserProfileId()) +
                               MachineId::ToHex(MachineId::GetMacAddressId());
    EXPECT_EQ(id, joined);
    // Each part is a 32-bit number of 1 to 8 hex digits, so four of them take 4 to 32 characters.
    EXPECT_GE(id.size(), 4U);
    EXPECT_LE(id.size(), 32U);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]+$").match(QString::fromStdString(id)).hasMatch()) << id;
}

TEST(MachineId, ProfilePartIsTheChecksumOfTheProfileFoldersBirthTime)
{
#ifdef _WIN32
    // Windows names the profile folder itself (FOLDERID_Profile), so its own folder is read here.
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    ASSERT_NE(profile, nullptr);
    const std::string text = ProfileBirthText(std::filesystem::path(profile));
#else
    // A fresh folder as the profile (HOME), with a name outside any ANSI code page.
    TestSupport::TempDir dir;
    const std::filesystem::path folder = dir / Updater::Core::Platform::Utf8::ToPath("Профиль");
    std::filesystem::create_directory(folder);
    const ScopedHome home(folder);
    const std::string text = ProfileBirthText(folder);
#endif
    std::uint32_t expected = 0;
    const std::string expectedHex = CrcHex(text, &expected);
    const std::uint32_t part = MachineId::GetUserProfileId();
    const std::string first = MachineId::GetMachineId();
    const std::string second = MachineId::GetMachineId();

    EXPECT_EQ(part, expected) << text;
    EXPECT_EQ(first, MachineId::ToHex(MachineId::GetCpuId()) + MachineId::ToHex(MachineId::GetMemId()) + expectedHex +
                         MachineId::ToHex(MachineId::GetMacAddressId()))
        << text;
    EXPECT_EQ(second, first);
}

TEST(MachineId, UniversalSortableFormIsUtcWithoutFraction)
{
    const QDateTime utc(QDate(2019, 7, 14), QTime(8, 5, 9, 987), Qt::UTC);
    // The same instant as utc: 11:05:09 at three hours ahead is 08:05:09. The 987 milliseconds are
    // dropped, not rounded up to second 10.
    const QDateTime plusThree(QDate(2019, 7, 14), QTime(11, 5, 9, 987), Qt::OffsetFromUTC, 3 * 3600);

    // A default-constructed QLocale takes the current default, which is put back at the end so
    // that later tests are not affected.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // native digits must not leak in
    EXPECT_EQ(MachineId::UniversalSortable(utc), "2019-07-14 08:05:09Z");
    EXPECT_EQ(MachineId::UniversalSortable(plusThree), "2019-07-14 08:05:09Z");
    QLocale::setDefault(previous);
}

TEST(MachineId, FolderCreationTimeOfAFreshFolder)
{
    // File-system clocks are coarse, so allow the second before.
    const qint64 before = QDateTime::currentSecsSinceEpoch() - 1;
    TestSupport::TempDir dir;
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    // A missing folder throws, unlike an existing folder without a recorded creation time, which
    // gives an empty result.
    EXPECT_THROW(MachineId::FolderCreationTimeUtc(QString::fromStdString((dir / "missing").string())),
                 Updater::Core::Common::IOException);

    // A folder name outside any ANSI code page.
    const QString folder = QString::fromStdString(dir.Path().string()) + QStringLiteral("/Профиль");
    ASSERT_TRUE(QDir().mkdir(folder));
    const auto created = MachineId::FolderCreationTimeUtc(folder);
    // The creation time depends on the file system, so its absence skips the test and does not
    // fail it.
    if (!created)
        GTEST_SKIP() << "the file system of " << dir.Path() << " keeps no creation time";
    EXPECT_EQ(created->timeSpec(), Qt::UTC);
    EXPECT_GE(created->toSecsSinceEpoch(), before);
    EXPECT_LE(created->toSecsSinceEpoch(), after);
}

TEST(MachineId, NetworkTextIsUpperCaseHexOfInterfacesThatAreUp)
{
    using Updater::Core::Platform::NetworkInterface;
    EXPECT_EQ(MachineId::HardwareAddressText({}), "");
    // The checksum of empty text from start value 0 is 0, so a machine without usable addresses
    // gets 0 for this part.
    EXPECT_EQ(Crc32::Compute(MachineId::HardwareAddressText({}), 0), 0U);

    // An interface without an address adds nothing; an all-zero address is still an address.
    const std::vector<NetworkInterface> interfaces = {
        {"lo", true, {}},
        {"eth0", true, {0x02, 0xfc, 0x0a, 0xb0, 0x00, 0x01}},
        {"wlan0", false, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},
        {"tun0", true, {0, 0, 0, 0, 0, 0}},
        {"eth1", true, {0xde, 0xad, 0xbe, 0xef, 0x00, 0x0f}},
    };
    // Addresses are joined in list order without separators: twelve digits each from eth0, tun0
    // and eth1. wlan0 is down and lo has no address, so neither contributes.
    EXPECT_EQ(MachineId::HardwareAddressText(interfaces), "02FC0AB00001000000000000DEADBEEF000F");

    const auto system = Updater::Core::Platform::NetworkInterfaces::List();
    // Holds as long as the interfaces do not change between the listing above and this call.
    EXPECT_EQ(MachineId::GetMacAddressId(), Crc32::Compute(MachineId::HardwareAddressText(system), 0));
}
