/*
 * Registers a sink with Log on construction and removes it on destruction, gathering copies of the
 * events in between. Emit appends under the sink's mutex, and the readers work on the copy that
 * Events() takes, so logging is not blocked while they filter or join.
 */
#include "Support/LogCapture.h"

#include "Updater.Core/Logging/Log.h"

#include <algorithm>

using namespace Updater::Core::Logging;

namespace TestSupport {

class LogCapture::Sink final : public ILogSink {
public:
    void Emit(const LogEvent& event) override
    {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }

    mutable std::mutex mutex;
    std::vector<LogEvent> events;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>())
{
    Log::AddSink(sink_);
}

LogCapture::~LogCapture()
{
    Log::RemoveSink(sink_);
}

std::vector<LogEvent> LogCapture::Events() const
{
    std::lock_guard lock(sink_->mutex);
    return sink_->events;
}

std::vector<std::string> LogCapture::Messages(LogLevel level) const
{
    std::vector<std::string> out;
    for (const auto& e : Events())
        if (e.Level == level)
            out.push_back(e.RenderedMessage);
    return out;
}

std::vector<std::string> LogCapture::Lines() const
{
    std::vector<std::string> out;
    for (const auto& e : Events())
        out.push_back(std::string(LevelCode(e.Level)) + " " + e.RenderedMessage);
    return out;
}

int LogCapture::Count(LogLevel level, const std::string& message) const
{
    // Copied once, since begin() and end() must belong to the same vector.
    const auto events = Events();
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const LogEvent& e) {
        return e.Level == level && e.RenderedMessage == message;
    }));
}

std::string LogCapture::AllText() const
{
    std::string out;
    // Each event adds at least two line ends, so an empty ExceptionText leaves a blank line.
    for (const auto& e : Events())
        out += e.RenderedMessage + "\n" + e.ExceptionText + "\n";
    return out;
}

void LogCapture::Clear()
{
    std::lock_guard lock(sink_->mutex);
    sink_->events.clear();
}

} // namespace TestSupport
