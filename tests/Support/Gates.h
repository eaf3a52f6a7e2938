#pragma once

#include "Support/Deadline.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <source_location>
#include <string>

namespace TestSupport {

// Work item i calls Enter(i): it is marked started, then waits until its gate is open (gates of
// items that are not held are open from the start). Every wait ends after WaitLimit with a failure
// naming it: a held item then goes on as if its gate had opened, the test's own waits end the body.
class Gates {
public:
    explicit Gates(std::set<int> held = {}) : held_(std::move(held)) {}

    // A test body that ended early (a failed wait) lets every held item go before the gates go.
    ~Gates()
    {
        std::unique_lock lock(mutex_);
        held_.clear();
        changed_.notify_all();
        changed_.wait(lock, [&] { return waiting_ == 0; });
    }
    Gates(const Gates&) = delete;
    Gates& operator=(const Gates&) = delete;

    void Enter(int item, const std::source_location& where = std::source_location::current())
    {
        std::unique_lock lock(mutex_);
        started_.insert(item);
        ++waiting_;
        changed_.notify_all();
        WaitWithin(changed_, lock, [&] { return !held_.contains(item); }, "gate " + std::to_string(item) + " to open",
                   where);
        --waiting_;
        changed_.notify_all();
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

    void WaitStarted(const std::set<int>& items, const std::source_location& where = std::source_location::current())
    {
        std::unique_lock lock(mutex_);
        if (!WaitWithin(changed_, lock, [&] { return Contains(started_, items); }, "the start of items " + Names(items),
                        where))
            throw WaitTimedOut("the start of items " + Names(items));
    }

    void WaitLeft(const std::set<int>& items, const std::source_location& where = std::source_location::current())
    {
        std::unique_lock lock(mutex_);
        if (!WaitWithin(changed_, lock, [&] { return Contains(left_, items); }, "the end of items " + Names(items), where))
            throw WaitTimedOut("the end of items " + Names(items));
    }

private:
    static bool Contains(const std::set<int>& set, const std::set<int>& items)
    {
        for (int item : items)
            if (!set.contains(item))
                return false;
        return true;
    }

    static std::string Names(const std::set<int>& items)
    {
        std::string names;
        for (int item : items)
            names += (names.empty() ? "" : ", ") + std::to_string(item);
        return names;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<int> held_;
    std::set<int> started_;
    std::set<int> left_;
    int waiting_ = 0; // items inside Enter
};

} // namespace TestSupport
