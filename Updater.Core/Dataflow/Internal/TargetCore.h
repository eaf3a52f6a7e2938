#pragma once

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Dataflow/DataflowMessageStatus.h"
#include "Updater.Core/Dataflow/Internal/CancellationRegistration.h"
#include "Updater.Core/Dataflow/Internal/CompletionStatus.h"
#include "Updater.Core/Dataflow/Internal/Scheduler.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace Updater::Core::Dataflow::Internal {

// The input side of a stage that runs a delegate: the messages waiting and up to
// `maxParallelism` pool jobs working through them. A job exists only while there is work: when
// the queue is empty it ends, and a new message starts a new one.
//
// Each message gets a sequence number (0, 1, 2, ... in arrival order) that the owner uses to put
// the results back in order. A delegate that throws OperationCanceledException drops its message;
// any other error faults the stage: the waiting messages are dropped and, once the jobs under way
// have ended, the stage is done with that error.
template <class TInput>
class TargetCore : public std::enable_shared_from_this<TargetCore<TInput>> {
public:
    struct Handlers {
        // Runs the delegate for one message and hands its result on.
        std::function<void(TInput&&, std::uint64_t sequence)> process;
        // The message of this number gave nothing (its delegate was cancelled).
        std::function<void(std::uint64_t sequence)> skipped;
        // A fault or cancellation has begun.
        std::function<void(CompletionStatus, const std::exception_ptr&)> stopping;
        // Every message has been handled (or dropped) and no job runs any more.
        std::function<void(CompletionStatus, const std::exception_ptr&)> done;
    };

    TargetCore(std::int32_t maxParallelism, Handlers handlers)
        : maxParallelism_(maxParallelism), handlers_(std::move(handlers))
    {
    }

    DataflowMessageStatus Offer(TInput& message)
    {
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            if (declining_)
                return DataflowMessageStatus::DecliningPermanently;
            queue_.push_back(std::move(message));
            if (running_ < maxParallelism_) {
                ++running_;
                start = true;
            }
        }
        if (start)
            Scheduler::Post([self = this->shared_from_this()] { self->Work(); });
        return DataflowMessageStatus::Accepted;
    }

    void Complete()
    {
        bool finish = false;
        CompletionStatus status;
        std::exception_ptr error;
        {
            std::lock_guard lock(mutex_);
            declining_ = true;
            completeRequested_ = true;
            finish = ReadyLocked();
            status = status_;
            error = error_;
        }
        if (finish)
            handlers_.done(status, error);
    }

    void Fault(const std::exception_ptr& error) { Stop(CompletionStatus::Faulted, error); }
    void Cancel() { Stop(CompletionStatus::Canceled, {}); }

    CancellationRegistration& Cancellation() { return cancellation_; }

private:
    bool ReadyLocked()
    {
        if (done_ || running_ != 0)
            return false;
        if (!stopping_ && !(completeRequested_ && queue_.empty()))
            return false;
        done_ = true;
        return true;
    }

    void Stop(CompletionStatus status, const std::exception_ptr& error)
    {
        bool finish = false;
        CompletionStatus current;
        std::exception_ptr currentError;
        {
            std::lock_guard lock(mutex_);
            if (done_)
                return;
            if (status == CompletionStatus::Faulted && status_ != CompletionStatus::Faulted) {
                status_ = CompletionStatus::Faulted;
                error_ = error;
            } else if (status == CompletionStatus::Canceled && status_ == CompletionStatus::RanToCompletion) {
                status_ = CompletionStatus::Canceled;
            }
            stopping_ = true;
            declining_ = true;
            queue_.clear();
            current = status_;
            currentError = error_;
            finish = ReadyLocked();
        }
        handlers_.stopping(current, currentError);
        if (finish)
            handlers_.done(current, currentError);
    }

    void Work()
    {
        for (;;) {
            std::optional<TInput> message;
            std::uint64_t sequence = 0;
            {
                std::unique_lock lock(mutex_);
                if (stopping_ || queue_.empty()) {
                    --running_;
                    const bool finish = ReadyLocked();
                    const auto status = status_;
                    const auto error = error_;
                    lock.unlock();
                    if (finish)
                        handlers_.done(status, error);
                    return;
                }
                message.emplace(std::move(queue_.front()));
                queue_.pop_front();
                sequence = nextSequence_++;
            }
            try {
                handlers_.process(std::move(*message), sequence);
            } catch (const Common::OperationCanceledException&) {
                handlers_.skipped(sequence);
            } catch (...) {
                Fault(std::current_exception());
            }
        }
    }

    const std::int32_t maxParallelism_;
    const Handlers handlers_;
    std::mutex mutex_;
    std::deque<TInput> queue_;
    std::uint64_t nextSequence_ = 0;
    std::int32_t running_ = 0;
    bool declining_ = false;
    bool completeRequested_ = false;
    bool stopping_ = false;
    bool done_ = false;
    CompletionStatus status_ = CompletionStatus::RanToCompletion;
    std::exception_ptr error_;
    CancellationRegistration cancellation_;
};

} // namespace Updater::Core::Dataflow::Internal
