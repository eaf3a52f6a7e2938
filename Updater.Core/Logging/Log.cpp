/*
 * Routes each event to the log file and to the registered sinks. Configure, CloseAndFlush, AddSink
 * and RemoveSink replace parts of one mutex-guarded state, while Write takes a snapshot of that
 * state under the lock and does its rendering and output after releasing it. Level filtering
 * happens in Write, before spdlog is reached, and applies to the file only.
 */
#include "Updater.Core/Logging/Log.h"

#include "Updater.Core/Logging/CappedFileSink.h"
#include "Updater.Core/Logging/ExceptionFormatter.h"
#include "Updater.Core/Logging/LineFormatter.h"
#include "Updater.Core/Logging/MessageTemplate.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Updater::Core::Logging {

namespace {

// Lines reach the file sink finished; the formatter only copies the payload.
class PayloadFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override
    {
        dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
    }
    std::unique_ptr<formatter> clone() const override { return std::make_unique<PayloadFormatter>(); }
};

struct LoggerState {
    std::mutex mutex;
    LoggerOptions options;
    std::shared_ptr<spdlog::logger> file; // none until Configure
    std::shared_ptr<const std::vector<std::shared_ptr<ILogSink>>> sinks =
        std::make_shared<std::vector<std::shared_ptr<ILogSink>>>();
};

LoggerState& State()
{
    // Allocated once and never deleted, so code that logs from a static destructor still finds a
    // valid mutex and state.
    static LoggerState* state = new LoggerState(); // lives through static destruction
    return *state;
}

bool IsMicrosoftSource(std::string_view source)
{
    // The dot matters: "Microsoft.Extensions" matches, while "MicrosoftTools" does not.
    return source == "Microsoft" || source.starts_with("Microsoft.");
}

} // namespace

void Log::Configure(const LoggerOptions& options)
{
    // The new logger is built before the lock is taken, so an exception here leaves the current
    // configuration in place.
    auto sink = std::make_shared<CappedFileSink>(options.FilePath, options.FileSizeLimitBytes);
    sink->set_formatter(std::make_unique<PayloadFormatter>());
    auto logger = std::make_shared<spdlog::logger>("launcher", std::move(sink));
    // Lets everything through, since Write has already compared the event's level with the
    // minimum.
    logger->set_level(spdlog::level::trace);
    // No message level triggers a flush; the explicit one is in CloseAndFlush.
    logger->flush_on(spdlog::level::off);

    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.options = options;
    state.file = std::move(logger);
}

void Log::CloseAndFlush()
{
    auto& state = State();
    std::shared_ptr<spdlog::logger> file;
    {
        std::lock_guard lock(state.mutex);
        // Detached under the lock but flushed outside it. A Write that took its snapshot earlier
        // still shares ownership, so the logger is destroyed only when its last holder lets go.
        file = std::exchange(state.file, nullptr);
    }
    if (file)
        file->flush();
}

void Log::AddSink(std::shared_ptr<ILogSink> sink)
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // The published vector is never changed in place: a changed copy replaces it, so a Write on
    // another thread can keep iterating over its snapshot without the lock.
    auto sinks = std::make_shared<std::vector<std::shared_ptr<ILogSink>>>(*state.sinks);
    sinks->push_back(std::move(sink));
    state.sinks = std::move(sinks);
}

void Log::RemoveSink(const std::shared_ptr<ILogSink>& sink)
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    auto sinks = std::make_shared<std::vector<std::shared_ptr<ILogSink>>>(*state.sinks);
    std::erase(*sinks, sink);
    state.sinks = std::move(sinks);
}

void Log::Write(LogLevel level, std::string_view sourceContext, const std::exception_ptr& error,
                std::string_view messageTemplate, std::span<const LogValue> values)
{
    auto& state = State();
    std::shared_ptr<spdlog::logger> file;
    std::shared_ptr<const std::vector<std::shared_ptr<ILogSink>>> sinks;
    LogLevel minimum;
    {
        std::lock_guard lock(state.mutex);
        file = state.file;
        sinks = state.sinks;
        // The override can only make the filter stricter: Information with a MicrosoftLevel of
        // Error gives Error, and Fatal with Error stays Fatal.
        minimum = IsMicrosoftSource(sourceContext) ? std::max(state.options.MinimumLevel, state.options.MicrosoftLevel)
                                                   : state.options.MinimumLevel;
    }
    const bool toFile = file && level >= minimum;
    // Skips rendering when nobody would receive the event.
    if (!toFile && sinks->empty())
        return;

    LogEvent event;
    event.Timestamp = std::chrono::system_clock::now();
    event.Level = level;
    event.SourceContext = std::string(sourceContext);
    event.MessageTemplate = std::string(messageTemplate);
    event.RenderedMessage = MessageTemplate::Render(messageTemplate, values, &event.Properties);
    event.Exception = error;
    event.ExceptionText = ExceptionFormatter::Format(error);

    if (toFile) {
        const std::string line = LineFormatter::Format(event);
        // The spdlog level is a fixed placeholder; the real one is already in the line as its
        // three-letter code.
        file->log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
    }
    // Runs without the lock, so a sink may itself call Log. A sink removed meanwhile can still
    // receive this event.
    for (const auto& sink : *sinks)
        sink->Emit(event);
}

} // namespace Updater::Core::Logging
