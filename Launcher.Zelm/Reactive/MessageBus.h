#pragma once

#include "Launcher.Zelm/Reactive/UiScheduler.h"

#include "Updater.Core/Common/Subject.h"
#include "Updater.Core/Common/Subscription.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace Launcher::Zelm::Reactive {

// The application-wide bus of message records, keyed by record type. A listener receives the
// messages sent after it subscribed; nothing is replayed. Handler exceptions are not caught.
class MessageBus {
public:
    static MessageBus& Current();

    template <class T>
    void SendMessage(const T& message)
    {
        Stream<T>().OnNext(message);
    }

    // Delivers on the sending thread.
    template <class T>
    [[nodiscard]] Updater::Core::Common::Subscription Listen(std::function<void(const T&)> handler)
    {
        return Stream<T>().Subscribe(std::move(handler));
    }

    // Delivers on the UI thread, one message at a time, in the order they were sent. An optional
    // filter runs first, on the sending thread.
    template <class T>
    [[nodiscard]] Updater::Core::Common::Subscription ListenOnUiThread(std::function<void(const T&)> handler,
        std::function<bool(const T&)> filter = {})
    {
        // The handler outlives the subscription until posted calls have run; they stop calling it
        // once the subscription has ended.
        auto state = std::make_shared<Delivery<T>>(std::move(handler));
        auto subscription = Stream<T>().Subscribe([state, filter = std::move(filter)](const T& message) {
            if (filter && !filter(message))
                return;
            UiScheduler::Post([state, message] {
                if (state->active)
                    state->handler(message);
            });
        });
        return Updater::Core::Common::Subscription(
            [state, subscription = std::make_shared<Updater::Core::Common::Subscription>(std::move(subscription))] {
                state->active = false;
                subscription->Dispose();
            });
    }

private:
    template <class T>
    struct Delivery {
        explicit Delivery(std::function<void(const T&)> h) : handler(std::move(h)) {}
        std::function<void(const T&)> handler;
        std::atomic<bool> active{true};
    };

    template <class T>
    Updater::Core::Common::Subject<T>& Stream()
    {
        std::lock_guard lock(mutex_);
        auto& slot = streams_[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<Updater::Core::Common::Subject<T>>();
        return *std::static_pointer_cast<Updater::Core::Common::Subject<T>>(slot);
    }

    std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> streams_;
};

} // namespace Launcher::Zelm::Reactive
