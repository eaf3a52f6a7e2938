#pragma once

// Body of the "auth" request (sign-in). Holds the password: no text form.

#include <cstdint>
#include <optional>
#include <string>

namespace Launcher::Zelm::Models::Auth {

struct AuthRequestModel {
    std::optional<std::string> Email;
    std::optional<std::string> Password;
    std::optional<std::string> MachineId;

    friend bool operator==(const AuthRequestModel&, const AuthRequestModel&) = default;
};

} // namespace Launcher::Zelm::Models::Auth
