/*
 * Checks the machine identifier and the helpers behind it: hex formatting, UTC time text, folder
 * creation time and the text made from network addresses. The identifier joins four numbers in a
 * fixed order, processor, memory, user profile and network address, so a change in the format or
 * order of any part changes the whole. Some tests read the real machine and therefore check
 * relations and ranges instead of fixed values.
 */
#include "Launcher.Zelm/Util/Crc32.h"
#include "Launcher.Zelm/Util/MachineId.h"

#include "Support/TempDir.h"
#include "Updater.Core/Common/Exceptions.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

using Launcher::Zelm::Util::Crc32;
using Launcher::Zelm::Util::MachineId;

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
