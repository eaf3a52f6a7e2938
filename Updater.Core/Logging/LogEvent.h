#pragma once

#include "Updater.Core/Logging/LogLevel.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace Updater::Core::Logging {

struct LogEvent {
    std::chrono::system_clock::time_point Timestamp;
    LogLevel Level = LogLevel::Information;
    std::string SourceContext;     // empty for the launcher's own events
    std::string MessageTemplate;   // as written at the call
    std::vector<std::pair<std::string, std::string>> Properties; // hole name -> rendered value
    std::string RenderedMessage;   // the template with its holes filled
    std::exception_ptr Exception;  // may be empty even when ExceptionText is set
    std::string ExceptionText;     // empty when the event carries no error
};

} // namespace Updater::Core::Logging
