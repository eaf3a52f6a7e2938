/*
 * Puts the public block interface over a SourceCore, which takes the offers, accepts the links and
 * provides the completion. Complete, Fault and the cancellation token all end the block through
 * Finish and differ in the arguments they pass.
 */
#pragma once

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Dataflow/DataflowBlockOptions.h"
#include "Updater.Core/Dataflow/IPropagatorBlock.h"
#include "Updater.Core/Dataflow/Internal/SourceCore.h"

#include <memory>
#include <vector>

namespace Updater::Core::Dataflow {

// Keeps what it is given and hands it on through its links, in arrival order.
template <class T>
class BufferBlock final : public IPropagatorBlock<T, T> {
public:
    explicit BufferBlock(const DataflowBlockOptions& options = {})
    {
        options.Validate();
        // source_ is already set here, because its default initialiser runs before the constructor
        // body. The callback keeps a weak_ptr, so a registered token does not prolong the core's
        // life.
        source_->Cancellation().Register(options.CancellationToken,
                                         [weak = std::weak_ptr<Internal::SourceCore<T>>(source_)] {
                                             if (auto source = weak.lock())
                                                 source->Finish(Internal::CompletionStatus::Canceled);
                                         });
    }

    DataflowMessageStatus OfferMessage(T& message) override { return source_->Offer(message); }
    void Complete() override { source_->Finish(); }

    void Fault(std::exception_ptr exception) override
    {
        // A null pointer would mean a fault that carries no error, so it is refused before the
        // core is touched.
        if (!exception)
            throw Common::ArgumentNullException("exception");
        source_->Finish(Internal::CompletionStatus::Faulted, exception);
    }

    QFuture<void> Completion() const override { return source_->Completion().Future(); }

    void OnCompletion(std::function<void(const std::exception_ptr&)> callback) override
    {
        source_->Completion().OnCompletion(std::move(callback));
    }

    DataflowLink LinkTo(std::shared_ptr<ITargetBlock<T>> target, const DataflowLinkOptions& linkOptions = {},
                        typename ISourceBlock<T>::Predicate predicate = {}) override
    {
        return source_->LinkTo(std::move(target), linkOptions, std::move(predicate));
    }

private:
    // Held by shared_ptr because the cancellation callback needs a weak_ptr to it.
    std::shared_ptr<Internal::SourceCore<T>> source_ = std::make_shared<Internal::SourceCore<T>>();
};

} // namespace Updater::Core::Dataflow
