#pragma once

#include <condition_variable>
#include <mutex>
#include <set>

namespace TestSupport {

// Work item i calls Enter(i): it is marked started, then waits until its gate is open (gates of
// items that are not held are open from the start).
class Gates {
public:
    explicit Gates(std::set<int> held = {}) : held_(std::move(held)) {}

    void Enter(int item)
    {
        std::unique_lock lock(mutex_);
        started_.insert(item);
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_.contains(item); });
    }

    void Leave(int item)
    {
        std::lock_guard lock(mutex_);
        left_.insert(item);
        changed_.notify_all();
    }

    void Open(int item)
    {
        std::lock_guard lock(mutex_);
        held_.erase(item);
        changed_.notify_all();
    }

    void WaitStarted(const std::set<int>& items)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            for (int item : items)
                if (!started_.contains(item))
                    return false;
            return true;
        });
    }

    void WaitLeft(const std::set<int>& items)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            for (int item : items)
                if (!left_.contains(item))
                    return false;
            return true;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<int> held_;
    std::set<int> started_;
    std::set<int> left_;
};

} // namespace TestSupport
