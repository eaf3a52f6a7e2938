#pragma once

// The machine identifier sent to the launcher web API: four CRC-32 values in lower-case
// hexadecimal without leading zeros, joined without separators (4 to 32 characters). Computed
// anew on every call; nothing is cached. Stateless, callable from any thread.

#include "Updater.Core/Platform/NetworkInterfaces.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Launcher::Zelm::Util {

class MachineId {
public:
    MachineId() = delete;

    // Throws Common::IOException when the profile folder cannot be queried.
    static std::string GetMachineId();

    // Checksum of a fixed four-character text built into the program.
    static std::uint32_t GetCpuId();
    // Checksum of a fixed three-character text built into the program.
    static std::uint32_t GetMemId();
    // Checksum of the profile folder's creation time (UTC, "yyyy-MM-dd HH:mm:ssZ"); the Unix epoch
    // where the file system keeps no creation time.
    static std::uint32_t GetUserProfileId();
    // Checksum of the hardware addresses of the interfaces that are up, in platform order
    // (Platform::NetworkInterfaces).
    static std::uint32_t GetMacAddressId();

    // The pieces the parts are built from (Platform::UserProfile).
    static QString UserProfileFolder();
    // Creation (birth) time of the folder in UTC; none where the file system keeps none. Throws
    // Common::IOException when the folder cannot be queried.
    static std::optional<QDateTime> FolderCreationTimeUtc(const QString& folder);
    // "2019-07-14 08:05:09Z": the time in UTC, seconds truncated, culture-independent.
    static std::string UniversalSortable(const QDateTime& time);
    // Upper-case hexadecimal hardware addresses of the interfaces that are up, concatenated; an
    // interface without an address adds nothing.
    static std::string HardwareAddressText(const std::vector<Updater::Core::Platform::NetworkInterface>& interfaces);
    // Lower-case hexadecimal without leading zeros ("0" for zero).
    static std::string ToHex(std::uint32_t value);
};

} // namespace Launcher::Zelm::Util
