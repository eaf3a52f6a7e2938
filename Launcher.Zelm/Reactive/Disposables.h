#pragma once

#include "Updater.Core/Common/Subscription.h"

#include <functional>
#include <mutex>
#include <vector>

namespace Launcher::Zelm::Reactive {

// A set of subscriptions ended together. Once disposed it stays disposed: anything added later is
// disposed at once. Thread-safe.
class Disposables {
public:
    Disposables() = default;
    Disposables(const Disposables&) = delete;
    Disposables& operator=(const Disposables&) = delete;
    ~Disposables() { Dispose(); }

    void Add(Updater::Core::Common::Subscription subscription);
    void Add(std::function<void()> dispose);

    // Ends every subscription, the last added first.
    void Dispose();
    bool IsDisposed() const;
    std::size_t Count() const;

private:
    mutable std::mutex mutex_;
    bool disposed_ = false;
    std::vector<Updater::Core::Common::Subscription> items_;
};

} // namespace Launcher::Zelm::Reactive
