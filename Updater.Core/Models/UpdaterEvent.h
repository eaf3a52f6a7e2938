#pragma once

// The one event record that leaves the updater core; a value copied to each receiver.

#include "Updater.Core/Common/Decimal.h"
#include "Updater.Core/Models/PipelineType.h"
#include "Updater.Core/Models/UpdaterEventType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Updater::Core::Models {

struct UpdaterEvent {
    UpdaterEventType EventType = UpdaterEventType::PipelineStart;
    Models::PipelineType PipelineType = Models::PipelineType::Check;
    std::optional<std::string> FileName;
    std::int64_t TotalSize = 0;
    std::int64_t ProcessedSize = 0;
    std::int32_t FilesCount = 0;
    Common::Decimal ProgressPercentage;

    friend bool operator==(const UpdaterEvent&, const UpdaterEvent&) = default;

    // "UpdaterEvent { EventType = PipelineProgress, PipelineType = Download, FileName = a.dll, ... }"
    std::string ToString() const;
};

} // namespace Updater::Core::Models
