#pragma once

// Collects every event logged while it lives, so a test can assert exact log lines.

#include "Updater.Core/Logging/ILogSink.h"
#include "Updater.Core/Logging/LogEvent.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Updater::Core::Logging::LogEvent> Events() const;
    // Rendered messages at the given level, in logging order.
    std::vector<std::string> Messages(Updater::Core::Logging::LogLevel level) const;
    // All rendered messages with their level code: "ERR Failed to ...".
    std::vector<std::string> Lines() const;
    // How many events have exactly this level and rendered message.
    int Count(Updater::Core::Logging::LogLevel level, const std::string& message) const;
    // Every rendered message and error text joined, for "never logged" checks.
    std::string AllText() const;
    void Clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

} // namespace TestSupport
