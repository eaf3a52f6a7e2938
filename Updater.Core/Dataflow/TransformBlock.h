#pragma once

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Dataflow/ExecutionDataflowBlockOptions.h"
#include "Updater.Core/Dataflow/IPropagatorBlock.h"
#include "Updater.Core/Dataflow/Internal/SourceCore.h"
#include "Updater.Core/Dataflow/Internal/TargetCore.h"

#include <functional>
#include <memory>
#include <vector>

namespace Updater::Core::Dataflow {

// Runs the delegate on each message, on pool threads, up to MaxDegreeOfParallelism at once, and
// hands each result on. The delegate is synchronous: the stages' work is file and network I/O
// that blocks its own thread only, and no delegate waits for another stage. An
// OperationCanceledException from the delegate drops that message; any other error faults the stage.
template <class TInput, class TOutput>
class TransformBlock final : public IPropagatorBlock<TInput, TOutput> {
public:
    using Transform = std::function<TOutput(TInput)>;

    explicit TransformBlock(Transform transform, const ExecutionDataflowBlockOptions& options = {})
    {
        if (!transform)
            throw Common::ArgumentNullException("transform");
        options.Validate();
        const bool reorder = options.EnsureOrdered && options.EffectiveParallelism() > 1;
        auto source = source_;
        typename Internal::TargetCore<TInput>::Handlers handlers;
        handlers.process = [transform = std::move(transform), source, reorder](TInput&& input, std::uint64_t sequence) {
            std::vector<TOutput> output;
            output.push_back(transform(std::move(input)));
            if (reorder)
                source->AddOrdered(sequence, std::move(output));
            else
                source->Add(std::move(output));
        };
        handlers.skipped = [source, reorder](std::uint64_t sequence) {
            if (reorder)
                source->AddOrdered(sequence, {});
        };
        handlers.stopping = [source](Internal::CompletionStatus status, const std::exception_ptr& error) {
            source->Fail(status, error);
        };
        handlers.done = [source](Internal::CompletionStatus status, const std::exception_ptr& error) {
            source->Finish(status, error);
        };
        target_ = std::make_shared<Internal::TargetCore<TInput>>(options.EffectiveParallelism(), std::move(handlers));
        std::weak_ptr<Internal::TargetCore<TInput>> weakTarget = target_;
        source_->SetFaultHandler([weakTarget](std::exception_ptr error) {
            if (auto target = weakTarget.lock())
                target->Fault(error);
        });
        source_->Cancellation().Register(
            options.CancellationToken,
            [weakSource = std::weak_ptr<Internal::SourceCore<TOutput>>(source_), weakTarget] {
                // Both first: once the stage's last owner lets go, this callback itself is destroyed,
                // so nothing of it may be read after the first release.
                const auto source = weakSource.lock();
                const auto target = weakTarget.lock();
                if (source)
                    source->Fail(Internal::CompletionStatus::Canceled, {});
                if (target)
                    target->Cancel();
            });
    }

    DataflowMessageStatus OfferMessage(TInput& message) override { return target_->Offer(message); }
    void Complete() override { target_->Complete(); }

    void Fault(std::exception_ptr exception) override
    {
        if (!exception)
            throw Common::ArgumentNullException("exception");
        target_->Fault(exception);
    }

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

private:
    std::shared_ptr<Internal::SourceCore<TOutput>> source_ = std::make_shared<Internal::SourceCore<TOutput>>();
    std::shared_ptr<Internal::TargetCore<TInput>> target_;
};

} // namespace Updater::Core::Dataflow
