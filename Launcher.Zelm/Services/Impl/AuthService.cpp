#include "Launcher.Zelm/Services/Impl/AuthService.h"

#include "Launcher.Zelm/Models/Auth/AuthRequestModel.h"
#include "Launcher.Zelm/Models/Auth/AuthResultModel.h"
#include "Launcher.Zelm/Models/Auth/CheckSessionRequestModel.h"
#include "Launcher.Zelm/Models/Auth/CheckSessionResultModel.h"
#include "Launcher.Zelm/Models/Auth/GetTokenRequestModel.h"
#include "Launcher.Zelm/Models/Auth/GetTokenResultModel.h"
#include "Launcher.Zelm/Models/Auth/SignOutRequestModel.h"
#include "Launcher.Zelm/Util/CultureText.h"
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"
#include "Launcher.Zelm/Util/LogRedaction.h"
#include "Launcher.Zelm/Util/MachineId.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Extensions/FlurlExtensions.h"
#include "Updater.Core/Http/FlurlRequest.h"
#include "Updater.Core/Logging/Log.h"

#include <QLocale>
#include <QString>

#ifndef LAUNCHER_API_BASE_URL
#error "LAUNCHER_API_BASE_URL must be defined by the build"
#endif

namespace Launcher::Zelm::Services::Impl {

using namespace Models::Auth;
using Enums::AuthentificationResultType;
using Enums::CheckSessionResultType;
using Enums::GetTokenResultType;
using Models::TokenResult;
using Models::User;
using Updater::Core::Common::FlurlHttpException;
using Updater::Core::Common::InvalidOperationException;
using Updater::Core::Common::Tasks;
using Updater::Core::Extensions::FlurlExtensions;
using Updater::Core::Logging::Log;
using Util::LogRedaction;
using Util::MachineId;

namespace {

// The longest reply body of the web API taken in; its replies are a few hundred bytes.
constexpr std::size_t MaxReplySize = 1024 * 1024;

// Ordinal upper-case of one UTF-16 unit, as an ordinal case-insensitive comparison uses it.
char16_t OrdinalUpper(char16_t c)
{
    // ASCII letters are shifted by hand: 'a' is 0x61, and 0x61 - 0x61 + 0x41 gives 0x41, 'A'.
    // Other ASCII characters come back unchanged.
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
    // Qt would map the dotless i to a plain 'I' and so make it equal to 'i'. A surrogate is only
    // half a character and has no case of its own, so characters beyond the 16-bit range match
    // only when identical.
    if (c == 0x0131 || QChar::isSurrogate(c)) // dotless i stays itself
        return c;
    return QChar::toUpper(c);
}

// Compares unit by unit after converting from UTF-8 to UTF-16, independent of the user's locale:
// "invalid_credentials" equals "INVALID_CREDENTIALS" on a Turkish system too.
bool EqualsOrdinalIgnoreCase(const std::string& a, const std::string& b)
{
    const std::u16string left = QString::fromStdString(a).toStdU16String();
    const std::u16string right = QString::fromStdString(b).toStdU16String();
    // Upper-casing one unit gives exactly one unit, so strings of different length can never
    // match; "ß" and "SS", with lengths 1 and 2, count as different.
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i] && OrdinalUpper(left[i]) != OrdinalUpper(right[i]))
            return false;
    return true;
}

// The failed reply's body, or none when no reply arrived.
std::optional<std::string> ResponseText(const FlurlHttpException& e)
{
    if (!e.StatusCode())
        return std::nullopt;
    return e.ResponseBody();
}

// Lists the values that must not appear in log text for this user. A user may have no token, and
// then there is nothing to redact.
std::vector<std::string> SecretsOf(const User& user)
{
    if (user.Token)
        return {*user.Token};
    return {};
}

} // namespace

// Each list holds an error code together with the message wordings accepted for the same outcome.
// Matching ignores case but covers the whole string, so "server error" is recognised while "Server
// error." with a full stop is not.
AuthService::AuthService(std::shared_ptr<Updater::Core::Services::ISecureStore> secureStore,
                         std::string launcherApiBaseUrl)
    : secureStore_(std::move(secureStore)), launcherApiBaseUrl_(std::move(launcherApiBaseUrl)),
      invalidCredentialsErrors_{"INVALID_CREDENTIALS", "Invalid email or password"},
      accountLockedErrors_{"ACCOUNT_LOCKED", "Your account banned."},
      sessionExpiredErrors_{"SESSION_EXPIRED", "Session expired.", "Incorrect session data."},
      serverErrors_{"SERVER_ERROR", "Server error"}
{
}

// The macro must expand to a string literal: the returned view owns nothing and relies on the
// literal living for the whole run.
std::string_view AuthService::DefaultLauncherApiBaseUrl() noexcept
{
    return LAUNCHER_API_BASE_URL;
}

std::shared_ptr<const User> AuthService::CurrentUser() const
{
    return LoadUser();
}

// Returns a snapshot: the lock covers only the copy of the pointer. The User behind it is const
// and is replaced as a whole by StoreUser, so a holder can go on reading it after a sign-out.
std::shared_ptr<const User> AuthService::LoadUser() const
{
    std::lock_guard lock(currentUserMutex_);
    return currentUser_;
}

void AuthService::StoreUser(std::shared_ptr<const User> user)
{
    std::lock_guard lock(currentUserMutex_);
    currentUser_.swap(user); // the old user is released outside the lock
}

// A reply without an error text matches no list, so callers fall through to their unknown-error
// result.
bool AuthService::IsErrorIn(const std::optional<std::string>& error, const std::vector<std::string>& list)
{
    if (!error)
        return false;
    for (const std::string& entry : list)
        if (EqualsOrdinalIgnoreCase(*error, entry))
            return true;
    return false;
}

// A missing store shows up on first use, not in the constructor. Init and Login catch the
// exception; in Logout it reaches the caller.
Updater::Core::Services::ISecureStore& AuthService::Store() const
{
    if (!secureStore_)
        throw InvalidOperationException("No secure store was given to the account service.");
    return *secureStore_;
}

template <class F>
auto AuthService::RunKeepingAlive(F work)
{
    return Tasks::Run([self = shared_from_this(), work = std::move(work)]() mutable {
        // Released before the task completes: whoever waits for it may rely on that.
        const std::shared_ptr<AuthService> service = std::move(self);
        return work(*service);
    });
}

template <class TReply, class TRequest>
std::optional<TReply> AuthService::Post(std::string_view endpoint, const TRequest& body) const
{
    Updater::Core::Http::FlurlRequest request(FlurlExtensions::AppendPathSegment(launcherApiBaseUrl_, endpoint));
    request.WithMaxBodySize(MaxReplySize);
    FlurlExtensions::WithSerializerContext(request, Util::LauncherSerializerContext::Default());
    return FlurlExtensions::PostJson<TReply>(request, body);
}

// ---- InitAsync -------------------------------------------------------------------------------

QFuture<void> AuthService::InitAsync()
{
    return RunKeepingAlive([](AuthService& service) { service.Init(); });
}

void AuthService::Init()
{
    try {
        Log::Information("Загрузка текущей сессии из хранилища");
        // The await blocks the task's thread, not the caller of InitAsync. An empty result means
        // that no session was saved, which is a normal signed-out start.
        std::optional<User> stored = Tasks::Await(Store().GetAsync<User>(CurrentUserKey));
        std::shared_ptr<const User> user = stored ? std::make_shared<const User>(std::move(*stored)) : nullptr;
        StoreUser(user);
        if (user)
            Log::Information("Текущий пользователь: {UserId} ({Email})", user->Id, user->Email);
        else
            Log::Information("Нет активной сессии пользователя");
    } catch (...) {
        // The list of secrets is empty because no user is at hand in this handler. The exception
        // stops here so that InitAsync never fails.
        Log::Error(LogRedaction::Redact(std::current_exception(), {}), "Ошибка при загрузке сессии из хранилища");
        // After a failed load the launcher counts as signed out, even if a user was set before.
        StoreUser(nullptr);
    }
}

// ---- LoginAsync ------------------------------------------------------------------------------

QFuture<AuthentificationResultType> AuthService::LoginAsync(std::string email, std::string password)
{
    return RunKeepingAlive([email = std::move(email), password = std::move(password)](AuthService& service) {
        return service.Login(email, password);
    });
}

AuthentificationResultType AuthService::Login(const std::string& email, const std::string& password)
{
    // The server's error text, its reply body or an exception might repeat the password, so it is
    // redacted from what the failure paths log.
    const std::vector<std::string> secrets{password};
    try {
        Log::Information("Попытка авторизации пользователя {Username}", email);
        const AuthRequestModel request{email, password, MachineId::GetMachineId()};
        const std::optional<AuthResultModel> reply = Post<AuthResultModel>("auth", request);

        // A successful reply must carry a user id. Without one the throw below lands in the final
        // handler, which reports UnknownError, and neither memory nor the store has been changed.
        if (reply && reply->Success) {
            Log::Information("Пользователь {Username} успешно авторизован", email);
            if (!reply->UserId)
                throw InvalidOperationException("The sign-in reply has no user id.");
            // The email is kept in lower case by the rules of the default locale, while the
            // request above carried it as typed.
            auto user = std::make_shared<const User>(User{
                .Id = *reply->UserId,
                .Name = reply->UserName,
                .Email = Util::CultureText::ToLower(QString::fromStdString(email), QLocale()).toStdString(),
                .Token = reply->Token,
            });
            StoreUser(user);
            // Waiting here means that Success is reported only once the session has been saved, so
            // the next Init can find it.
            Tasks::Await(Store().SetAsync(CurrentUserKey, *user));
            return AuthentificationResultType::Success;
        }

        const std::optional<std::string> error = reply ? reply->Error : std::nullopt;
        Log::Error("Авторизация пользователя {Username} не удалась: {Error}", email,
                   LogRedaction::Redact(error, secrets));
        // The lists share no entry, so the order of these checks does not affect the result. The
        // session-expired list is not consulted here; such an error ends as UnknownError.
        if (IsErrorIn(error, invalidCredentialsErrors_))
            return AuthentificationResultType::InvalidCredentials;
        if (IsErrorIn(error, accountLockedErrors_))
            return AuthentificationResultType::AccountBanned;
        if (IsErrorIn(error, serverErrors_))
            return AuthentificationResultType::ServerError;
        return AuthentificationResultType::UnknownError;
    } catch (const FlurlHttpException& e) {
        Log::Error(LogRedaction::Redact(std::current_exception(), secrets),
                   "Ошибка при выполнении запроса авторизации: {Response}",
                   LogRedaction::Redact(ResponseText(e), secrets));
        // Only a sign-in reports HTTP failures as a value of their own; the session check and the
        // token request turn them into UnknownError.
        return AuthentificationResultType::HttpError;
    } catch (...) {
        Log::Error(LogRedaction::Redact(std::current_exception(), secrets), "Ошибка при выполнении запроса авторизации");
        return AuthentificationResultType::UnknownError;
    }
}

// ---- CheckSessionAsync -----------------------------------------------------------------------

QFuture<CheckSessionResultType> AuthService::CheckSessionAsync()
{
    std::shared_ptr<const User> user = LoadUser();
    if (!user)
        return Tasks::FromResult(CheckSessionResultType::SessionExpired);
    return RunKeepingAlive([user = std::move(user)](AuthService& service) { return service.CheckSession(user); });
}

CheckSessionResultType AuthService::CheckSession(const std::shared_ptr<const User>& user)
{
    const std::vector<std::string> secrets = SecretsOf(*user);
    try {
        const CheckSessionRequestModel request{user->Id, user->Token, MachineId::GetMachineId()};
        Log::Information("Проверка сессии для пользователя {UserId}", user->Id);
        const std::optional<CheckSessionResultModel> reply = Post<CheckSessionResultModel>("checkSession", request);

        if (reply && reply->Success) {
            Log::Information("Сессия для пользователя {UserId} действительна", user->Id);
            return CheckSessionResultType::Success;
        }

        const std::optional<std::string> error = reply ? reply->Error : std::nullopt;
        Log::Warning("Проверка сессии для пользователя {UserId} не удалась: {Error}", user->Id,
                     LogRedaction::Redact(error, secrets));
        // Server errors have no branch in this method: "SERVER_ERROR" matches neither list and
        // becomes UnknownError.
        if (IsErrorIn(error, accountLockedErrors_))
            return CheckSessionResultType::AccountBanned;
        if (IsErrorIn(error, sessionExpiredErrors_)) {
            // The user is read again instead of reusing the snapshot: if another call has signed
            // out in the meantime, Logout receives null and does nothing. This runs on the current
            // task, so the local sign-out is finished before SessionExpired is returned.
            Logout(LoadUser());
            return CheckSessionResultType::SessionExpired;
        }
        return CheckSessionResultType::UnknownError;
    } catch (const FlurlHttpException& e) {
        Log::Error(LogRedaction::Redact(std::current_exception(), secrets),
                   "Ошибка при выполнении запроса проверки сессии: {Response}",
                   LogRedaction::Redact(ResponseText(e), secrets));
        return CheckSessionResultType::UnknownError;
    } catch (...) {
        Log::Error(LogRedaction::Redact(std::current_exception(), secrets),
                   "Ошибка при выполнении запроса проверки сессии");
        return CheckSessionResultType::UnknownError;
    }
}

// ---- GetTokenAsync ---------------------------------------------------------------------------

QFuture<TokenResult> AuthService::GetTokenAsync()
{
    std::shared_ptr<const User> user = LoadUser();
    if (!user)
        return Tasks::FromResult(TokenResult::Error(GetTokenResultType::SessionExpired));
    return RunKeepingAlive([user = std::move(user)](AuthService& service) { return service.GetToken(user); });
}

TokenResult AuthService::GetToken(const std::shared_ptr<const User>& user)
{
    const std::vector<std::string> secrets = SecretsOf(*user);
    try {
        const GetTokenRequestModel request{user->Id, user->Token, MachineId::GetMachineId()};
        Log::Information("Получение токена для пользователя {UserId}", user->Id);
        const std::optional<GetTokenResultModel> reply = Post<GetTokenResultModel>("getToken", request);

        if (reply && reply->Success) {
            Log::Information("Токен успешно получен для пользователя {UserId}", user->Id);
            // The token from the reply only goes to the caller; the stored user keeps its own
            // token, which later requests send again.
            return TokenResult::Success(reply->Token);
        }

        const std::optional<std::string> error = reply ? reply->Error : std::nullopt;
        // Expiry is tested first because it alone has a side effect, the sign-out. The remaining
        // errors leave the session in place and only select a result.
        if (IsErrorIn(error, sessionExpiredErrors_)) {
            Log::Warning("Сессия пользователя {UserId} истекла: {Error}", user->Id, LogRedaction::Redact(error, secrets));
            Logout(LoadUser());
            return TokenResult::Error(GetTokenResultType::SessionExpired);
        }
        Log::Warning("Получение токена для пользователя {UserId} не удалось: {Error}", user->Id,
                     LogRedaction::Redact(error, secrets));
        if (IsErrorIn(error, accountLockedErrors_))
            return TokenResult::Error(GetTokenResultType::AccountBanned);
        if (IsErrorIn(error, serverErrors_))
            return TokenResult::Error(GetTokenResultType::ServerError);
        return TokenResult::Error(GetTokenResultType::UnknownError);
    } catch (const FlurlHttpException& e) {
        Log::Error(LogRedaction::Redact(std::current_exception(), secrets),
                   "Ошибка при выполнении запроса получения токена: {Response}",
                   LogRedaction::Redact(ResponseText(e), secrets));
        return TokenResult::Error(GetTokenResultType::UnknownError);
    } catch (...) {
        Log::Error(LogRedaction::Redact(std::current_exception(), secrets),
                   "Ошибка при выполнении запроса получения токена");
        return TokenResult::Error(GetTokenResultType::UnknownError);
    }
}

// ---- LogoutAsync -----------------------------------------------------------------------------

QFuture<void> AuthService::LogoutAsync()
{
    std::shared_ptr<const User> user = LoadUser();
    if (!user)
        return Tasks::CompletedTask();
    return RunKeepingAlive([user = std::move(user)](AuthService& service) { service.Logout(user); });
}

// Works in three steps: tell the API, forget the user in memory, delete the saved session. The API
// comes first because its request needs the user's id and token. The delete stands outside the try
// block, so its failure reaches the caller.
void AuthService::Logout(const std::shared_ptr<const User>& user)
{
    if (!user)
        return;
    try {
        const SignOutRequestModel request{user->Id, user->Token};
        Log::Information("Выход пользователя {UserId}", user->Id);
        // The request is built by hand instead of through Post because the reply is not parsed, so
        // any body the server sends is acceptable.
        Updater::Core::Http::FlurlRequest http(FlurlExtensions::AppendPathSegment(launcherApiBaseUrl_, "signOut"));
        const auto& context = *Util::LauncherSerializerContext::Default();
        (void)http.Post(context.Serialize(request), FlurlExtensions::JsonContentType); // the reply is not read
    } catch (...) {
        // Signing out at the API is best effort; the local sign-out follows regardless.
    }
    // Memory is cleared before the delete, so the user is signed out for this run even when the
    // store fails.
    StoreUser(nullptr);
    Tasks::Await(Store().DeleteAsync(CurrentUserKey));
}

} // namespace Launcher::Zelm::Services::Impl
