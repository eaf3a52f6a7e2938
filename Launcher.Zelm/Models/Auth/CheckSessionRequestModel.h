#pragma once

// Body of the "checkSession" request. Holds the session token: no text form.

#include <cstdint>
#include <optional>
#include <string>

namespace Launcher::Zelm::Models::Auth {

struct CheckSessionRequestModel {
    std::int64_t UserId = 0;
    std::optional<std::string> Token;
    std::optional<std::string> Hwid;

    friend bool operator==(const CheckSessionRequestModel&, const CheckSessionRequestModel&) = default;
};

} // namespace Launcher::Zelm::Models::Auth
