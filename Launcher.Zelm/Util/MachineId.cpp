#include "Launcher.Zelm/Util/MachineId.h"

#include "Launcher.Zelm/Util/Crc32.h"
#include "Updater.Core/Common/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkInterface>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#ifndef MACHINE_ID_CPU_TEXT
#error "MACHINE_ID_CPU_TEXT must be defined by the build"
#endif
#ifndef MACHINE_ID_MEMORY_TEXT
#error "MACHINE_ID_MEMORY_TEXT must be defined by the build"
#endif

namespace Launcher::Zelm::Util {

namespace {

constexpr std::string_view CpuText = MACHINE_ID_CPU_TEXT;
constexpr std::string_view MemoryText = MACHINE_ID_MEMORY_TEXT;
static_assert(CpuText.size() == 4, "MACHINE_ID_CPU_TEXT must have four ASCII characters");
static_assert(MemoryText.size() == 3, "MACHINE_ID_MEMORY_TEXT must have three ASCII characters");

using Updater::Core::Common::IOException;

} // namespace

std::string MachineId::GetMachineId()
{
    const std::uint32_t cpu = GetCpuId();
    const std::uint32_t mem = GetMemId();
    const std::uint32_t profile = GetUserProfileId();
    const std::uint32_t mac = GetMacAddressId();
    return ToHex(cpu) + ToHex(mem) + ToHex(profile) + ToHex(mac);
}

std::uint32_t MachineId::GetCpuId()
{
    return Crc32::Compute(CpuText, 0);
}

std::uint32_t MachineId::GetMemId()
{
    return Crc32::Compute(MemoryText, 0);
}

std::uint32_t MachineId::GetUserProfileId()
{
    // Where the file system keeps no creation time, the Unix epoch stands in: the folder's other
    // times change whenever an entry is added to it, which would change the identifier.
    const QDateTime created =
        FolderCreationTimeUtc(UserProfileFolder()).value_or(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    return Crc32::Compute(UniversalSortable(created), 0);
}

std::uint32_t MachineId::GetMacAddressId()
{
    return Crc32::Compute(HardwareAddressText(QNetworkInterface::allInterfaces()), 0);
}

QString MachineId::UserProfileFolder()
{
    return QDir::homePath();
}

std::optional<QDateTime> MachineId::FolderCreationTimeUtc(const QString& folder)
{
#if defined(__linux__)
    const QByteArray native = QFile::encodeName(folder);
    struct statx stx {};
    if (::statx(AT_FDCWD, native.constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &stx) == 0) {
        if (stx.stx_mask & STATX_BTIME)
            return QDateTime::fromSecsSinceEpoch(stx.stx_btime.tv_sec, Qt::UTC);
        return std::nullopt;
    }
    const int error = errno;
    if (error == ENOSYS) { // kernel without statx: no birth time, but the folder must exist
        struct stat st {};
        if (::stat(native.constData(), &st) == 0)
            return std::nullopt;
    }
    throw IOException("Cannot read the creation time of '" + folder.toStdString() + "': " +
                      std::strerror(error));
#else
    const QFileInfo info(folder);
    if (!info.exists())
        throw IOException("Cannot read the creation time of '" + folder.toStdString() +
                          "': the folder does not exist");
    const QDateTime time = info.birthTime();
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
#endif
}

std::string MachineId::UniversalSortable(const QDateTime& time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss'Z'")).toStdString();
}

std::string MachineId::HardwareAddressText(const QList<QNetworkInterface>& interfaces)
{
    std::string text;
    for (const QNetworkInterface& iface : interfaces) {
        // Operationally up: administratively up and running.
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        // Qt writes "AA:BB:CC:DD:EE:FF"; keep the hexadecimal digits, upper case. An all-zero
        // address (the loopback interface on Linux) is no hardware address.
        std::string address;
        for (const QChar c : iface.hardwareAddress()) {
            const char16_t u = c.unicode();
            if (u >= '0' && u <= '9')
                address += static_cast<char>(u);
            else if (u >= 'a' && u <= 'f')
                address += static_cast<char>(u - 'a' + 'A');
            else if (u >= 'A' && u <= 'F')
                address += static_cast<char>(u);
        }
        if (address.find_first_not_of('0') != std::string::npos)
            text += address;
    }
    return text;
}

std::string MachineId::ToHex(std::uint32_t value)
{
    std::array<char, 8> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
    return std::string(buffer.data(), result.ptr);
}

} // namespace Launcher::Zelm::Util
