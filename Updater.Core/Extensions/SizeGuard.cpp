#include "Updater.Core/Extensions/SizeGuard.h"

#include "Updater.Core/Logging/Log.h"

#include <limits>
#include <string>

namespace Updater::Core::Extensions {

namespace {

bool InRange(std::int64_t size)
{
    return size >= 0 && size <= SizeGuard::MaxSize;
}

} // namespace

bool SizeGuard::HasPlausibleSizes(const Models::Patches::PatchFile& file)
{
    if (!InRange(file.Size) || !InRange(file.DownloadSize))
        return false;
    if (!file.Chunks)
        return true;
    if (file.Chunks->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    std::int64_t total = 0;
    for (const auto& chunk : *file.Chunks) {
        // Both at most MaxSize, so the sum cannot overflow.
        if (!InRange(chunk.Size) || !InRange(total += chunk.Size))
            return false;
    }
    return true;
}

bool SizeGuard::CheckPatchFile(const Models::Patches::PatchFile& file)
{
    if (HasPlausibleSizes(file))
        return true;
    Logging::Log::Error("Impossible size refused for file {File}", file.Path.value_or(std::string()));
    return false;
}

} // namespace Updater::Core::Extensions
