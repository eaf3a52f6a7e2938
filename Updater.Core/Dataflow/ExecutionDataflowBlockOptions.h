#pragma once

#include "Updater.Core/Dataflow/DataflowBlockOptions.h"

#include <limits>

namespace Updater::Core::Dataflow {

// Options of a stage that runs a delegate per message.
struct ExecutionDataflowBlockOptions : DataflowBlockOptions {
    // How many messages the delegate handles at once: 1 or more, or Unbounded.
    std::int32_t MaxDegreeOfParallelism = 1;

    void Validate() const
    {
        DataflowBlockOptions::Validate();
        if (MaxDegreeOfParallelism < 1 && MaxDegreeOfParallelism != Unbounded)
            throw Common::ArgumentOutOfRangeException("MaxDegreeOfParallelism");
    }

    std::int32_t EffectiveParallelism() const
    {
        return MaxDegreeOfParallelism == Unbounded ? std::numeric_limits<std::int32_t>::max()
                                                   : MaxDegreeOfParallelism;
    }
};

} // namespace Updater::Core::Dataflow
