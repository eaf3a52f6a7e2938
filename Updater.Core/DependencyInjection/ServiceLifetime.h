#pragma once

namespace Updater::Core::DependencyInjection {

enum class ServiceLifetime {
    // One instance per container, created on its first resolution and disposed with the container.
    Singleton,
    // A new instance on every resolution; the caller owns it.
    Transient,
};

} // namespace Updater::Core::DependencyInjection
