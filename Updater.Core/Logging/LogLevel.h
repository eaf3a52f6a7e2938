#pragma once

namespace Updater::Core::Logging {

enum class LogLevel { Verbose = 0, Debug = 1, Information = 2, Warning = 3, Error = 4, Fatal = 5 };

// "VRB", "DBG", "INF", "WRN", "ERR", "FTL".
const char* LevelCode(LogLevel level) noexcept;

} // namespace Updater::Core::Logging
