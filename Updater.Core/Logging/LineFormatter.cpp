#include "Updater.Core/Logging/LineFormatter.h"

#include <fmt/format.h>

#include <ctime>

namespace Updater::Core::Logging {

std::string LineFormatter::FormatTimestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto seconds = time_point_cast<std::chrono::seconds>(time);
    const auto millis = duration_cast<milliseconds>(time - seconds).count();
    const std::time_t t = system_clock::to_time_t(seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
    long offset = 0;
    _get_timezone(&offset);
    offset = -offset + (local.tm_isdst > 0 ? 3600 : 0);
#else
    localtime_r(&t, &local);
    const long offset = local.tm_gmtoff;
#endif
    const long offsetMinutes = (offset < 0 ? -offset : offset) / 60;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {}{:02}:{:02}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       millis, offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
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
