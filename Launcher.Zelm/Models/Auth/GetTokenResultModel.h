#pragma once

// Reply of the "getToken" request. Holds the game token: no text form.

#include <optional>
#include <string>

namespace Launcher::Zelm::Models::Auth {

struct GetTokenResultModel {
    bool Success = false;
    std::optional<std::string> Error;
    std::optional<std::string> Token;

    friend bool operator==(const GetTokenResultModel&, const GetTokenResultModel&) = default;
};

} // namespace Launcher::Zelm::Models::Auth
