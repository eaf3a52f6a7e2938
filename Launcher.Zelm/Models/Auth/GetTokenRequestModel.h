#pragma once

// Body of the "getToken" request. Holds the session token: no text form.

#include <cstdint>
#include <optional>
#include <string>

namespace Launcher::Zelm::Models::Auth {

struct GetTokenRequestModel {
    std::int64_t UserId = 0;
    std::optional<std::string> Token;
    std::optional<std::string> Hwid;

    friend bool operator==(const GetTokenRequestModel&, const GetTokenRequestModel&) = default;
};

} // namespace Launcher::Zelm::Models::Auth
