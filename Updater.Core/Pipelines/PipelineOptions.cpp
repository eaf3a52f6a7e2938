/*
 * Halves the machine's thread count to set how much a stage runs at once, and pairs that with the
 * run's stop token.
 */
#include "Updater.Core/Pipelines/PipelineOptions.h"

#include <QThread>

#include <algorithm>

namespace Updater::Core::Pipelines {

std::int32_t PipelineOptions::Parallelism()
{
    // One thread gives 1 / 2 = 0, raised to 1.
    return std::max(1, QThread::idealThreadCount() / 2);
}

Dataflow::ExecutionDataflowBlockOptions PipelineOptions::Worker(const std::stop_token& token)
{
    Dataflow::ExecutionDataflowBlockOptions options;
    options.MaxDegreeOfParallelism = Parallelism();
    options.CancellationToken = token;
    return options;
}

} // namespace Updater::Core::Pipelines
