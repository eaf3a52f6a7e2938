#include "Updater.Core/Logging/LogLevel.h"

namespace Updater::Core::Logging {

const char* LevelCode(LogLevel level) noexcept
{
    switch (level) {
    case LogLevel::Verbose: return "VRB";
    case LogLevel::Debug: return "DBG";
    case LogLevel::Information: return "INF";
    case LogLevel::Warning: return "WRN";
    case LogLevel::Error: return "ERR";
    case LogLevel::Fatal: return "FTL";
    }
    return "???";
}

} // namespace Updater::Core::Logging
