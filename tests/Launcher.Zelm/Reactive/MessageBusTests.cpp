#include "Launcher.Zelm/Messages/AuthStateChangedMessage.h"
#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"
#include "Launcher.Zelm/Reactive/UiScheduler.h"

#include "Support/Deadline.h"
#include "Support/EventLoop.h"

#include "Updater.Core/Common/Tasks.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using namespace Launcher::Zelm::Messages;
using Launcher::Zelm::Reactive::MessageBus;
using Launcher::Zelm::Reactive::UiScheduler;
using TestSupport::DrainEvents;
using TestSupport::WaitUntil;
using Updater::Core::Common::Tasks;

TEST(MessageBusTests, AListenerSeesOnlyMessagesSentAfterItSubscribedOfItsOwnType)
{
    MessageBus bus;
    // Sent before there is a listener, so it must not turn up later: the bus does not replay.
    bus.SendMessage(BusyStateMessage{true});
    std::vector<bool> seen;
    auto subscription = bus.ListenOnUiThread<BusyStateMessage>([&](const BusyStateMessage& m) { seen.push_back(m.IsBusy); });
    bus.SendMessage(AuthStateChangedMessage{});
    bus.SendMessage(BusyStateMessage{false});
    DrainEvents();
    // One element, from the third send; the first came too early and the second has another type.
    EXPECT_EQ(seen, std::vector<bool>{false});

    // Disposed before the next send, so the count has to stay at 1 even after the queue is
    // drained.
    subscription.Dispose();
    bus.SendMessage(BusyStateMessage{true});
    DrainEvents();
    EXPECT_EQ(seen.size(), 1u);
}

TEST(MessageBusTests, HandlersRunOnTheUiThreadInSendOrderWhateverThreadSends)
{
    MessageBus bus;
    std::vector<int> seen;
    bool allOnUiThread = true;
    auto subscription = bus.ListenOnUiThread<UpdaterInitializedMessage>([&](const UpdaterInitializedMessage& m) {
        allOnUiThread = allOnUiThread && UiScheduler::IsUiThread();
        seen.push_back(m.CurrentVersion);
    });

    TestSupport::Await(Tasks::Run([&bus] {
        for (int i = 0; i < 200; ++i)
            bus.SendMessage(UpdaterInitializedMessage{true, i, 0, 0});
    }));
    WaitUntil([&] { return seen.size() == 200; });

    EXPECT_TRUE(allOnUiThread);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(MessageBusTests, AFilterRunsOnTheSendingThreadBeforeTheHandOver)
{
    MessageBus bus;
    std::vector<bool> seen;
    // The handler records the same field that the filter tests, so a message that slipped through
    // would appear as false. Of the two sends, the first is dropped and the second leaves a single
    // true.
    auto subscription = bus.ListenOnUiThread<UpdaterInitializedMessage>(
        [&](const UpdaterInitializedMessage& m) { seen.push_back(m.IsInitialized); },
        [](const UpdaterInitializedMessage& m) { return m.IsInitialized; });
    bus.SendMessage(UpdaterInitializedMessage{false, 1, 2, 3});
    bus.SendMessage(UpdaterInitializedMessage{true, 1, 2, 3});
    DrainEvents();
    EXPECT_EQ(seen, std::vector<bool>{true});
}

TEST(MessageRecordTests, ValueEqualityHashAndTextForm)
{
    const UpdaterInitializedMessage a{true, 5, 7, 8};
    EXPECT_EQ(a, (UpdaterInitializedMessage{true, 5, 7, 8}));
    EXPECT_NE(a, (UpdaterInitializedMessage{true, 5, 7, 9}));
    // Equal values must have equal hashes, or the unordered set below could keep duplicates.
    EXPECT_EQ(std::hash<UpdaterInitializedMessage>{}(a), std::hash<UpdaterInitializedMessage>{}(UpdaterInitializedMessage{true, 5, 7, 8}));
    // Booleans are written as True and False, and a message without fields still keeps its braces.
    EXPECT_EQ(a.ToString(), "UpdaterInitializedMessage { IsInitialized = True, CurrentVersion = 5, LatestVersion = 7, UpdaterVersion = 8 }");
    EXPECT_EQ(BusyStateMessage{false}.ToString(), "BusyStateMessage { IsBusy = False }");
    EXPECT_EQ(AuthStateChangedMessage{}.ToString(), "AuthStateChangedMessage { }");
    EXPECT_EQ(AuthStateChangedMessage{}, AuthStateChangedMessage{});
    // Three initialisers but two distinct values: the second true equals the first and is not
    // inserted.
    std::unordered_set<BusyStateMessage> set{{true}, {true}, {false}};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
