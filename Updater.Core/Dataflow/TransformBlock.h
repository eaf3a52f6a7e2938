#pragma once

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Dataflow/ExecutionDataflowBlockOptions.h"
#include "Updater.Core/Dataflow/Internal/PropagatorCore.h"

#include <functional>
#include <utility>
#include <vector>

namespace Updater::Core::Dataflow {

// Runs the delegate on each message, on pool threads, up to MaxDegreeOfParallelism at once, and
// hands each result on. The delegate is synchronous: the stages' work is file and network I/O
// that blocks its own thread only, and no delegate waits for another stage. An
// OperationCanceledException from the delegate drops that message; any other error faults the stage.
template <class TInput, class TOutput>
class TransformBlock final : public Internal::PropagatorCore<TInput, TOutput> {
public:
    using Transform = std::function<TOutput(TInput)>;

    explicit TransformBlock(Transform transform, const ExecutionDataflowBlockOptions& options = {})
        : Internal::PropagatorCore<TInput, TOutput>(OneOutput(std::move(transform)), options)
    {
    }

private:
    static auto OneOutput(Transform transform)
    {
        if (!transform)
            throw Common::ArgumentNullException("transform");
        return [transform = std::move(transform)](TInput&& input) {
            std::vector<TOutput> output;
            output.push_back(transform(std::move(input)));
            return output;
        };
    }
};

} // namespace Updater::Core::Dataflow
