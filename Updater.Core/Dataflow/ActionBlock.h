/*
 * Adapts a delegate to the shared target core. The constructor validates its arguments, wraps the
 * delegate in a set of handlers and gives them to a TargetCore together with the parallelism. The
 * core's final status goes through the done handler into the completion source, which serves both
 * Completion and OnCompletion.
 */
#pragma once

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Dataflow/ExecutionDataflowBlockOptions.h"
#include "Updater.Core/Dataflow/ITargetBlock.h"
#include "Updater.Core/Dataflow/Internal/CompletionSource.h"
#include "Updater.Core/Dataflow/Internal/TargetBlockBase.h"
#include "Updater.Core/Dataflow/Internal/TargetCore.h"

#include <functional>
#include <memory>

namespace Updater::Core::Dataflow {

// Runs the delegate on each message, on pool threads, up to MaxDegreeOfParallelism at once.
// Completes once it has been completed and every message has been handled.
template <class TInput>
class ActionBlock final : public Internal::TargetBlockBase<TInput, ITargetBlock<TInput>> {
public:
    using Action = std::function<void(TInput)>;

    explicit ActionBlock(Action action, const ExecutionDataflowBlockOptions& options = {})
    {
        if (!action)
            throw Common::ArgumentNullException("action");
        options.Validate();
        // The done handler holds its own shared_ptr instead of this, so it can still report the
        // outcome after the block object is gone.
        auto completion = completion_;
        typename Internal::TargetCore<TInput>::Handlers handlers;
        handlers.process = [action = std::move(action)](TInput&& input, std::uint64_t) { action(std::move(input)); };
        // This block has no output, so a skipped message and the stopping phase need no work here;
        // done alone reports the end.
        handlers.skipped = [](std::uint64_t) {};
        handlers.stopping = [](Internal::CompletionStatus, const std::exception_ptr&) {};
        handlers.done = [completion](Internal::CompletionStatus status, const std::exception_ptr& error) {
            completion->Set(status, error);
        };
        this->target_ =
            std::make_shared<Internal::TargetCore<TInput>>(options.EffectiveParallelism(), std::move(handlers));
        // The token's callback holds only a weak_ptr, so it does not keep the core alive; once the
        // core is gone, cancelling does nothing.
        this->target_->Cancellation().Register(options.CancellationToken,
                                               [weak = std::weak_ptr<Internal::TargetCore<TInput>>(this->target_)] {
                                                   if (auto target = weak.lock())
                                                       target->Cancel();
                                               });
    }

    QFuture<void> Completion() const override { return completion_->Future(); }

    void OnCompletion(std::function<void(const std::exception_ptr&)> callback) override
    {
        completion_->OnCompletion(std::move(callback));
    }

private:
    std::shared_ptr<Internal::CompletionSource> completion_ = std::make_shared<Internal::CompletionSource>();
};

} // namespace Updater::Core::Dataflow
