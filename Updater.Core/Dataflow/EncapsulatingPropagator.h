#pragma once

#include "Updater.Core/Dataflow/IPropagatorBlock.h"

#include <memory>
#include <utility>

namespace Updater::Core::Dataflow {

// One stage made of a target (the side that takes messages) and a source (the side that hands
// them on); how the two are joined inside is the maker's business. Its completion is the source's.
template <class TInput, class TOutput>
class EncapsulatingPropagator final : public IPropagatorBlock<TInput, TOutput> {
public:
    EncapsulatingPropagator(std::shared_ptr<ITargetBlock<TInput>> target, std::shared_ptr<ISourceBlock<TOutput>> source)
        : target_(std::move(target)), source_(std::move(source))
    {
    }

    DataflowMessageStatus OfferMessage(TInput& message) override { return target_->OfferMessage(message); }
    void Complete() override { target_->Complete(); }
    void Fault(std::exception_ptr exception) override { target_->Fault(std::move(exception)); }
    QFuture<void> Completion() const override { return source_->Completion(); }

    void OnCompletion(std::function<void(const std::exception_ptr&)> callback) override
    {
        source_->OnCompletion(std::move(callback));
    }

    DataflowLink LinkTo(std::shared_ptr<ITargetBlock<TOutput>> target, const DataflowLinkOptions& linkOptions = {},
                        typename ISourceBlock<TOutput>::Predicate predicate = {}) override
    {
        return source_->LinkTo(std::move(target), linkOptions, std::move(predicate));
    }

private:
    std::shared_ptr<ITargetBlock<TInput>> target_;
    std::shared_ptr<ISourceBlock<TOutput>> source_;
};

} // namespace Updater::Core::Dataflow
