#pragma once

#include <cstdint>

namespace Launcher::Zelm::Enums {

// Outcome of a session check.
enum class CheckSessionResultType : std::int32_t {
    Success = 0,
    SessionExpired = 1,
    AccountBanned = 2,
    UnknownError = 3,
};

} // namespace Launcher::Zelm::Enums
