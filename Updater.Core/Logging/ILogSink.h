#pragma once

#include "Updater.Core/Logging/LogEvent.h"

namespace Updater::Core::Logging {

// Receives every event written through Log, whatever the configured minimum level.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void Emit(const LogEvent& event) = 0;
};

} // namespace Updater::Core::Logging
