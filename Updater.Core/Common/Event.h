/*
 * Keeps an immutable handler list that Add and Remove replace with a changed copy under the mutex.
 * Invoke picks up the current list under that mutex and calls the handlers after releasing it, so
 * a handler may itself add, remove or raise without deadlock. The list sits in a shared State, to
 * which subscriptions hold only weak references.
 */
#pragma once

// A thread-safe event of (sender, arguments). Handlers are called on the raising thread, outside
// the registry's lock, in subscription order; several threads may raise at once.

#include "Updater.Core/Common/Subscription.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Updater::Core::Common {

template <class Args>
class Event {
public:
    using Handler = std::function<void(const void* sender, const Args& args)>;
    using HandlerId = std::uint64_t;

    HandlerId Add(Handler handler)
    {
        std::lock_guard lock(state_->mutex);
        const HandlerId id = ++state_->lastId;
        // Copied rather than changed in place, because a running Invoke may still be walking the
        // old list.
        auto handlers = std::make_shared<Handlers>(*state_->handlers);
        handlers->push_back({id, std::make_shared<Handler>(std::move(handler))});
        state_->handlers = std::move(handlers);
        return id;
    }

    void Remove(HandlerId id) { state_->Remove(id); }

    // Add with an RAII handle; the handle may outlive the event.
    [[nodiscard]] Subscription Subscribe(Handler handler)
    {
        const HandlerId id = Add(std::move(handler));
        // The weak reference lets the state die with the event; disposing the handle after that
        // does nothing.
        return Subscription([weak = std::weak_ptr<State>(state_), id] {
            if (auto state = weak.lock())
                state->Remove(id);
        });
    }

    bool HasListeners() const
    {
        std::lock_guard lock(state_->mutex);
        return !state_->handlers->empty();
    }

    void Invoke(const void* sender, const Args& args) const
    {
        std::shared_ptr<const Handlers> snapshot;
        {
            std::lock_guard lock(state_->mutex);
            snapshot = state_->handlers;
        }
        // A handler removed during this loop is still called if its turn comes, and one added
        // meanwhile waits for the next Invoke. An exception from a handler leaves the loop and
        // skips the remaining ones.
        for (const auto& entry : *snapshot)
            (*entry.handler)(sender, args);
    }

private:
    struct Entry {
        HandlerId id;
        // Shared, so copying the list copies pointers and not the callables with their captures.
        std::shared_ptr<Handler> handler;
    };
    using Handlers = std::vector<Entry>;

    struct State {
        mutable std::mutex mutex;
        HandlerId lastId = 0;
        std::shared_ptr<const Handlers> handlers = std::make_shared<Handlers>();

        void Remove(HandlerId id)
        {
            std::lock_guard lock(mutex);
            auto handlers = std::make_shared<Handlers>(*this->handlers);
            // An unknown or already removed id matches nothing and leaves the handlers as they
            // were.
            std::erase_if(*handlers, [id](const Entry& e) { return e.id == id; });
            this->handlers = std::move(handlers);
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace Updater::Core::Common
