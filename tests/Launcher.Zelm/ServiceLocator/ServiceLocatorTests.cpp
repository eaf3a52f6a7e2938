/*
 * Tests the static ServiceLocator with a fixture that disposes it after each test, so that no
 * container is carried over to the next. Container builds a provider whose Store runs a callback
 * on disposal, which lets the same type serve for counted and for failing disposals. MessageOf
 * turns an exception into its text, because an empty locator and a missing registration both raise
 * InvalidOperationException and differ only in the message.
 */
#include "Launcher.Zelm/ServiceLocator.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/DependencyInjection/ServiceCollection.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using Launcher::Zelm::ServiceLocator;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::IDisposable;
using Updater::Core::Common::InvalidOperationException;
using Updater::Core::DependencyInjection::ServiceCollection;

namespace {

const std::string NotInitialised =
    "ServiceLocator не инициализирован. Вызовите Initialize() перед использованием.";

struct Store : IDisposable {
    std::function<void()> OnDispose;
    void Dispose() override
    {
        // Calling an empty std::function throws std::bad_function_call, so containers built
        // without a callback need this check.
        if (OnDispose)
            OnDispose();
    }
};
struct Unregistered {};

// Other exception types pass through and fail the test; a call that returns normally gives the
// marker text.
template <class F>
std::string MessageOf(F&& call)
{
    try {
        call();
    } catch (const InvalidOperationException& error) {
        return error.Message();
    }
    return "(no InvalidOperationException)";
}

class ServiceLocatorTest : public ::testing::Test {
protected:
    // Also runs when the test has emptied the locator already, so Dispose has to accept that
    // state.
    void TearDown() override { ServiceLocator::Dispose(); }

    static std::shared_ptr<ServiceLocator::ServiceProvider> Container(std::function<void()> onDispose = {})
    {
        ServiceCollection services;
        // Captured by value, since the factory runs after this function has returned.
        services.AddSingleton<Store>([onDispose](auto&) {
            auto store = std::make_shared<Store>();
            store->OnDispose = onDispose;
            return store;
        });
        return services.BuildServiceProvider();
    }
};

TEST_F(ServiceLocatorTest, BothResolvingOperationsThrowWhileNothingIsStored)
{
    EXPECT_EQ(ServiceLocator::Provider(), nullptr);
    EXPECT_EQ(MessageOf([] { ServiceLocator::GetService<Store>(); }), NotInitialised);
    EXPECT_EQ(MessageOf([] { ServiceLocator::GetOptionalService<Store>(); }), NotInitialised);
}

TEST_F(ServiceLocatorTest, InitializeRejectsNull)
{
    try {
        ServiceLocator::Initialize(nullptr);
        FAIL() << "no error";
    } catch (const ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "serviceProvider");
    }
    EXPECT_EQ(ServiceLocator::Provider(), nullptr);
}

TEST_F(ServiceLocatorTest, ResolvesFromTheStoredContainer)
{
    ServiceLocator::Initialize(Container());
    const auto store = ServiceLocator::GetService<Store>();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(ServiceLocator::GetService<Store>(), store);
    EXPECT_EQ(ServiceLocator::GetOptionalService<Store>(), store);
    EXPECT_EQ(ServiceLocator::GetOptionalService<Unregistered>(), nullptr);
    // A missing registration is the container's error, not the locator's.
    const std::string missing = MessageOf([] { ServiceLocator::GetService<Unregistered>(); });
    EXPECT_NE(missing, NotInitialised);
    EXPECT_NE(missing, "(no InvalidOperationException)");
}

TEST_F(ServiceLocatorTest, InitializeReplacesWithoutDisposingAndDisposeDisposesAndForgets)
{
    int firstDisposed = 0;
    int secondDisposed = 0;
    // Held until the test ends, so that dropping the last reference cannot dispose the container
    // at the replacement and spoil the count of 0.
    const auto first = Container([&] { ++firstDisposed; });
    ServiceLocator::Initialize(first);
    ServiceLocator::GetService<Store>();
    // The callback refers to a local, so this container has to be disposed in the test body:
    // TearDown runs after the locals are gone.
    ServiceLocator::Initialize(Container([&] { ++secondDisposed; }));
    EXPECT_EQ(firstDisposed, 0);
    EXPECT_NE(ServiceLocator::Provider(), first);

    ServiceLocator::GetService<Store>();
    ServiceLocator::Dispose();
    EXPECT_EQ(secondDisposed, 1);
    EXPECT_EQ(ServiceLocator::Provider(), nullptr);
    EXPECT_EQ(MessageOf([] { ServiceLocator::GetService<Store>(); }), NotInitialised);
    ServiceLocator::Dispose(); // nothing stored: nothing happens
    EXPECT_EQ(secondDisposed, 1);
}

TEST_F(ServiceLocatorTest, AFailingDisposalStillLeavesTheLocatorEmpty)
{
    ServiceLocator::Initialize(Container([] { throw std::runtime_error("store busy"); }));
    ServiceLocator::GetService<Store>();
    EXPECT_THROW(ServiceLocator::Dispose(), std::runtime_error);
    EXPECT_EQ(ServiceLocator::Provider(), nullptr);
    // The lock was released: the locator can be set up again.
    ServiceLocator::Initialize(Container());
    EXPECT_NE(ServiceLocator::GetService<Store>(), nullptr);
}

} // namespace
