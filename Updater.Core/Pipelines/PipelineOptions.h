#pragma once

#include "Updater.Core/Dataflow/ExecutionDataflowBlockOptions.h"

#include <cstdint>
#include <stop_token>

namespace Updater::Core::Pipelines {

// The options the pipelines give the stages that do their work.
class PipelineOptions {
public:
    // How many messages a working stage handles at once: max(1, processor count / 2).
    static std::int32_t Parallelism();

    // Parallelism() at once, stopped by the run's token.
    static Dataflow::ExecutionDataflowBlockOptions Worker(const std::stop_token& token);
};

} // namespace Updater::Core::Pipelines
