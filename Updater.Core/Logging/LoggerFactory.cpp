/*
 * Keeps its own copy of the options and configures Log from it.
 */
#include "Updater.Core/Logging/LoggerFactory.h"

#include "Updater.Core/Logging/Log.h"

namespace Updater::Core::Logging {

LoggerFactory::LoggerFactory(const LoggerOptions& options) : options_(options)
{
    Log::Configure(options_);
}

} // namespace Updater::Core::Logging
