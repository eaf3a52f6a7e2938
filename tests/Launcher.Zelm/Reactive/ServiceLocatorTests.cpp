#include "Launcher.Zelm/ServiceLocator.h"

#include "Updater.Core/Common/IDisposable.h"
#include "Updater.Core/DependencyInjection/ServiceCollection.h"

#include <gtest/gtest.h>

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

} // namespace
