#pragma once

// Static access to the application's service container for objects the container does not
// create itself (views, the view locator, the installer's retry loop). Initialize and Dispose
// are serialised by one lock; the resolving operations read the stored container atomically
// without it, from the UI thread or a pool thread.

#include "Updater.Core/DependencyInjection/ServiceProvider.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Launcher::Zelm {

class ServiceLocator {
public:
    using ServiceProvider = Updater::Core::DependencyInjection::ServiceProvider;

    // The stored container, or nullptr before Initialize and after Dispose.
    static std::shared_ptr<ServiceProvider> Provider() { return provider_.load(); }

    // Stores the container, replacing an earlier one without disposing it. Null:
    // ArgumentNullException naming "serviceProvider".
    static void Initialize(std::shared_ptr<ServiceProvider> serviceProvider);

    // The registered service, created as its lifetime says; a missing registration is the
    // container's InvalidOperationException.
    template <class T>
    static std::shared_ptr<T> GetService()
    {
        return Required()->template GetRequiredService<T>();
    }

    // The registered service, or nullptr when T is not registered.
    template <class T>
    static std::shared_ptr<T> GetOptionalService()
    {
        return Required()->template GetService<T>();
    }

    // Forgets the stored container and disposes it (the container disposes the singletons it
    // created). Nothing stored: nothing happens.
    static void Dispose();

private:
    // The stored container; InvalidOperationException when there is none.
    static std::shared_ptr<ServiceProvider> Required();

    static inline std::mutex lock_;
    static inline std::atomic<std::shared_ptr<ServiceProvider>> provider_;
};

} // namespace Launcher::Zelm
