#pragma once

// Every registration of the launcher's service container, in one place.

#include "Updater.Core/DependencyInjection/ServiceCollection.h"
#include "Updater.Core/Extensions/SecureStoreType.h"

#include <QString>

namespace Launcher::Zelm {

class ServiceCollectionExtensions {
public:
    ServiceCollectionExtensions() = delete;

    // Adds, in this order: the logging provider and the container's logger factory (the one that
    // would write "launcher_errors.log"; nothing resolves it), the configuration, updater, window,
    // auth and version services, the secure store (data-protection variant in Documents/"Morvane"),
    // then the 13 view models and the 13 views as transients. Gives back the same collection.
    static Updater::Core::DependencyInjection::ServiceCollection& AddApplicationServices(
        Updater::Core::DependencyInjection::ServiceCollection& services);

    // The secure store's folder: the user's Documents folder joined with "Morvane".
    static QString SecureStoreDirectory();

    // The secure store's variant: the data-protection store (the registration gives the AES store
    // where there is no Windows data protection).
    static constexpr Updater::Core::Extensions::SecureStoreType SecureStoreVariant =
        Updater::Core::Extensions::SecureStoreType::Windows;
};

} // namespace Launcher::Zelm
