#pragma once

// Merges the patch lists of several versions into the list of client files to look at.

#include "Updater.Core/Models/Patches/PatchFile.h"
#include "Updater.Core/Models/Versions/PatchVersion.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace Updater::Core::Extensions {

class PatchesExtensions {
public:
    // The files of every patch list stored under a number above fromVersion (all lists when it has
    // no value), visited in ascending number order; a later entry for the same Path replaces an
    // earlier one. The result is ordered by the user's culture-aware, case-distinguishing collation
    // of the paths (a.txt before B.txt). A list without Files or a file without Path fails with
    // InvalidOperationException.
    static std::vector<Models::Patches::PatchFile>
    CreatePatchList(const std::map<std::int32_t, Models::Versions::PatchVersion>& patchLists,
                    std::optional<std::int32_t> fromVersion);
};

} // namespace Updater::Core::Extensions
