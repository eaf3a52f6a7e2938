#pragma once

// The launcher's client of the web API and keeper of the player's session. None of the account
// operations fails to its caller; only LogoutAsync passes on a failure of the secure store.

#include "Launcher.Zelm/Enums/AuthentificationResultType.h"
#include "Launcher.Zelm/Enums/CheckSessionResultType.h"
#include "Launcher.Zelm/Models/TokenResult.h"
#include "Launcher.Zelm/Models/User.h"

#include <QFuture>

#include <memory>
#include <string>

namespace Launcher::Zelm::Services {

class IAuthService {
public:
    virtual ~IAuthService() = default;

    // The signed-in user, or null when signed out. Safe to read from any thread.
    virtual std::shared_ptr<const Models::User> CurrentUser() const = 0;

    // Loads the saved session; never fails.
    virtual QFuture<void> InitAsync() = 0;
    virtual QFuture<Enums::AuthentificationResultType> LoginAsync(std::string email, std::string password) = 0;
    virtual QFuture<Enums::CheckSessionResultType> CheckSessionAsync() = 0;
    virtual QFuture<Models::TokenResult> GetTokenAsync() = 0;
    // Signs out at the API (failures ignored) and locally; fails only when the store's delete fails.
    virtual QFuture<void> LogoutAsync() = 0;
};

} // namespace Launcher::Zelm::Services
