/*
 * Takes the static ServiceLocator through its cycle: empty, initialised with a container,
 * replaced, disposed and empty again. The locator keeps its state between tests, so a test has to
 * leave it empty; the first one relies on that on entry, and both end with a Dispose. Disposal is
 * observed through the counter that Store increments and through FailingStore, whose Dispose
 * throws.
 */
#include "Launcher.Zelm/ServiceLocator.h"

#include "Updater.Core/Common/IDisposable.h"
#include "Updater.Core/DependencyInjection/ServiceCollection.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Launcher::Zelm::ServiceLocator;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::InvalidOperationException;
using Updater::Core::DependencyInjection::ServiceCollection;

struct Store : Updater::Core::Common::IDisposable {
    int* disposed;
    explicit Store(int* d) : disposed(d) {}
    void Dispose() override { ++*disposed; }
};
struct Unregistered {};
struct FailingStore : Updater::Core::Common::IDisposable {
    void Dispose() override { throw std::runtime_error("store busy"); }
};

// An optional lookup gives null for a missing registration, but with no container stored it must
// throw just as GetService does.
void ExpectNotInitialized()
{
    try {
        ServiceLocator::GetService<Store>();
        FAIL() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), "ServiceLocator не инициализирован. Вызовите Initialize() перед использованием.");
    }
    EXPECT_THROW(ServiceLocator::GetOptionalService<Store>(), InvalidOperationException);
}

TEST(ServiceLocatorTests, ResolvesWhileInitialisedAndDisposesTheContainer)
{
    ExpectNotInitialized();
    EXPECT_THROW(ServiceLocator::Initialize(nullptr), ArgumentNullException);

    int disposed = 0;
    ServiceCollection services;
    services.AddSingleton<Store>([&disposed](auto&) { return std::make_shared<Store>(&disposed); });
    ServiceLocator::Initialize(services.BuildServiceProvider());

    EXPECT_EQ(ServiceLocator::GetService<Store>(), ServiceLocator::GetService<Store>());
    EXPECT_EQ(ServiceLocator::GetOptionalService<Unregistered>(), nullptr);
    EXPECT_THROW(ServiceLocator::GetService<Unregistered>(), InvalidOperationException);

    ServiceLocator::Dispose();
    EXPECT_EQ(disposed, 1);
    ExpectNotInitialized();
}

TEST(ServiceLocatorTests, InitializeReplacesWithoutDisposingAndAFailedDisposalStillEmptiesTheLocator)
{
    // Declared before the containers so that it outlives them: firstProvider disposes its Store on
    // leaving the test and still writes here.
    int disposed = 0;
    ServiceCollection first;
    first.AddSingleton<Store>([&disposed](auto&) { return std::make_shared<Store>(&disposed); });
    // Held here: a container nobody holds any more disposes itself when it is destroyed.
    const auto firstProvider = first.BuildServiceProvider();
    ServiceLocator::Initialize(firstProvider);
    // Resolved so that a Store exists before the replacement; a count of 0 then means it was left
    // alone, not that it was never created.
    ServiceLocator::GetService<Store>();

    ServiceCollection failing;
    failing.AddSingleton<FailingStore>();
    ServiceLocator::Initialize(failing.BuildServiceProvider());
    EXPECT_EQ(disposed, 0);
    ServiceLocator::GetService<FailingStore>();

    // The exception from FailingStore reaches the caller, yet the locator must have dropped the
    // container by then.
    EXPECT_THROW(ServiceLocator::Dispose(), std::runtime_error);
    ExpectNotInitialized();
    // The lock was released: the locator can be set up again.
    ServiceLocator::Initialize(first.BuildServiceProvider());
    EXPECT_NE(ServiceLocator::GetService<Store>(), nullptr);
    ServiceLocator::Dispose();
}

} // namespace
