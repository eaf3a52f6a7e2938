#pragma once

// Body of the "signOut" request. Holds the session token: no text form.

#include <cstdint>
#include <optional>
#include <string>

namespace Launcher::Zelm::Models::Auth {

struct SignOutRequestModel {
    std::int64_t UserId = 0;
    std::optional<std::string> Token;

    friend bool operator==(const SignOutRequestModel&, const SignOutRequestModel&) = default;
};

} // namespace Launcher::Zelm::Models::Auth
