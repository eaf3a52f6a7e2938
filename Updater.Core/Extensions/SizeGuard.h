#pragma once

// Checks the sizes that a patch list gives a file before any of them is counted, split into byte
// ranges or used as a bound. A patch list comes from the file servers: sizes that cannot be real
// are refused like unsafe paths.

#include "Updater.Core/Models/Patches/PatchFile.h"

#include <cstdint>

namespace Updater::Core::Extensions {

class SizeGuard {
public:
    // The largest Size, DownloadSize, chunk Size and sum of chunk sizes taken: 1 TiB. Far above
    // any client file, and its 10 MiB byte ranges (at most 104,858) stay a short list with 32-bit
    // range numbers, so the range and event arithmetic never comes near the 64-bit limit.
    static constexpr std::int64_t MaxSize = std::int64_t{1} << 40;

    // Size, DownloadSize and every chunk's Size lie in 0 to MaxSize, the chunk sizes add up to at
    // most MaxSize and the chunk count fits a 32-bit number.
    static bool HasPlausibleSizes(const Models::Patches::PatchFile& file);

    // Whether the entry may be handled: HasPlausibleSizes; otherwise logs Error "Impossible size
    // refused for file {File}" (File = Path as written) and gives false.
    static bool CheckPatchFile(const Models::Patches::PatchFile& file);
};

} // namespace Updater::Core::Extensions
