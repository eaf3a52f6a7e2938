#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

using namespace Updater::Core::Common;

TEST(Tasks, ErrorsKeepTheirTypeAcrossThreads)
{
    auto failing = Tasks::Run([]() -> int { throw ArgumentNullException("key"); });
    try {
        Tasks::Await(failing);
        FAIL() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "key");
        EXPECT_STREQ(e.what(), "Value cannot be null. (Parameter 'key')");
    }

    std::atomic<bool> typedHandlerRan = false;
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
    std::latch allStarted(outer);
    std::vector<QFuture<int>> futures;
    for (int i = 0; i < outer; ++i)
        futures.push_back(Tasks::Run([i, &allStarted] {
            allStarted.count_down();
            allStarted.wait();
            return Tasks::Await(Tasks::Run([i] { return i; }));
        }));
    for (int i = 0; i < outer; ++i)
        EXPECT_EQ(Tasks::Await(futures[static_cast<std::size_t>(i)]), i);
}
