#pragma once

#include "Updater.Core/Common/IDisposable.h"
#include "Updater.Core/DependencyInjection/ServiceLifetime.h"

#include <functional>
#include <memory>
#include <typeindex>

namespace Updater::Core::DependencyInjection {

class ServiceProvider;

// One registration: the service type it answers, its lifetime and how an instance is made.
struct ServiceDescriptor {
    std::type_index ServiceType = typeid(void);
    ServiceLifetime Lifetime = ServiceLifetime::Transient;
    // Makes an instance (a std::shared_ptr of the service type, held as void).
    std::function<std::shared_ptr<void>(ServiceProvider&)> Factory;
    // The instance's IDisposable part, or nullptr; given the pointer Factory returned.
    std::function<Common::IDisposable*(const std::shared_ptr<void>&)> AsDisposable;
};

} // namespace Updater::Core::DependencyInjection
