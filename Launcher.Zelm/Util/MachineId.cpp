/*
 * Derives an identifier from four independent checksums: two over texts fixed by the build, one
 * over the profile folder's creation time and one over network hardware addresses. Each source is
 * first brought into one exact text form and then hashed, and GetMachineId joins the results. A
 * change to a text form, to the order of the parts or to the hexadecimal format therefore changes
 * the identifier of an unchanged machine.
 */
#include "Launcher.Zelm/Util/MachineId.h"

#include "Launcher.Zelm/Util/Crc32.h"
#include "Updater.Core/Platform/UserProfile.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QLocale>

#include <array>
#include <charconv>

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
// Checked while compiling, since a text of another length would quietly give another checksum.
static_assert(CpuText.size() == 4, "MACHINE_ID_CPU_TEXT must have four ASCII characters");
static_assert(MemoryText.size() == 3, "MACHINE_ID_MEMORY_TEXT must have three ASCII characters");

namespace Platform = Updater::Core::Platform;

} // namespace

std::string MachineId::GetMachineId()
{
    const std::uint32_t cpu = GetCpuId();
    const std::uint32_t mem = GetMemId();
    const std::uint32_t profile = GetUserProfileId();
    const std::uint32_t mac = GetMacAddressId();
    // The parts differ in length: 0x1F, 0, 0xABC and 5 would give "1f0abc5", which cannot be split
    // back into its parts.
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
    return Crc32::Compute(HardwareAddressText(Platform::NetworkInterfaces::List()), 0);
}

QString MachineId::UserProfileFolder()
{
    return QString::fromStdString(Platform::Utf8::FromPath(Platform::UserProfile::Folder()));
}

std::optional<QDateTime> MachineId::FolderCreationTimeUtc(const QString& folder)
{
    const auto created = Platform::UserProfile::CreationTimeUtc(Platform::Utf8::ToPath(folder.toStdString()));
    if (!created)
        return std::nullopt;
    // The count is passed on as whole seconds, so the time point must tick in seconds.
    return QDateTime::fromSecsSinceEpoch(created->time_since_epoch().count(), Qt::UTC);
}

std::string MachineId::UniversalSortable(const QDateTime& time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss'Z'")).toStdString();
}

std::string MachineId::HardwareAddressText(const std::vector<Platform::NetworkInterface>& interfaces)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const Platform::NetworkInterface& iface : interfaces) {
        // The text, and so the checksum, depends on which interfaces are up at the time of the
        // call.
        if (!iface.IsUp)
            continue;
        for (const std::uint8_t byte : iface.HardwareAddress) {
            // High half first, two digits for each byte: 0x0A gives "0A".
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        }
    }
    return text;
}

std::string MachineId::ToHex(std::uint32_t value)
{
    // Eight digits hold the largest value, ffffffff, so the conversion cannot run out of room. It
    // writes no terminator, hence the string is bounded by the returned end.
    std::array<char, 8> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
    return std::string(buffer.data(), result.ptr);
}

} // namespace Launcher::Zelm::Util
