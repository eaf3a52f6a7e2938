/*
 * Checks who hears the values of Event and Subject, when a subscription ends, and that raising an
 * event may overlap with subscribing on other threads.
 */
#include "Updater.Core/Common/Event.h"
#include "Updater.Core/Common/Subject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Updater::Core::Common;

TEST(Event, SubscriptionControlsListeners)
{
    Event<int> event;
    EXPECT_FALSE(event.HasListeners());
    std::vector<int> seen;
    {
        auto subscription = event.Subscribe([&](const void* sender, const int& value) {
            EXPECT_EQ(sender, &event);
            seen.push_back(value);
        });
        EXPECT_TRUE(event.HasListeners());
        event.Invoke(&event, 1);
    }
    // Leaving the block destroyed the subscription, which removed the listener, so the value 2
    // below goes unheard.
    EXPECT_FALSE(event.HasListeners());
    event.Invoke(&event, 2);
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(Event, RaisedFromManyThreadsWhileListenersChange)
{
    Event<int> event;
    std::atomic<long> sum = 0;
    // Has to be held for the whole test, as dropping it would end the counting. Eight threads
    // raising 1000 times each give 8000.
    auto keep = event.Subscribe([&](const void*, const int& v) { sum += v; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                event.Invoke(nullptr, 1);
                // Ends with each round, so the set of listeners keeps changing while other threads
                // raise the event.
                auto transient = event.Subscribe([](const void*, const int&) {});
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sum.load(), 8000);
}

TEST(Subject, IsHotAndStopsAfterCompletion)
{
    Subject<int> subject;
    subject.OnNext(0); // nobody listens yet
    std::vector<int> seen;
    int completed = 0;
    // The handlers are for values, errors and completion; the one for errors is left empty.
    auto subscription = subject.Subscribe({[&](const int& v) { seen.push_back(v); }, {}, [&] { ++completed; }});
    subject.OnNext(1);
    subject.OnNext(2);
    subject.OnCompleted();
    // After completion neither this value nor the second completion may reach the subscriber.
    subject.OnNext(3);
    subject.OnCompleted();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(completed, 1);
}
