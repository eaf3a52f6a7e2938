#pragma once

#include "Updater.Core/Logging/LogLevel.h"

#include <cstdint>
#include <filesystem>

namespace Updater::Core::Logging {

struct LoggerOptions {
    LogLevel MinimumLevel = LogLevel::Error;
    // Events whose source is "Microsoft" or starts with "Microsoft." are held at this level.
    LogLevel MicrosoftLevel = LogLevel::Error;
    std::filesystem::path FilePath = "launcher.log"; // relative to the working folder
    std::uintmax_t FileSizeLimitBytes = 1073741824;  // 1 GiB; the event that crosses it is kept whole

    // Information when the first argument is exactly "-log", Error otherwise.
    static LoggerOptions ForCommandLine(int argc, const char* const* argv);
};

} // namespace Updater::Core::Logging
