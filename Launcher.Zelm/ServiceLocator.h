#pragma once

// Static access to the service container for what the UI kit creates itself (the views, the view
// locator) and for the installer's retry loop.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/DependencyInjection/ServiceProvider.h"

#include <atomic>
#include <memory>

namespace Launcher::Zelm {

class ServiceLocator {
public:
    // Stores the container, replacing an earlier one without disposing it.
    static void Initialize(std::shared_ptr<Updater::Core::DependencyInjection::ServiceProvider> serviceProvider);

    // Disposes the stored container (and with it the singletons it created) and forgets it.
    static void Dispose();

    static std::shared_ptr<Updater::Core::DependencyInjection::ServiceProvider> Provider();

    // The registered service; a missing registration is the container's error.
    template <class T>
    static std::shared_ptr<T> GetService()
    {
        return RequireProvider()->template GetRequiredService<T>();
    }

    // The registered service, or null when T is not registered.
    template <class T>
    static std::shared_ptr<T> GetOptionalService()
    {
        return RequireProvider()->template GetService<T>();
    }

private:
    static std::shared_ptr<Updater::Core::DependencyInjection::ServiceProvider> RequireProvider();
};

} // namespace Launcher::Zelm
