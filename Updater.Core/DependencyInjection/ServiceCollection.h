#pragma once

// The registrations of the service container, keyed by service type.
//
//   ServiceCollection services;
//   services.AddSingleton<IClock, SystemClock>();                        // default constructor
//   services.AddSingleton<IUpdaterService, UpdaterService, IClock>();    // constructor gets shared_ptr<IClock>
//   services.AddTransient<IWorker>([](ServiceProvider& sp) {
//       return std::make_shared<Worker>(sp.GetRequiredService<IClock>());
//   });
//   auto provider = services.BuildServiceProvider();
//
// A later registration of a type replaces an earlier one.

#include "Updater.Core/DependencyInjection/ServiceDescriptor.h"
#include "Updater.Core/DependencyInjection/ServiceProvider.h"

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Updater::Core::DependencyInjection {

class ServiceCollection {
public:
    // TImplementation is built with std::make_shared from the resolved TDependencies (each passed as
    // std::shared_ptr<TDependency>, resolved as required services).
    template <class TService, class TImplementation = TService, class... TDependencies>
        requires std::derived_from<TImplementation, TService> || std::same_as<TImplementation, TService>
    ServiceCollection& AddSingleton()
    {
        return Add<TService>(ServiceLifetime::Singleton, ConstructorFactory<TImplementation, TDependencies...>());
    }

    template <class TService, class F>
        requires std::convertible_to<std::invoke_result_t<F&, ServiceProvider&>, std::shared_ptr<TService>>
    ServiceCollection& AddSingleton(F factory)
    {
        return Add<TService>(ServiceLifetime::Singleton, std::move(factory));
    }

    template <class TService, class TImplementation = TService, class... TDependencies>
        requires std::derived_from<TImplementation, TService> || std::same_as<TImplementation, TService>
    ServiceCollection& AddTransient()
    {
        return Add<TService>(ServiceLifetime::Transient, ConstructorFactory<TImplementation, TDependencies...>());
    }

    template <class TService, class F>
        requires std::convertible_to<std::invoke_result_t<F&, ServiceProvider&>, std::shared_ptr<TService>>
    ServiceCollection& AddTransient(F factory)
    {
        return Add<TService>(ServiceLifetime::Transient, std::move(factory));
    }

    ServiceCollection& Add(ServiceDescriptor descriptor);

    const std::vector<ServiceDescriptor>& Descriptors() const noexcept { return descriptors_; }

    // A container over a copy of the registrations made so far.
    std::shared_ptr<ServiceProvider> BuildServiceProvider() const;

private:
    template <class TImplementation, class... TDependencies>
    static auto ConstructorFactory()
    {
        return [](ServiceProvider& provider) {
            return std::make_shared<TImplementation>(provider.GetRequiredService<TDependencies>()...);
        };
    }

    template <class TService, class F>
    ServiceCollection& Add(ServiceLifetime lifetime, F factory)
    {
        ServiceDescriptor descriptor;
        descriptor.ServiceType = typeid(TService);
        descriptor.Lifetime = lifetime;
        descriptor.Factory = [factory = std::move(factory)](ServiceProvider& provider) mutable {
            std::shared_ptr<TService> instance = factory(provider);
            return std::shared_ptr<void>(std::move(instance));
        };
        descriptor.AsDisposable = [](const std::shared_ptr<void>& instance) -> Common::IDisposable* {
            if constexpr (std::is_polymorphic_v<TService>)
                return dynamic_cast<Common::IDisposable*>(static_cast<TService*>(instance.get()));
            else
                return nullptr;
        };
        return Add(std::move(descriptor));
    }

    std::vector<ServiceDescriptor> descriptors_;
};

} // namespace Updater::Core::DependencyInjection
