#pragma once

// Progress of one file in a pipeline step.

#include "Updater.Core/Common/Decimal.h"

#include <cstdint>
#include <string>

namespace Updater::Core::Events {

struct ProgressEventArgs {
    std::string FileName;
    std::int64_t FileProcessedSize = 0; // bytes of this file so far
    std::int64_t ProcessedSize = 0;     // bytes of this step only
    Common::Decimal ProgressPercentage;

    friend bool operator==(const ProgressEventArgs&, const ProgressEventArgs&) = default;
};

} // namespace Updater::Core::Events
