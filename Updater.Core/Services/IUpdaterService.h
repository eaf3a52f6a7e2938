#pragma once

// The updater core's entry for the launcher: runs that bring the client folder to the published
// version, and one hot stream of the events of every run.

#include "Updater.Core/Common/Subject.h"
#include "Updater.Core/Models/UpdaterEvent.h"
#include "Updater.Core/Services/IConfigurationService.h"

#include <QFuture>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace Updater::Core::Services {

class IUpdaterService {
public:
    virtual ~IUpdaterService() = default;

    // Checks the files the configuration names for a hard check, across all versions.
    virtual QFuture<void> ExecuteStartupCheck(std::optional<std::string> directory, std::stop_token token = {}) = 0;
    // Brings every file of the versions newer than fromVersion up to date (0: every version).
    virtual QFuture<void> ExecuteUpdate(std::optional<std::string> directory, std::int32_t fromVersion,
                                        std::stop_token token = {}) = 0;

    // Hot: a subscriber sees the events published after it subscribed, on the publishing threads.
    virtual Common::Subject<Models::UpdaterEvent>& Events() = 0;
    virtual const std::shared_ptr<IConfigurationService>& ConfigurationService() const = 0;
};

} // namespace Updater::Core::Services
