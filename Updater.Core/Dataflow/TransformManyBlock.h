#pragma once

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Dataflow/ExecutionDataflowBlockOptions.h"
#include "Updater.Core/Dataflow/Internal/PropagatorCore.h"

#include <functional>
#include <utility>
#include <vector>

namespace Updater::Core::Dataflow {

// The fan-out stage: like TransformBlock, but the delegate gives any number of results per
// message, which leave one by one in their order (and, with EnsureOrdered, after every result of
// the earlier messages). A delegate that throws part-way gives nothing for that message.
template <class TInput, class TOutput>
class TransformManyBlock final : public Internal::PropagatorCore<TInput, TOutput> {
public:
    using Transform = std::function<std::vector<TOutput>(TInput)>;

    explicit TransformManyBlock(Transform transform, const ExecutionDataflowBlockOptions& options = {})
        : Internal::PropagatorCore<TInput, TOutput>(Checked(std::move(transform)), options)
    {
    }

private:
    static auto Checked(Transform transform)
    {
        if (!transform)
            throw Common::ArgumentNullException("transform");
        return [transform = std::move(transform)](TInput&& input) { return transform(std::move(input)); };
    }
};

} // namespace Updater::Core::Dataflow
