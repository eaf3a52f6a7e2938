#pragma once

// Finish of a pipeline: the files it passed on and their total size.

#include <cstdint>

namespace Updater::Core::Events {

struct PatchPipelineFinishEventArgs {
    std::int64_t TotalSize = 0;
    std::int32_t FilesCount = 0;

    friend bool operator==(const PatchPipelineFinishEventArgs&, const PatchPipelineFinishEventArgs&) = default;
};

} // namespace Updater::Core::Events
