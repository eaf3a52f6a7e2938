#pragma once

#include "Updater.Core/Common/Exceptions.h"

#include <cstdint>
#include <stop_token>

namespace Updater::Core::Dataflow {

// Options of a stage that only buffers.
struct DataflowBlockOptions {
    static constexpr std::int32_t Unbounded = -1;

    // When stop is requested the stage drops what it holds, takes nothing more and, once the
    // work under way has ended, completes cancelled.
    std::stop_token CancellationToken;
    // Every stage here keeps all it is given: only Unbounded is accepted.
    std::int32_t BoundedCapacity = Unbounded;
    // Results leave in the order their inputs arrived, whatever the order the work ends in.
    bool EnsureOrdered = true;

    void Validate() const
    {
        if (BoundedCapacity != Unbounded)
            throw Common::NotSupportedException("Only unbounded capacity is supported.");
    }
};

} // namespace Updater::Core::Dataflow
