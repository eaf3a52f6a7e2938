#pragma once

// The service container's structured logger and logger factory. Building it configures the
// process-wide logger anew from the given options (the earlier configuration is not kept) and it
// forwards to no other provider.

#include "Updater.Core/Logging/LoggerOptions.h"

namespace Updater::Core::Logging {

class LoggerFactory {
public:
    explicit LoggerFactory(const LoggerOptions& options);

    const LoggerOptions& Options() const noexcept { return options_; }

private:
    LoggerOptions options_;
};

} // namespace Updater::Core::Logging
