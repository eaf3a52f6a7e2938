/*
 * Ends file logging on disposal; a repeated call finds no logger to flush.
 */
#include "Updater.Core/Logging/LoggerProvider.h"

#include "Updater.Core/Logging/Log.h"

namespace Updater::Core::Logging {

void LoggerProvider::Dispose()
{
    Log::CloseAndFlush();
}

} // namespace Updater::Core::Logging
