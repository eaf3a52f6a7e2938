/*
 * Settles a stage's outcome once and tells everyone waiting. Set fixes the outcome under the
 * mutex, then finishes the future and runs the callbacks outside it; OnCompletion queues a
 * callback until then and afterwards calls it directly.
 */
#include "Updater.Core/Dataflow/Internal/CompletionSource.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

namespace Updater::Core::Dataflow::Internal {

CompletionSource::CompletionSource() : future_(promise_.future())
{
    promise_.start();
}

CompletionSource::~CompletionSource()
{
    // Has no effect after an earlier Set, because done_ is already true.
    Set(CompletionStatus::Canceled, {});
}

void CompletionSource::Set(CompletionStatus status, const std::exception_ptr& error)
{
    std::exception_ptr outcome;
    if (status == CompletionStatus::Faulted)
        outcome = error;
    else if (status == CompletionStatus::Canceled)
        outcome = std::make_exception_ptr(Common::OperationCanceledException());

    std::vector<Callback> callbacks;
    {
        std::lock_guard lock(mutex_);
        if (done_)
            return;
        done_ = true;
        error_ = outcome;
        // Taken in the same locked step that sets done_, so a callback is either in this list or
        // called by OnCompletion, never both or neither.
        callbacks.swap(callbacks_);
    }
    Common::Tasks::MarkOutcome();
    if (outcome)
        promise_.setException(outcome);
    promise_.finish();
    // The mutex is free here, so a callback may call OnCompletion again without deadlock.
    for (const auto& callback : callbacks)
        callback(outcome);
}

void CompletionSource::OnCompletion(Callback callback)
{
    std::exception_ptr outcome;
    {
        std::lock_guard lock(mutex_);
        if (!done_) {
            callbacks_.push_back(std::move(callback));
            return;
        }
        outcome = error_;
    }
    callback(outcome);
}

} // namespace Updater::Core::Dataflow::Internal
