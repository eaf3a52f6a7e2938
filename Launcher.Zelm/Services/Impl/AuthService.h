#pragma once

#include "Launcher.Zelm/Services/IAuthService.h"

#include "Updater.Core/Services/ISecureStore.h"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Launcher::Zelm::Services::Impl {

// Talks to the launcher web API (POST <base URL><endpoint>, compact UTF-8 JSON through
// LauncherSerializerContext) and keeps the session in memory and in the secure store under
// "CurrentUser".
//
// Threads: each operation does its work on the task pool, so everything after a request (writing
// CurrentUser, the store calls, the sign-out after an expired session) runs on a pool thread.
// CurrentUser is replaced by single writes of a pointer to an immutable user; a reader on any
// thread sees the old or the new user. Overlapping operations are not serialised.
//
// Lifetime: the service is owned by a std::shared_ptr (the service container makes it so), and each
// task holds a reference to it until its work has returned, so a request still waiting when the
// container lets go of its singletons at shutdown finishes on a live service and store.
//
// Passwords, session tokens and game tokens never reach the log: reply bodies and error texts
// are logged with them masked.
class AuthService final : public IAuthService, public std::enable_shared_from_this<AuthService> {
public:
    // The store is kept as given. The base URL defaults to the build's LauncherApiBaseUrl.
    explicit AuthService(std::shared_ptr<Updater::Core::Services::ISecureStore> secureStore,
                         std::string launcherApiBaseUrl = std::string(DefaultLauncherApiBaseUrl()));

    // LauncherApiBaseUrl of the build: an absolute URL ending in "/".
    static std::string_view DefaultLauncherApiBaseUrl() noexcept;
    static constexpr const char* CurrentUserKey = "CurrentUser";

    std::shared_ptr<const Models::User> CurrentUser() const override;

    QFuture<void> InitAsync() override;
    QFuture<Enums::AuthentificationResultType> LoginAsync(std::string email, std::string password) override;
    QFuture<Enums::CheckSessionResultType> CheckSessionAsync() override;
    QFuture<Models::TokenResult> GetTokenAsync() override;
    QFuture<void> LogoutAsync() override;

    const std::string& LauncherApiBaseUrl() const noexcept { return launcherApiBaseUrl_; }
    const std::vector<std::string>& InvalidCredentialsErrors() const noexcept { return invalidCredentialsErrors_; }
    const std::vector<std::string>& AccountLockedErrors() const noexcept { return accountLockedErrors_; }
    const std::vector<std::string>& SessionExpiredErrors() const noexcept { return sessionExpiredErrors_; }
    const std::vector<std::string>& ServerErrors() const noexcept { return serverErrors_; }

    // The reply's error equals one entry as a whole text, ordinal and ignoring case, not trimmed.
    static bool IsErrorIn(const std::optional<std::string>& error, const std::vector<std::string>& list);

private:
    void Init();
    Enums::AuthentificationResultType Login(const std::string& email, const std::string& password);
    Enums::CheckSessionResultType CheckSession(const std::shared_ptr<const Models::User>& user);
    Models::TokenResult GetToken(const std::shared_ptr<const Models::User>& user);
    void Logout(const std::shared_ptr<const Models::User>& user);

    // Runs work(service) on the task pool, the service kept alive until work has returned.
    template <class F>
    auto RunKeepingAlive(F work);

    template <class TReply, class TRequest>
    std::optional<TReply> Post(std::string_view endpoint, const TRequest& body) const;
    Updater::Core::Services::ISecureStore& Store() const;

    std::shared_ptr<Updater::Core::Services::ISecureStore> secureStore_;
    std::string launcherApiBaseUrl_;
    std::vector<std::string> invalidCredentialsErrors_;
    std::vector<std::string> accountLockedErrors_;
    std::vector<std::string> sessionExpiredErrors_;
    std::vector<std::string> serverErrors_;
    // CurrentUser: replaced whole, never changed in place. A mutex around the pointer copy rather
    // than std::atomic<std::shared_ptr>, whose libstdc++ 12 form ThreadSanitizer reports falsely.
    std::shared_ptr<const Models::User> LoadUser() const;
    void StoreUser(std::shared_ptr<const Models::User> user);
    mutable std::mutex currentUserMutex_;
    std::shared_ptr<const Models::User> currentUser_;
};

} // namespace Launcher::Zelm::Services::Impl
