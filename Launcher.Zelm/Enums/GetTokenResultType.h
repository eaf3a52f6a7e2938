#pragma once

#include <cstdint>

namespace Launcher::Zelm::Enums {

// Outcome of a game-token request.
enum class GetTokenResultType : std::int32_t {
    Success = 0,
    SessionExpired = 1,
    AccountBanned = 2,
    ServerError = 3,
    UnknownError = 4,
};

} // namespace Launcher::Zelm::Enums
