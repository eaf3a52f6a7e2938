/*
 * Checks how the content view model shows and hides its auth and settings panels in response to
 * bus messages. The main test sends five kinds of message in every possible order and, after each
 * one, compares the two visibility flags with their values before it. The remaining tests cover a
 * view model without an auth service and one whose subscription has ended.
 */
#include "Launcher.Zelm/ViewModels/ContentViewModel.h"

#include "StubAuthService.h"
#include "ViewModelTestSupport.h"

#include "Updater.Core/Common/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace Launcher::Zelm;
using namespace Launcher::Zelm::Messages;
using namespace LauncherTests;
using ViewModels::ContentViewModel;

namespace {

// The declaration order supplies the sort order for the permutations and the numbers printed in
// the failure trace.
enum class Message { CloseAuth, OpenAuth, CloseSettings, OpenSettings, AuthChanged };

// The messages are distinct types and cannot share an array, so the enum stands in the array and
// is turned into the real message here.
void DeliverOne(Message message)
{
    switch (message) {
    case Message::CloseAuth: Deliver(CloseAuthFormMessage{}); break;
    case Message::OpenAuth: Deliver(OpenAuthFormMessage{}); break;
    case Message::CloseSettings: Deliver(CloseSettingsFormMessage{}); break;
    case Message::OpenSettings: Deliver(OpenSettingsFormMessage{}); break;
    case Message::AuthChanged: Deliver(AuthStateChangedMessage{}); break;
    }
}

// Runs 5! = 120 orders for a signed-out and again for a signed-in user, with a new view model for
// each order.
TEST(ContentViewModelTest, NeverBothPanelsForEveryOrderOfTheMessages)
{
    auto auth = std::make_shared<StubAuthService>();
    for (const bool signedIn : {false, true}) {
        auth->SetUser(signedIn ? StubAuthService::Player() : nullptr);
        std::array<Message, 5> order{Message::CloseAuth, Message::OpenAuth, Message::CloseSettings,
                                     Message::OpenSettings, Message::AuthChanged};
        // std::next_permutation stops after the last ascending order, so it visits all 120 only
        // when started from the sorted one.
        std::sort(order.begin(), order.end());
        int orders = 0;
        do {
            ++orders;
            // Each order twice in a row, so every message also meets both panels in each state.
            ContentViewModel vm(auth);
            for (int round = 0; round < 2; ++round) {
                for (const Message message : order) {
                    SCOPED_TRACE("signed in " + std::to_string(signedIn) + ", order " + std::to_string(orders) +
                                 ", message " + std::to_string(static_cast<int>(message)));
                    const bool authBefore = vm.IsAuthFormVisible();
                    const bool settingsBefore = vm.IsSettingsFormVisible();
                    DeliverOne(message);
                    const bool authShown = vm.IsAuthFormVisible();
                    const bool settingsShown = vm.IsSettingsFormVisible();
                    // This also covers the open cases below: if the opened panel is visible, the
                    // other one must have been hidden.
                    ASSERT_FALSE(authShown && settingsShown);
                    switch (message) {
                    case Message::CloseAuth:
                        EXPECT_FALSE(authShown);
                        EXPECT_EQ(settingsShown, settingsBefore);
                        break;
                    case Message::OpenAuth:
                        EXPECT_TRUE(authShown);
                        break;
                    case Message::CloseSettings:
                        EXPECT_FALSE(settingsShown);
                        EXPECT_EQ(authShown, authBefore);
                        break;
                    case Message::OpenSettings:
                        EXPECT_TRUE(settingsShown);
                        break;
                    case Message::AuthChanged:
                        // With the auth panel open, the message closes it for a signed-in user and
                        // leaves it open for a signed-out one. A closed panel is never opened by
                        // it.
                        EXPECT_EQ(authShown, authBefore && !signedIn);
                        EXPECT_EQ(settingsShown, settingsBefore);
                        break;
                    }
                }
            }
        } while (std::next_permutation(order.begin(), order.end()));
        EXPECT_EQ(orders, 120);
    }
}

// Without a service there is no user to ask, so the state message leaves the opened panel alone.
// Passing null explicitly is refused, unlike using the constructor without parameters.
TEST(ContentViewModelTest, WithoutAnAuthServiceTheAuthMessageIsIgnored)
{
    ContentViewModel vm;
    Deliver(OpenAuthFormMessage{});
    Deliver(AuthStateChangedMessage{});
    EXPECT_TRUE(vm.IsAuthFormVisible());

    EXPECT_EQ(ParamNameOf([] { ContentViewModel withNull(nullptr); }), "authService");
}

TEST(ContentViewModelTest, AnEndedSubscriptionStopsTheSwitching)
{
    ContentViewModel vm;
    {
        // The subscription ends when this handle leaves the inner scope, so the message sent
        // afterwards must find no listener.
        const auto activation = vm.Activator().Activate();
    }
    Deliver(OpenAuthFormMessage{});
    EXPECT_FALSE(vm.IsAuthFormVisible());
}

} // namespace
