/*
 * Collects subscriptions under a lock but ends them outside it, so a dispose action may call back
 * into the same object without deadlocking.
 */
#include "Launcher.Zelm/Reactive/Disposables.h"

namespace Launcher::Zelm::Reactive {

using Updater::Core::Common::Subscription;

void Disposables::Add(Subscription subscription)
{
    {
        std::lock_guard lock(mutex_);
        if (!disposed_) {
            items_.push_back(std::move(subscription));
            return;
        }
    }
    subscription.Dispose();
}

void Disposables::Add(std::function<void()> dispose)
{
    Add(Subscription(std::move(dispose)));
}

void Disposables::Dispose()
{
    std::vector<Subscription> items;
    {
        std::lock_guard lock(mutex_);
        disposed_ = true;
        // Emptying items_ under the lock means a repeated or concurrent Dispose finds nothing to
        // end twice.
        items.swap(items_);
    }
    // Ended one by one because a vector's own destruction promises no such order.
    while (!items.empty()) {
        items.back().Dispose();
        items.pop_back();
    }
}

bool Disposables::IsDisposed() const
{
    std::lock_guard lock(mutex_);
    return disposed_;
}

std::size_t Disposables::Count() const
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

} // namespace Launcher::Zelm::Reactive
