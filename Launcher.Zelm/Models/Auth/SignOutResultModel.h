#pragma once

// Reply of the "signOut" request (never read).

namespace Launcher::Zelm::Models::Auth {

struct SignOutResultModel {
    bool Success = false;

    friend bool operator==(const SignOutResultModel&, const SignOutResultModel&) = default;
};

} // namespace Launcher::Zelm::Models::Auth
