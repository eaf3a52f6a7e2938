/*
 * Keeps one process-wide service container behind static calls: Initialize must run before the
 * service lookups, which throw while the slot is empty.
 */
#include "Launcher.Zelm/ServiceLocator.h"

#include <mutex>

namespace Launcher::Zelm {

using Updater::Core::DependencyInjection::ServiceProvider;

namespace {

std::mutex writeLock;
// Written under writeLock, read without it (from the UI thread and the installer's retry loop).
std::atomic<std::shared_ptr<ServiceProvider>> provider;

} // namespace

void ServiceLocator::Initialize(std::shared_ptr<ServiceProvider> serviceProvider)
{
    std::lock_guard lock(writeLock);
    if (!serviceProvider)
        throw Updater::Core::Common::ArgumentNullException("serviceProvider");
    provider.store(std::move(serviceProvider));
}

void ServiceLocator::Dispose()
{
    std::lock_guard lock(writeLock);
    // The slot is emptied before the container is disposed, so lookups made during disposal find
    // null. A caller that loaded the pointer earlier still keeps the object in memory.
    if (auto current = provider.exchange(nullptr))
        current->Dispose();
}

std::shared_ptr<ServiceProvider> ServiceLocator::Provider()
{
    return provider.load();
}

std::shared_ptr<ServiceProvider> ServiceLocator::RequireProvider()
{
    auto current = provider.load();
    if (!current)
        throw Updater::Core::Common::InvalidOperationException(
            "ServiceLocator не инициализирован. Вызовите Initialize() перед использованием.");
    return current;
}

} // namespace Launcher::Zelm
