#pragma once

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Dataflow/DataflowLink.h"
#include "Updater.Core/Dataflow/DataflowLinkOptions.h"
#include "Updater.Core/Dataflow/ITargetBlock.h"
#include "Updater.Core/Dataflow/Internal/CancellationRegistration.h"
#include "Updater.Core/Dataflow/Internal/CompletionSource.h"
#include "Updater.Core/Dataflow/Internal/CompletionStatus.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Updater::Core::Dataflow::Internal {

// The output side of a stage: the messages waiting to be taken, the links they leave through and
// the stage's completion.
//
// One thread at a time offers messages (whoever added output or a link while nobody was offering);
// messages are offered head first, to the links in order, outside the lock. A head that no link
// takes goes back to the front and waits for a new link. Normal completion comes when the owner
// has finished and every message has been taken; a fault or cancellation drops what is waiting and
// completes as soon as the owner has finished its work under way.
template <class T>
class SourceCore : public std::enable_shared_from_this<SourceCore<T>> {
public:
    using Predicate = std::function<bool(const T&)>;

    // Called when offering fails (a predicate or target threw), to fault the owning stage.
    void SetFaultHandler(std::function<void(std::exception_ptr)> handler) { faultOwner_ = std::move(handler); }

    CompletionSource& Completion() { return completion_; }
    // Lives as long as the output side, which outlives the input side that feeds it.
    CancellationRegistration& Cancellation() { return cancellation_; }

    DataflowLink LinkTo(std::shared_ptr<ITargetBlock<T>> target, const DataflowLinkOptions& options,
                        Predicate predicate)
    {
        if (!target)
            throw Common::ArgumentNullException("target");
        options.Validate();
        auto link = std::make_shared<Link>();
        link->target = std::move(target);
        link->propagateCompletion = options.PropagateCompletion;
        link->predicate = std::move(predicate);
        link->remaining = options.MaxMessages;
        {
            std::unique_lock lock(mutex_);
            if (completed_) {
                const auto status = status_;
                const auto error = error_;
                lock.unlock();
                if (link->propagateCompletion)
                    PropagateCompletionTo(*link->target, status, error);
                return {};
            }
            link->id = ++lastLinkId_;
            if (options.Append)
                links_.push_back(link);
            else
                links_.insert(links_.begin(), link);
            linksChanged_ = true;
        }
        Propagate();
        return DataflowLink([weak = this->weak_from_this(), id = link->id] {
            if (auto self = weak.lock())
                self->Unlink(id);
        });
    }

    // Buffer input: taken unless the stage has stopped taking messages.
    DataflowMessageStatus Offer(T& message)
    {
        {
            std::lock_guard lock(mutex_);
            if (ownerDone_ || discarding_ || completed_)
                return DataflowMessageStatus::DecliningPermanently;
            queue_.push_back(std::move(message));
        }
        Propagate();
        return DataflowMessageStatus::Accepted;
    }

    // Output in the order given; ignored once the stage drops its output.
    void Add(std::vector<T> messages)
    {
        if (messages.empty())
            return;
        {
            std::lock_guard lock(mutex_);
            if (discarding_ || completed_)
                return;
            for (auto& message : messages)
                queue_.push_back(std::move(message));
        }
        // The moved-from array can be large (a fan-out of a whole list): gone before the offers.
        messages = std::vector<T>();
        Propagate();
    }

    // Output of input number `sequence` (numbered from 0 in arrival order; empty when that input
    // gave nothing). It leaves once the outputs of every earlier input have left.
    void AddOrdered(std::uint64_t sequence, std::vector<T> messages)
    {
        {
            std::lock_guard lock(mutex_);
            if (discarding_ || completed_)
                return;
            if (sequence != nextSequence_) {
                reorder_.emplace(sequence, std::move(messages));
                return;
            }
            for (auto& message : messages)
                queue_.push_back(std::move(message));
            ++nextSequence_;
            for (auto it = reorder_.begin(); it != reorder_.end() && it->first == nextSequence_;
                 it = reorder_.erase(it), ++nextSequence_) {
                for (auto& message : it->second)
                    queue_.push_back(std::move(message));
            }
        }
        messages = std::vector<T>();
        Propagate();
    }

    // Stops the output now: what waits is dropped and nothing more is added. The stage completes
    // with this outcome once its owner has finished (a fault outranks a cancellation).
    void Fail(CompletionStatus status, const std::exception_ptr& error)
    {
        bool finalize = false;
        {
            std::lock_guard lock(mutex_);
            if (completed_)
                return;
            Record(status, error);
            finalize = ReadyToCompleteLocked();
        }
        if (finalize)
            Finalize();
    }

    // The owner adds nothing more.
    void Finish(CompletionStatus status = CompletionStatus::RanToCompletion, const std::exception_ptr& error = {})
    {
        bool finalize = false;
        {
            std::lock_guard lock(mutex_);
            if (completed_)
                return;
            ownerDone_ = true;
            if (status != CompletionStatus::RanToCompletion)
                Record(status, error);
            finalize = ReadyToCompleteLocked();
        }
        if (finalize)
            Finalize();
    }

private:
    struct Link {
        std::uint64_t id = 0;
        std::shared_ptr<ITargetBlock<T>> target;
        bool propagateCompletion = false;
        Predicate predicate;
        std::int32_t remaining = DataflowBlockOptions::Unbounded; // guarded by the source's mutex
    };

    void Record(CompletionStatus status, const std::exception_ptr& error)
    {
        if (status == CompletionStatus::Faulted && status_ != CompletionStatus::Faulted) {
            status_ = CompletionStatus::Faulted;
            error_ = error;
        } else if (status == CompletionStatus::Canceled && status_ == CompletionStatus::RanToCompletion) {
            status_ = CompletionStatus::Canceled;
        }
        discarding_ = true;
        queue_.clear();
        reorder_.clear();
    }

    bool ReadyToCompleteLocked()
    {
        if (completed_ || propagating_ || !ownerDone_)
            return false;
        if (status_ == CompletionStatus::RanToCompletion && (!queue_.empty() || !reorder_.empty()))
            return false;
        completed_ = true;
        return true;
    }

    void Finalize()
    {
        std::vector<std::shared_ptr<Link>> links;
        CompletionStatus status;
        std::exception_ptr error;
        {
            std::lock_guard lock(mutex_);
            links.swap(links_);
            status = status_;
            error = error_;
        }
        completion_.Set(status, error);
        for (const auto& link : links)
            if (link->propagateCompletion)
                PropagateCompletionTo(*link->target, status, error);
    }

    static void PropagateCompletionTo(ITargetBlock<T>& target, CompletionStatus status, const std::exception_ptr& error)
    {
        if (status == CompletionStatus::Faulted)
            target.Fault(error);
        else
            target.Complete();
    }

    void Unlink(std::uint64_t id)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(links_, [id](const auto& link) { return link->id == id; });
    }

    void Propagate()
    {
        std::unique_lock lock(mutex_);
        if (propagating_)
            return; // the thread that offers now will see what was added
        propagating_ = true;
        std::exception_ptr failure;
        while (!completed_ && !discarding_ && !queue_.empty() && !links_.empty()) {
            linksChanged_ = false;
            T message = std::move(queue_.front());
            queue_.pop_front();
            const auto links = links_;
            lock.unlock();

            std::shared_ptr<Link> taker;
            std::vector<std::uint64_t> refused;
            try {
                for (const auto& link : links) {
                    if (link->predicate && !link->predicate(message))
                        continue;
                    const auto status = link->target->OfferMessage(message);
                    if (status == DataflowMessageStatus::Accepted) {
                        taker = link;
                        break;
                    }
                    if (status == DataflowMessageStatus::DecliningPermanently)
                        refused.push_back(link->id);
                }
            } catch (...) {
                failure = std::current_exception();
            }

            lock.lock();
            if (failure)
                break;
            if (!refused.empty())
                std::erase_if(links_, [&](const auto& link) {
                    return std::find(refused.begin(), refused.end(), link->id) != refused.end();
                });
            if (taker) {
                if (taker->remaining != DataflowBlockOptions::Unbounded && --taker->remaining == 0)
                    std::erase_if(links_, [&](const auto& link) { return link == taker; });
                continue;
            }
            if (discarding_ || completed_)
                break;
            queue_.push_front(std::move(message));
            if (!linksChanged_ && refused.empty())
                break; // nobody takes it: it waits for a new link
        }
        propagating_ = false;
        const bool finalize = ReadyToCompleteLocked();
        lock.unlock();
        if (failure) {
            if (faultOwner_)
                faultOwner_(failure);
            else
                Finish(CompletionStatus::Faulted, failure);
        }
        if (finalize)
            Finalize();
    }

    std::mutex mutex_;
    std::deque<T> queue_;
    std::map<std::uint64_t, std::vector<T>> reorder_;
    std::uint64_t nextSequence_ = 0;
    std::vector<std::shared_ptr<Link>> links_;
    std::uint64_t lastLinkId_ = 0;
    bool propagating_ = false;
    bool linksChanged_ = false;
    bool ownerDone_ = false;
    bool discarding_ = false;
    bool completed_ = false;
    CompletionStatus status_ = CompletionStatus::RanToCompletion;
    std::exception_ptr error_;
    std::function<void(std::exception_ptr)> faultOwner_;
    CompletionSource completion_;
    CancellationRegistration cancellation_;
};

} // namespace Updater::Core::Dataflow::Internal
