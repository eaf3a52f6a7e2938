#pragma once

// Start of the check pipeline: the files it will check and their total size.

#include <cstdint>

namespace Updater::Core::Events {

struct PatchPipelineStartEventArgs {
    std::int64_t TotalSize = 0;
    std::int32_t FilesCount = 0;

    friend bool operator==(const PatchPipelineStartEventArgs&, const PatchPipelineStartEventArgs&) = default;
};

} // namespace Updater::Core::Events
