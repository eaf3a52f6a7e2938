#pragma once

// The service container's logging provider: it writes through the process-wide logger, and when
// the container disposes it, it closes and flushes that logger.

#include "Updater.Core/Common/IDisposable.h"

namespace Updater::Core::Logging {

class LoggerProvider final : public Common::IDisposable {
public:
    void Dispose() override;
};

} // namespace Updater::Core::Logging
