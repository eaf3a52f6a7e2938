#pragma once

#include <cstdint>

namespace Launcher::Zelm::Enums {

// Outcome of a sign-in.
enum class AuthentificationResultType : std::int32_t {
    Success = 0,
    InvalidCredentials = 1,
    AccountBanned = 2,
    ServerError = 3,
    HttpError = 4,
    UnknownError = 5,
};

} // namespace Launcher::Zelm::Enums
