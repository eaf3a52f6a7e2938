/*
 * Keeps each accepted message in a list under one mutex and signals a condition variable, so a
 * test thread can wait for a count and then read a copy. Complete and Fault both go through
 * Finish, which first closes the target to further messages and then settles the completion that
 * Completion and OnCompletion expose.
 */
#pragma once

// A dataflow target that records what it is offered, on the offering thread, and completes when it
// is completed or faulted.

#include "Support/Deadline.h"

#include "Updater.Core/Dataflow/ITargetBlock.h"
#include "Updater.Core/Dataflow/Internal/CompletionSource.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

namespace TestSupport {

template <class T>
class RecordingTarget final : public Updater::Core::Dataflow::ITargetBlock<T> {
public:
    using Status = Updater::Core::Dataflow::DataflowMessageStatus;

    Status OfferMessage(T& message) override
    {
        std::lock_guard lock(mutex_);
        // A declined message is not moved from, so the offering block still holds it intact.
        if (completed_)
            return Status::DecliningPermanently;
        messages_.push_back(std::move(message));
        changed_.notify_all();
        return Status::Accepted;
    }

    void Complete() override { Finish({}); }
    void Fault(std::exception_ptr exception) override { Finish(exception); }
    QFuture<void> Completion() const override { return completion_.Future(); }
    void OnCompletion(std::function<void(const std::exception_ptr&)> callback) override
    {
        completion_.OnCompletion(std::move(callback));
    }

    // Returns a copy made under the lock, so later offers do not change what the test is looking
    // at; T must be copyable for this call.
    std::vector<T> Messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }

    bool Completed() const
    {
        std::lock_guard lock(mutex_);
        return completed_;
    }

    void WaitForCount(std::size_t count, const std::source_location& where = std::source_location::current()) const
    {
        std::unique_lock lock(mutex_);
        const std::string what = std::to_string(count) + " message(s) offered to the target";
        if (!WaitWithin(changed_, lock, [&] { return messages_.size() >= count; }, what, where))
            throw WaitTimedOut(what);
    }

private:
    // The flag is set under the lock, but the completion is settled after the lock is released: a
    // callback run from Set that called Messages or Completed would otherwise deadlock on mutex_.
    // Completed can therefore be true shortly before the future ends.
    void Finish(const std::exception_ptr& error)
    {
        {
            std::lock_guard lock(mutex_);
            completed_ = true;
        }
        completion_.Set(error ? Updater::Core::Dataflow::Internal::CompletionStatus::Faulted
                              : Updater::Core::Dataflow::Internal::CompletionStatus::RanToCompletion,
                        error);
    }

    // Mutable because the const readers and WaitForCount lock it too.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<T> messages_;
    bool completed_ = false;
    mutable Updater::Core::Dataflow::Internal::CompletionSource completion_;
};

} // namespace TestSupport
