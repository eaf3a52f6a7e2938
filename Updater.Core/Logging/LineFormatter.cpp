/*
 * Builds the finished text of a log entry from a LogEvent, line ends included, so the file sink
 * can write it unchanged. Format puts the timestamp, level code and message on the first line and
 * the error text, if there is one, after it.
 */
#include "Updater.Core/Logging/LineFormatter.h"

#include "Updater.Core/Platform/LocalClock.h"

#include <fmt/format.h>

#include <cstdlib>

namespace Updater::Core::Logging {

std::string LineFormatter::FormatTimestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the result within 0 to 999 for times before 1970 too.
    const auto millis = duration_cast<milliseconds>(time - floor<seconds>(time)).count();
    const Platform::LocalTime local = Platform::LocalClock::ToLocal(time);
    // The sign is printed separately, so the division needs a positive number: -210 minutes
    // becomes "-03:30".
    const int offset = std::abs(local.OffsetMinutes);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {}{:02}:{:02}", local.Year, local.Month, local.Day,
                       local.Hour, local.Minute, local.Second, millis, local.OffsetMinutes < 0 ? '-' : '+',
                       offset / 60, offset % 60);
}

std::string LineFormatter::Format(const LogEvent& event)
{
    std::string line = FormatTimestamp(event.Timestamp);
    line += " [";
    line += LevelCode(event.Level);
    line += "] ";
    line += event.RenderedMessage;
    line += NewLine;
    if (!event.ExceptionText.empty()) {
        line += event.ExceptionText;
        line += NewLine;
    }
    return line;
}

} // namespace Updater::Core::Logging
