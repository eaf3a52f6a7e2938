#pragma once

#include "Updater.Core/Dataflow/ExecutionDataflowBlockOptions.h"
#include "Updater.Core/Dataflow/IPropagatorBlock.h"
#include "Updater.Core/Dataflow/Internal/SourceCore.h"
#include "Updater.Core/Dataflow/Internal/TargetBlockBase.h"
#include "Updater.Core/Dataflow/Internal/TargetCore.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Updater::Core::Dataflow::Internal {

// A stage that runs a delegate on each message and hands on what it gives: a TargetCore runs the
// delegate, a SourceCore puts the results back in order (with EnsureOrdered) and offers them.
// The derived stage only says how one input becomes its outputs.
template <class TInput, class TOutput>
class PropagatorCore : public TargetBlockBase<TInput, IPropagatorBlock<TInput, TOutput>> {
public:
    QFuture<void> Completion() const override { return source_->Completion().Future(); }

    void OnCompletion(std::function<void(const std::exception_ptr&)> callback) override
    {
        source_->Completion().OnCompletion(std::move(callback));
    }

    DataflowLink LinkTo(std::shared_ptr<ITargetBlock<TOutput>> target, const DataflowLinkOptions& linkOptions = {},
                        typename ISourceBlock<TOutput>::Predicate predicate = {}) override
    {
        return source_->LinkTo(std::move(target), linkOptions, std::move(predicate));
    }

protected:
    // `produce(TInput&&)` gives the outputs of one message as a std::vector<TOutput>.
    template <class Produce>
    PropagatorCore(Produce produce, const ExecutionDataflowBlockOptions& options)
    {
        options.Validate();
        const bool reorder = options.EnsureOrdered && options.EffectiveParallelism() > 1;
        auto source = source_;
        typename TargetCore<TInput>::Handlers handlers;
        handlers.process = [produce = std::move(produce), source, reorder](TInput&& input, std::uint64_t sequence) {
            std::vector<TOutput> output = produce(std::move(input));
            if (reorder)
                source->AddOrdered(sequence, std::move(output));
            else
                source->Add(std::move(output));
        };
        handlers.skipped = [source, reorder](std::uint64_t sequence) {
            if (reorder)
                source->AddOrdered(sequence, {});
        };
        handlers.stopping = [source](CompletionStatus status, const std::exception_ptr& error) {
            source->Fail(status, error);
        };
        handlers.done = [source](CompletionStatus status, const std::exception_ptr& error) {
            source->Finish(status, error);
        };
        this->target_ = std::make_shared<TargetCore<TInput>>(options.EffectiveParallelism(), std::move(handlers));
        std::weak_ptr<TargetCore<TInput>> weakTarget = this->target_;
        source_->SetFaultHandler([weakTarget](std::exception_ptr error) {
            if (auto target = weakTarget.lock())
                target->Fault(error);
        });
        source_->Cancellation().Register(
            options.CancellationToken, [weakSource = std::weak_ptr<SourceCore<TOutput>>(source_), weakTarget] {
                // Both first: once the stage's last owner lets go, this callback itself is destroyed,
                // so nothing of it may be read after the first release.
                const auto source = weakSource.lock();
                const auto target = weakTarget.lock();
                if (source)
                    source->Fail(CompletionStatus::Canceled, {});
                if (target)
                    target->Cancel();
            });
    }

private:
    std::shared_ptr<SourceCore<TOutput>> source_ = std::make_shared<SourceCore<TOutput>>();
};

} // namespace Updater::Core::Dataflow::Internal
