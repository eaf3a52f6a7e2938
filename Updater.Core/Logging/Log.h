#pragma once

// The process-wide structured logger. Until Configure is called it writes no file; sinks added
// with AddSink (tests) see every event. Safe to call from any thread.
//
//   Log::Information("Проверка сессии для пользователя {UserId}", userId);
//   Log::Error(std::current_exception(), "Failed to decompress file {File}", path);

#include "Updater.Core/Logging/ILogSink.h"
#include "Updater.Core/Logging/LogValue.h"
#include "Updater.Core/Logging/LoggerOptions.h"

#include <array>
#include <exception>
#include <memory>
#include <span>
#include <string_view>

namespace Updater::Core::Logging {

class Log {
public:
    static void Configure(const LoggerOptions& options);
    // Flushes and closes the file; later events reach the sinks only.
    static void CloseAndFlush();

    static void AddSink(std::shared_ptr<ILogSink> sink);
    static void RemoveSink(const std::shared_ptr<ILogSink>& sink);

    static void Write(LogLevel level, std::string_view sourceContext, const std::exception_ptr& error,
                      std::string_view messageTemplate, std::span<const LogValue> values);

#define UPDATER_LOG_LEVEL_METHODS(Name)                                                            \
    template <class... A>                                                                          \
    static void Name(std::string_view messageTemplate, const A&... args)                           \
    {                                                                                              \
        WriteValues(LogLevel::Name, {}, messageTemplate, args...);                                 \
    }                                                                                              \
    template <class... A>                                                                          \
    static void Name(const std::exception_ptr& error, std::string_view messageTemplate,            \
                     const A&... args)                                                             \
    {                                                                                              \
        WriteValues(LogLevel::Name, error, messageTemplate, args...);                              \
    }

    UPDATER_LOG_LEVEL_METHODS(Verbose)
    UPDATER_LOG_LEVEL_METHODS(Debug)
    UPDATER_LOG_LEVEL_METHODS(Information)
    UPDATER_LOG_LEVEL_METHODS(Warning)
    UPDATER_LOG_LEVEL_METHODS(Error)
    UPDATER_LOG_LEVEL_METHODS(Fatal)
#undef UPDATER_LOG_LEVEL_METHODS

    // A logger whose events carry a source name (subject to the "Microsoft" override).
    class ForContext {
    public:
        explicit ForContext(std::string sourceContext) : source_(std::move(sourceContext)) {}
        template <class... A>
        void Write(LogLevel level, const std::exception_ptr& error, std::string_view messageTemplate,
                   const A&... args) const
        {
            const std::array<LogValue, sizeof...(A)> values{LogValue::From(args)...};
            Log::Write(level, source_, error, messageTemplate, values);
        }

    private:
        std::string source_;
    };

private:
    template <class... A>
    static void WriteValues(LogLevel level, const std::exception_ptr& error,
                            std::string_view messageTemplate, const A&... args)
    {
        const std::array<LogValue, sizeof...(A)> values{LogValue::From(args)...};
        Write(level, {}, error, messageTemplate, values);
    }
};

} // namespace Updater::Core::Logging
