/*
 * Derives the logger options from the command line, leaving everything but the minimum level at
 * its default.
 */
#include "Updater.Core/Logging/LoggerOptions.h"

#include <string_view>

namespace Updater::Core::Logging {

LoggerOptions LoggerOptions::ForCommandLine(int argc, const char* const* argv)
{
    LoggerOptions options;
    // argc is tested first, so argv[1] is read only when it exists.
    if (argc > 1 && std::string_view(argv[1]) == "-log")
        options.MinimumLevel = LogLevel::Information;
    return options;
}

} // namespace Updater::Core::Logging
