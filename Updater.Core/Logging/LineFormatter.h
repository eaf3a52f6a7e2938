#pragma once

#include "Updater.Core/Logging/LogEvent.h"

#include <string>

namespace Updater::Core::Logging {

// "{Timestamp:yyyy-MM-dd HH:mm:ss.fff zzz} [{Level:u3}] {Message:lj}{NewLine}{Exception}":
// local time with its UTC offset ("+03:00"), the three-letter level, the message, a line end,
// and the error's text followed by a line end when the event carries one.
class LineFormatter {
public:
    static std::string Format(const LogEvent& event);
    static std::string FormatTimestamp(std::chrono::system_clock::time_point time);

    static constexpr const char* NewLine =
#ifdef _WIN32
        "\r\n";
#else
        "\n";
#endif
};

} // namespace Updater::Core::Logging
