/*
 * Groups the version entries with two version numbers as plain data that compares member by
 * member.
 */
#pragma once

// The versions list of the file servers.

#include "Updater.Core/Models/Versions/PatchVersionInfo.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Updater::Core::Models::Versions {

struct VersionsList {
    std::int32_t CurrentVersion = 0;
    std::int32_t FirstVersion = 0;
    // Starts as an empty list, not as none, because std::in_place constructs the vector.
    std::optional<std::vector<PatchVersionInfo>> Versions{std::in_place};

    friend bool operator==(const VersionsList&, const VersionsList&) = default;
};

} // namespace Updater::Core::Models::Versions
