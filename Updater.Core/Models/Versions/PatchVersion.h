#pragma once

// The patch list of one version: its entry data plus the files it publishes.

#include "Updater.Core/Models/Patches/PatchFile.h"
#include "Updater.Core/Models/Versions/PatchVersionInfo.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Updater::Core::Models::Versions {

struct PatchVersion : PatchVersionInfo {
    std::optional<std::vector<Patches::PatchFile>> Files{std::in_place};

    // Always the number of entries in Files (0 when Files is none); hides the stored count of the
    // base, which a patch list never sets.
    std::int32_t FilesCount() const { return Files ? static_cast<std::int32_t>(Files->size()) : 0; }

    friend bool operator==(const PatchVersion&, const PatchVersion&) = default;
};

} // namespace Updater::Core::Models::Versions
