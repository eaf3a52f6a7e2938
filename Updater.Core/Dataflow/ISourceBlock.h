#pragma once

#include "Updater.Core/Dataflow/DataflowLink.h"
#include "Updater.Core/Dataflow/DataflowLinkOptions.h"
#include "Updater.Core/Dataflow/IDataflowBlock.h"
#include "Updater.Core/Dataflow/ITargetBlock.h"

#include <functional>
#include <memory>

namespace Updater::Core::Dataflow {

template <class T>
class ISourceBlock : public virtual IDataflowBlock {
public:
    using Predicate = std::function<bool(const T&)>;

    // Links the source to a target. Each message is offered to the links in order, and the first
    // link that accepts it takes it; a link with a predicate only takes the messages the predicate
    // holds for. A message that no link takes stays at the head of the source, and the messages
    // behind it wait too, until a link that takes it is added; until then the source does not
    // complete.
    virtual DataflowLink LinkTo(std::shared_ptr<ITargetBlock<T>> target,
                                const DataflowLinkOptions& linkOptions = {}, Predicate predicate = {}) = 0;
};

} // namespace Updater::Core::Dataflow
