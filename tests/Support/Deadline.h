#pragma once

// The bound of every wait in the tests. A fault that keeps a wait from ending fails the test after
// WaitLimit with a line naming what it waited for (and where), instead of hanging the program.
// Nothing is asserted about time otherwise: a wait that ends in time is a pass whatever it took.

#include "Updater.Core/Common/Tasks.h"

#include <QFuture>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>

namespace TestSupport {

inline constexpr std::chrono::seconds WaitLimit{30};

inline std::chrono::steady_clock::time_point WaitDeadline()
{
    return std::chrono::steady_clock::now() + WaitLimit;
}

// The exception that ends a test body whose wait found no end.
class WaitTimedOut : public std::runtime_error {
public:
    explicit WaitTimedOut(const std::string& what) : std::runtime_error(Text(what)) {}

    static std::string Text(const std::string& what)
    {
        return "no end within " + std::to_string(WaitLimit.count()) + " s of the wait for " + what;
    }
};

// Records the failure (from any thread) and lets the caller go on: for waits on worker threads,
// which must end so that the test can.
inline void ReportTimeout(const std::string& what, const std::source_location& where)
{
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << WaitTimedOut::Text(what);
}

// Records the failure and ends the test body (on the test's thread).
[[noreturn]] inline void TimedOut(const std::string& what, const std::source_location& where)
{
    ReportTimeout(what, where);
    throw WaitTimedOut(what);
}

// condition_variable::wait with the deadline; false when it passed (the failure is recorded).
template <class Predicate>
bool WaitWithin(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Predicate ready,
                const std::string& what, const std::source_location& where = std::source_location::current())
{
    if (changed.wait_until(lock, WaitDeadline(), std::move(ready)))
        return true;
    ReportTimeout(what, where);
    return false;
}

// Tasks::Await with the deadline: the future's result, or its error rethrown with its own type.
// The wait itself happens on a helper thread, so no event of the caller's thread runs meanwhile
// (as with Tasks::Await); a future that never ends leaves that thread behind in a failed test.
template <class T>
T Await(QFuture<T> future, const std::string& what = "a task",
        const std::source_location& where = std::source_location::current())
{
    if (!future.isFinished()) {
        struct Done {
            std::mutex mutex;
            std::condition_variable changed;
            bool finished = false;
        };
        auto done = std::make_shared<Done>();
        std::thread([future, done]() mutable {
            try {
                future.waitForFinished();
            } catch (...) {
            }
            std::lock_guard lock(done->mutex);
            done->finished = true;
            done->changed.notify_all();
        }).detach();
        std::unique_lock lock(done->mutex);
        if (!done->changed.wait_until(lock, WaitDeadline(), [&] { return done->finished; }))
            TimedOut(what, where);
    }
    return Updater::Core::Common::Tasks::Await(std::move(future));
}

} // namespace TestSupport
