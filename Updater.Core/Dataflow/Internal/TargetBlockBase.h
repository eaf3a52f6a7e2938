#pragma once

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Dataflow/DataflowMessageStatus.h"
#include "Updater.Core/Dataflow/Internal/TargetCore.h"

#include <exception>
#include <memory>

namespace Updater::Core::Dataflow::Internal {

// The input members of a stage that runs a delegate: offers, completion and faults go to its
// TargetCore, which the stage creates in its constructor. TInterface is the public block
// interface the stage implements.
template <class TInput, class TInterface>
class TargetBlockBase : public TInterface {
public:
    DataflowMessageStatus OfferMessage(TInput& message) override { return target_->Offer(message); }
    void Complete() override { target_->Complete(); }

    void Fault(std::exception_ptr exception) override
    {
        if (!exception)
            throw Common::ArgumentNullException("exception");
        target_->Fault(exception);
    }

protected:
    TargetBlockBase() = default;

    std::shared_ptr<TargetCore<TInput>> target_;
};

} // namespace Updater::Core::Dataflow::Internal
