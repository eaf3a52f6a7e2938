#pragma once

#include "Updater.Core/Dataflow/DataflowMessageStatus.h"
#include "Updater.Core/Dataflow/IDataflowBlock.h"

namespace Updater::Core::Dataflow {

template <class T>
class ITargetBlock : public virtual IDataflowBlock {
public:
    // Offers one message. A target moves the message out only when it answers Accepted; otherwise
    // the message is left as it was, for the source to offer elsewhere.
    virtual DataflowMessageStatus OfferMessage(T& message) = 0;
};

} // namespace Updater::Core::Dataflow
