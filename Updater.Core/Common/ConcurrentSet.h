#pragma once

// A set that several threads add to and read at once, under one mutex.

#include <mutex>
#include <unordered_set>
#include <utility>

namespace Updater::Core::Common {

template <class T>
class ConcurrentSet {
public:
    void Add(T value)
    {
        std::lock_guard lock(mutex_);
        values_.insert(std::move(value));
    }

    bool Contains(const T& value) const
    {
        std::lock_guard lock(mutex_);
        return values_.contains(value);
    }

    std::unordered_set<T> Snapshot() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_set<T> values_;
};

} // namespace Updater::Core::Common
