/*
 * A plain value that starts as unsuccessful; an absent Error or UserName stays distinct from an
 * empty one, also in comparisons.
 */
#pragma once

// Reply of the "checkSession" request.

#include <optional>
#include <string>

namespace Launcher::Zelm::Models::Auth {

struct CheckSessionResultModel {
    bool Success = false;
    std::optional<std::string> Error;
    std::optional<std::string> UserName;

    friend bool operator==(const CheckSessionResultModel&, const CheckSessionResultModel&) = default;
};

} // namespace Launcher::Zelm::Models::Auth
