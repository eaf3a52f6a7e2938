#pragma once

#include "Updater.Core/Dataflow/DataflowBlockOptions.h"

#include <cstdint>

namespace Updater::Core::Dataflow {

struct DataflowLinkOptions {
    // When the source completes, complete the target too (fault it when the source faulted; a
    // cancelled source completes the target normally, since each stage carries its own token).
    bool PropagateCompletion = false;
    // Appended after the source's existing links, else put in front of them.
    bool Append = true;
    // The link goes away after this many messages have passed through it: 1 or more, or Unbounded.
    std::int32_t MaxMessages = DataflowBlockOptions::Unbounded;

    void Validate() const
    {
        if (MaxMessages < 1 && MaxMessages != DataflowBlockOptions::Unbounded)
            throw Common::ArgumentOutOfRangeException("MaxMessages");
    }
};

} // namespace Updater::Core::Dataflow
