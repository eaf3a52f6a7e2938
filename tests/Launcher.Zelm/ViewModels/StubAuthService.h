/*
 * Keeps one user behind a mutex, which a test sets and the code under test reads. The login,
 * session and token calls complete at once with an unknown error and leave the user alone, while a
 * logout clears it.
 */
#pragma once

// An IAuthService whose signed-in user a test sets directly; the account operations are not used.

#include "Launcher.Zelm/Services/IAuthService.h"

#include "Updater.Core/Common/Tasks.h"

#include <mutex>

namespace LauncherTests {

class StubAuthService final : public Launcher::Zelm::Services::IAuthService {
public:
    void SetUser(std::shared_ptr<const Launcher::Zelm::Models::User> user)
    {
        std::lock_guard lock(mutex_);
        user_ = std::move(user);
    }
    // Builds user 42; pass nullopt to get a user without a name or an email.
    static std::shared_ptr<const Launcher::Zelm::Models::User> Player(std::optional<std::string> name = "Player",
                                                                      std::optional<std::string> email = "player@example.com")
    {
        return std::make_shared<const Launcher::Zelm::Models::User>(
            Launcher::Zelm::Models::User{42, std::move(name), std::move(email), "SESSION-TOKEN-stub"});
    }

    std::shared_ptr<const Launcher::Zelm::Models::User> CurrentUser() const override
    {
        // Returns its own shared pointer, so a caller's user stays valid after SetUser replaces
        // it.
        std::lock_guard lock(mutex_);
        return user_;
    }
    QFuture<void> InitAsync() override { return Updater::Core::Common::Tasks::CompletedTask(); }
    QFuture<Launcher::Zelm::Enums::AuthentificationResultType> LoginAsync(std::string, std::string) override
    {
        return Updater::Core::Common::Tasks::FromResult(Launcher::Zelm::Enums::AuthentificationResultType::UnknownError);
    }
    QFuture<Launcher::Zelm::Enums::CheckSessionResultType> CheckSessionAsync() override
    {
        return Updater::Core::Common::Tasks::FromResult(Launcher::Zelm::Enums::CheckSessionResultType::UnknownError);
    }
    QFuture<Launcher::Zelm::Models::TokenResult> GetTokenAsync() override
    {
        return Updater::Core::Common::Tasks::FromResult(
            Launcher::Zelm::Models::TokenResult::Error(Launcher::Zelm::Enums::GetTokenResultType::UnknownError));
    }
    QFuture<void> LogoutAsync() override
    {
        // SetUser takes the lock itself. Locking here too would deadlock, as std::mutex is not
        // recursive.
        SetUser(nullptr);
        return Updater::Core::Common::Tasks::CompletedTask();
    }

private:
    // Mutable so that the const getter can lock it.
    mutable std::mutex mutex_;
    std::shared_ptr<const Launcher::Zelm::Models::User> user_;
};

} // namespace LauncherTests
