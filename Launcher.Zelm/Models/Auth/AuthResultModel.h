#pragma once

// Reply of the "auth" request. Holds the session token: no text form.

#include <cstdint>
#include <optional>
#include <string>

namespace Launcher::Zelm::Models::Auth {

struct AuthResultModel {
    bool Success = false;
    std::optional<std::string> Error;
    std::optional<std::int64_t> UserId;
    std::optional<std::string> UserName;
    std::optional<std::string> Token;

    friend bool operator==(const AuthResultModel&, const AuthResultModel&) = default;
};

} // namespace Launcher::Zelm::Models::Auth
