/*
 * Publishes values to a list of observers that is replaced, never edited, under a mutex. OnNext
 * works on a snapshot of the list, while OnError and OnCompleted both go through Stop, which marks
 * the stream as ended and takes the list away. Callbacks run outside the lock, so an observer may
 * subscribe, unsubscribe or publish from within one.
 */
#pragma once

// A hot observable stream: subscribers see the values published after they subscribed, on the
// publishing thread. OnError and OnCompleted end the stream; later calls are ignored.

#include "Updater.Core/Common/Subscription.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Updater::Core::Common {

template <class T>
class Subject {
public:
    // Each callback may be left empty; the publishing methods skip those that are not set.
    struct Observer {
        std::function<void(const T&)> OnNext;
        std::function<void(std::exception_ptr)> OnError;
        std::function<void()> OnCompleted;
    };

    [[nodiscard]] Subscription Subscribe(Observer observer)
    {
        std::lock_guard lock(state_->mutex);
        // After the end the observer is dropped and gets an inactive handle; it is not told that
        // the stream has ended, nor how.
        if (state_->stopped)
            return {};
        const auto id = ++state_->lastId;
        auto observers = std::make_shared<Observers>(*state_->observers);
        observers->push_back({id, std::make_shared<Observer>(std::move(observer))});
        state_->observers = std::move(observers);
        // Holding the state weakly lets the handle outlive the subject; disposing it then has no
        // effect.
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock())
                state->Remove(id);
        });
    }

    [[nodiscard]] Subscription Subscribe(std::function<void(const T&)> onNext)
    {
        // An observer made this way gets no notice of an error or of completion.
        return Subscribe(Observer{std::move(onNext), {}, {}});
    }

    bool HasObservers() const
    {
        std::lock_guard lock(state_->mutex);
        return !state_->observers->empty();
    }

    void OnNext(const T& value) const
    {
        // The snapshot keeps the observers alive during the loop, even if one unsubscribes; such
        // an observer can still receive this value. An exception from a callback ends the loop.
        const auto observers = Snapshot();
        for (const auto& entry : *observers)
            if (entry.observer->OnNext)
                entry.observer->OnNext(value);
    }

    void OnError(std::exception_ptr error)
    {
        // If the stream has already ended, Stop gives an empty list and the error goes nowhere.
        const auto observers = Stop();
        for (const auto& entry : *observers)
            if (entry.observer->OnError)
                entry.observer->OnError(error);
    }

    void OnCompleted()
    {
        const auto observers = Stop();
        for (const auto& entry : *observers)
            if (entry.observer->OnCompleted)
                entry.observer->OnCompleted();
    }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Observer> observer;
    };
    using Observers = std::vector<Entry>;

    struct State {
        mutable std::mutex mutex;
        std::uint64_t lastId = 0;
        bool stopped = false;
        // Never null, even after Stop, so readers dereference it without a check.
        std::shared_ptr<const Observers> observers = std::make_shared<Observers>();

        void Remove(std::uint64_t id)
        {
            std::lock_guard lock(mutex);
            auto next = std::make_shared<Observers>(*observers);
            std::erase_if(*next, [id](const Entry& e) { return e.id == id; });
            observers = std::move(next);
        }
    };

    std::shared_ptr<const Observers> Snapshot() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->observers;
    }

    // Testing and setting the flag under one lock gives the observers to a single caller: when
    // OnError and OnCompleted race, only the first one reaches them. The exchange also releases
    // the subject's hold on the observers.
    std::shared_ptr<const Observers> Stop()
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopped)
            return std::make_shared<Observers>();
        state_->stopped = true;
        return std::exchange(state_->observers, std::make_shared<Observers>());
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace Updater::Core::Common
