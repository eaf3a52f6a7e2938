#include "Launcher.Zelm/ServiceLocator.h"

#include "Updater.Core/Common/Exceptions.h"

namespace Launcher::Zelm {

void ServiceLocator::Initialize(std::shared_ptr<ServiceProvider> serviceProvider)
{
    const std::lock_guard guard(lock_);
    if (!serviceProvider)
        throw Updater::Core::Common::ArgumentNullException("serviceProvider");
    provider_.store(std::move(serviceProvider));
}

void ServiceLocator::Dispose()
{
    const std::lock_guard guard(lock_);
    // Taken out first, so the locator is empty even when a singleton's disposal throws.
    const std::shared_ptr<ServiceProvider> provider = provider_.exchange(nullptr);
    if (provider)
        provider->Dispose();
}

std::shared_ptr<ServiceLocator::ServiceProvider> ServiceLocator::Required()
{
    std::shared_ptr<ServiceProvider> provider = provider_.load();
    if (!provider)
        throw Updater::Core::Common::InvalidOperationException(
            "ServiceLocator не инициализирован. Вызовите Initialize() перед использованием.");
    return provider;
}

} // namespace Launcher::Zelm
