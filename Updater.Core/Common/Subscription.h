/*
 * Wraps an unsubscribe callback in a move-only handle that runs it at most once. Destruction, move
 * assignment and Dispose all end in Dispose, which empties the handle before calling. The handle
 * has no lock, so one object must not be used from several threads at once.
 */
#pragma once

#include <functional>
#include <utility>

namespace Updater::Core::Common {

// RAII handle of a listener registration: ends the registration when destroyed or disposed.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    // Exchanged for nullptr because a moved-from std::function is not guaranteed to be empty, and
    // the source must not unsubscribe too.
    Subscription(Subscription&& other) noexcept : unsubscribe_(std::exchange(other.unsubscribe_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            // The registration held so far is ended before the new one is taken over.
            Dispose();
            unsubscribe_ = std::exchange(other.unsubscribe_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Dispose(); }

    void Dispose()
    {
        // Emptied first, so a callback that gets back to this handle finds nothing left to run.
        if (auto unsubscribe = std::exchange(unsubscribe_, nullptr))
            unsubscribe();
    }

    bool IsActive() const noexcept { return static_cast<bool>(unsubscribe_); }

private:
    std::function<void()> unsubscribe_;
};

} // namespace Updater::Core::Common
