/*
 * Checks the task helpers: results and typed errors pass through Await, waits nested in pool
 * threads finish, delays end by due time, and failures nobody awaits reach the unobserved event.
 * Work runs on pool threads and writes into locals captured by reference, guarded by a mutex or an
 * atomic where threads can meet. Tests then wait for the tasks and compare what was collected.
 */
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include "Support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

using namespace Updater::Core::Common;

TEST(Tasks, ErrorsKeepTheirTypeAcrossThreads)
{
    // The stated int return type makes this a task with a result; a body that only throws would be
    // deduced as void.
    auto failing = Tasks::Run([]() -> int { throw ArgumentNullException("key"); });
    try {
        Tasks::Await(failing);
        FAIL() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "key");
        EXPECT_STREQ(e.what(), "Value cannot be null. (Parameter 'key')");
    }

    std::atomic<bool> typedHandlerRan = false;
    // The wait is on the future onFailed returns, which finishes after the handler, so the flag is
    // settled when it is read.
    Tasks::Run([] { throw OperationCanceledException(); })
        .onFailed([&](const OperationCanceledException&) { typedHandlerRan = true; })
        .waitForFinished();
    EXPECT_TRUE(typedHandlerRan);
}

TEST(Tasks, GivesResults)
{
    EXPECT_EQ(Tasks::Await(Tasks::Run([] { return 42; })), 42);
    EXPECT_EQ(Tasks::Await(Tasks::FromResult(std::string("x"))), "x");
    EXPECT_NO_THROW(Tasks::Await(Tasks::CompletedTask()));
    EXPECT_THROW(Tasks::Await(Tasks::FromException<int>(std::make_exception_ptr(IOException("disk")))), IOException);
}

TEST(Tasks, NestedWaitsDoNotStarveThePool)
{
    // Every pool thread busy, each waiting for a task that needs a pool thread of its own.
    const int outer = Tasks::Pool().maxThreadCount();
    // The latch lets no outer task go on until all of them run at once. Without it an early task
    // could finish its inner one on a thread that was still free, and the test would prove
    // nothing.
    std::latch allStarted(outer);
    std::vector<QFuture<int>> futures;
    for (int i = 0; i < outer; ++i)
        futures.push_back(Tasks::Run([i, &allStarted] {
            allStarted.count_down();
            allStarted.wait();
            return Tasks::Await(Tasks::Run([i] { return i; }));
        }));
    for (int i = 0; i < outer; ++i)
        EXPECT_EQ(TestSupport::Await(futures[static_cast<std::size_t>(i)], "outer task " + std::to_string(i)), i);
}

TEST(Tasks, DelaysEndInDeadlineOrder)
{
    std::mutex mutex;
    std::vector<int> order;
    auto record = [&](int id) {
        std::lock_guard lock(mutex);
        order.push_back(id);
    };
    // Started longest first: order of starting would give 300, 20, 0, and only order of due time
    // gives 0, 20, 300. The negative delay counts as already elapsed.
    auto late = Tasks::Delay(std::chrono::milliseconds(300)).then(&Tasks::Pool(), [&] { record(300); });
    auto early = Tasks::Delay(std::chrono::milliseconds(20)).then(&Tasks::Pool(), [&] { record(20); });
    auto now = Tasks::Delay(std::chrono::milliseconds(-5)).then(&Tasks::Pool(), [&] { record(0); });
    TestSupport::Await(late, "the 300 ms delay");
    TestSupport::Await(early, "the 20 ms delay");
    TestSupport::Await(now, "the elapsed delay");
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 20, 300}));
}

TEST(Tasks, ForgottenFailuresReachTheUnobservedEventOnce)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> reported;
    auto subscription = TaskScheduler::UnobservedTaskException().Subscribe(
        [&](const void*, const UnobservedTaskExceptionEventArgs& args) {
            try {
                std::rethrow_exception(args.Exception());
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex);
                reported.emplace_back(e.what());
            }
            args.SetObserved();
            changed.notify_all();
        });

    // Finished tasks report on the call.
    Tasks::Forget(Tasks::FromException<int>(std::make_exception_ptr(IOException("disk"))));
    Tasks::Forget(Tasks::FromResult(7));
    Tasks::Forget(Tasks::FromException(std::make_exception_ptr(OperationCanceledException())));
    QFuture<void> canceled;
    canceled.cancel();
    Tasks::Forget(canceled);
    // Read without the lock, as no task that could report from another thread has been started
    // yet.
    EXPECT_EQ(reported, (std::vector<std::string>{"disk"}));

    // A running task reports when it fails, on its own thread.
    Tasks::Forget(Tasks::Run([] { throw InvalidOperationException("late"); }));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(TestSupport::WaitWithin(changed, lock, [&] { return reported.size() == 2; }, "the running task's report"));
    EXPECT_EQ(reported.back(), "late");
    // The handler locks this same non-recursive mutex, so it must be free before the next report.
    lock.unlock();

    EXPECT_TRUE(TaskScheduler::ReportUnobserved(std::make_exception_ptr(IOException("x"))));
    // Assigning an empty subscription removes the handler, so nobody marks "y" as observed and the
    // answer turns to false.
    subscription = {};
    EXPECT_FALSE(TaskScheduler::ReportUnobserved(std::make_exception_ptr(IOException("y"))));
}
