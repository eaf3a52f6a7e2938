#include "Launcher.Zelm/Services/Impl/AuthService.h"
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"
#include "Launcher.Zelm/Util/LogRedaction.h"
#include "Launcher.Zelm/Util/MachineId.h"

#include "InMemorySecureStore.h"
#include "Support/Deadline.h"
#include "Support/GatedAesStore.h"
#include "Support/Gates.h"
#include "Support/HttpTestServer.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedWebApiServer.h"
#include "Support/TempDir.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/DependencyInjection/ServiceCollection.h"
#include "Updater.Core/DependencyInjection/ServiceProvider.h"
#include "Updater.Core/Extensions/ServiceCollectionExtensions.h"
#include "Updater.Core/Services/Implementations/AesSecureStore.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace Launcher::Zelm;
using Enums::AuthentificationResultType;
using Enums::CheckSessionResultType;
using Enums::GetTokenResultType;
using LauncherTests::InMemorySecureStore;
using Models::TokenResult;
using Models::User;
using Services::Impl::AuthService;
using Util::LogRedaction;
using Updater::Core::Common::IOException;
using Updater::Core::Common::Tasks;
using Lines = std::vector<std::string>;

namespace {

// The mixed case makes two forms distinguishable: the request and the log lines keep this
// spelling, while the session holds the address in lower case.
constexpr const char* Email = "Player@Example.com";
constexpr const char* Password = "s3cret-Pa55w0rd";
// Tokens used in these tests begin with SESSION-TOKEN or GAME-TOKEN, the prefixes TearDown
// searches for. A new token needs one of them to be covered by that check.
constexpr const char* SessionToken = "SESSION-TOKEN-1f3a";
constexpr const char* GameToken = "GAME-TOKEN-9c2b";

// Expected lines in the form LogCapture::Lines returns: a three-letter level, a space, then the
// message.
const char* const AttemptLine = "INF Попытка авторизации пользователя Player@Example.com";
const char* const SignedInLine = "INF Пользователь Player@Example.com успешно авторизован";
const char* const CheckLine = "INF Проверка сессии для пользователя 42";
const char* const TokenLine = "INF Получение токена для пользователя 42";
const char* const SignOutLine = "INF Выход пользователя 42";

// The argument is the tail of the JSON object, appended after userName. By default it adds the
// token; an empty string leaves the reply without a token and without a trailing comma.
std::string SignInReply(const std::string& members = R"("token":")" + std::string(SessionToken) + "\"")
{
    return R"({"success":true,"userId":42,"userName":"Player")" + (members.empty() ? "" : "," + members) + "}";
}

// The text is inserted without escaping, so it must not contain quotes or backslashes.
std::string ErrorReply(const std::string& error)
{
    return R"({"success":false,"error":")" + error + R"("})";
}

class AuthServiceTest : public ::testing::Test {
protected:
    // The constructor body runs after all members have been built, so Reset can already ask the
    // server for its address.
    AuthServiceTest() { Reset(); }

    void TearDown() override
    {
        // Whatever a test did, no secret may reach the log.
        const std::string text = log.AllText();
        for (const char* secret : {Password, "SESSION-TOKEN", "GAME-TOKEN"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " was logged:\n" << text;
    }

    // Gives a signed-out service on an empty store. The server keeps its scripted answers and
    // recorded requests, and the log is not cleared either, so callers that compare those must
    // clear them themselves.
    void Reset()
    {
        store = std::make_shared<InMemorySecureStore>(Util::LauncherSerializerContext::Default());
        auth = std::make_shared<AuthService>(store, api.BaseUrl());
    }

    void SignIn(const std::string& reply = SignInReply())
    {
        api.SetAnswer("auth", 200, reply);
        ASSERT_EQ(TestSupport::Await(auth->LoginAsync(Email, Password)), AuthentificationResultType::Success);
        api.Server().ClearRequests();
        log.Clear();
    }

    // Checks both copies of the session, the one in memory and the one in the store. The null
    // check is an ASSERT because the next line dereferences the user.
    void ExpectSignedIn() const
    {
        ASSERT_NE(auth->CurrentUser(), nullptr);
        EXPECT_EQ(auth->CurrentUser()->Id, 42);
        EXPECT_TRUE(store->Contains("CurrentUser"));
    }

    // Expects the session gone from memory and store, and one sign-out request that still carries
    // the old id and token. The service therefore has to hold on to those values while it drops
    // the user. Valid only after SignIn with its default reply, whose token is compared here, and
    // with no earlier sign-out among the recorded requests.
    void ExpectSignedOutWithOldToken() const
    {
        EXPECT_EQ(auth->CurrentUser(), nullptr);
        EXPECT_FALSE(store->Contains("CurrentUser"));
        const auto signOuts = api.RequestsFor("signOut");
        ASSERT_EQ(signOuts.size(), 1U);
        EXPECT_EQ(signOuts[0].Body, R"({"UserId":42,"Token":")" + std::string(SessionToken) + "\"}");
    }

    // Declared before the service and so destroyed after it, because members are destroyed in
    // reverse order.
    TestSupport::ScriptedWebApiServer api;
    TestSupport::LogCapture log;
    std::shared_ptr<InMemorySecureStore> store;
    std::shared_ptr<AuthService> auth;
};

} // namespace

TEST_F(AuthServiceTest, SignInSendsTheRequestAndKeepsTheSession)
{
    api.SetAnswer("auth", 200, SignInReply());
    EXPECT_EQ(TestSupport::Await(auth->LoginAsync(Email, Password)), AuthentificationResultType::Success);

    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Target, "/api/auth");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(requests[0].Header("Cookie"), std::nullopt);
    EXPECT_EQ(requests[0].Body, R"({"Email":"Player@Example.com","Password":"s3cret-Pa55w0rd","MachineId":")" +
                                    Util::MachineId::GetMachineId() + "\"}");

    const auto user = auth->CurrentUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Id, 42);
    EXPECT_EQ(user->Name, "Player");
    EXPECT_EQ(user->Email, "player@example.com");
    EXPECT_EQ(user->Token, SessionToken);
    EXPECT_EQ(store->JsonOf("CurrentUser"),
              R"({"Id":42,"Name":"Player","Email":"player@example.com","Token":")" + std::string(SessionToken) + "\"}");
    EXPECT_EQ(log.Lines(), (Lines{AttemptLine, SignedInLine}));
}

TEST_F(AuthServiceTest, SignInResults)
{
    const struct {
        int status;
        std::string body;
        AuthentificationResultType result;
        Lines lines;
    } cases[] = {
        {200, ErrorReply("INVALID_CREDENTIALS"), AuthentificationResultType::InvalidCredentials,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: INVALID_CREDENTIALS"}},
        {200, ErrorReply("invalid_Credentials"), AuthentificationResultType::InvalidCredentials,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: invalid_Credentials"}},
        {200, ErrorReply("INVALID EMAIL OR PASSWORD"), AuthentificationResultType::InvalidCredentials,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: INVALID EMAIL OR PASSWORD"}},
        {200, ErrorReply(" INVALID_CREDENTIALS"), AuthentificationResultType::UnknownError,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась:  INVALID_CREDENTIALS"}},
        {200, ErrorReply("INVALID_CREDENTIALS "), AuthentificationResultType::UnknownError,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: INVALID_CREDENTIALS "}},
        {200, ErrorReply("INVALID"), AuthentificationResultType::UnknownError,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: INVALID"}},
        {200, ErrorReply("your account BANNED."), AuthentificationResultType::AccountBanned,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: your account BANNED."}},
        {200, ErrorReply("ACCOUNT_LOCKED"), AuthentificationResultType::AccountBanned,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: ACCOUNT_LOCKED"}},
        {200, ErrorReply("SERVER_ERROR"), AuthentificationResultType::ServerError,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: SERVER_ERROR"}},
        {200, ErrorReply("server error"), AuthentificationResultType::ServerError,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: server error"}},
        {200, ErrorReply("SESSION_EXPIRED"), AuthentificationResultType::UnknownError,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: SESSION_EXPIRED"}},
        {200, R"({"success":false})", AuthentificationResultType::UnknownError,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: null"}},
        {200, "null", AuthentificationResultType::UnknownError,
         {AttemptLine, "ERR Авторизация пользователя Player@Example.com не удалась: null"}},
        // Success without "userId": the success line is already written, nothing is kept.
        {200, R"({"success":true,"userName":"Player","token":"SESSION-TOKEN-2"})", AuthentificationResultType::UnknownError,
         {AttemptLine, SignedInLine, "ERR Ошибка при выполнении запроса авторизации"}},
        // A status of 400 or above is an HTTP failure whatever the body says; the body is logged.
        {401, ErrorReply("INVALID_CREDENTIALS"), AuthentificationResultType::HttpError,
         {AttemptLine, R"(ERR Ошибка при выполнении запроса авторизации: {"success":false,"error":"INVALID_CREDENTIALS"})"}},
        {500, "<html>oops</html>", AuthentificationResultType::HttpError,
         {AttemptLine, "ERR Ошибка при выполнении запроса авторизации: <html>oops</html>"}},
        // Not of the record's shape: an HTTP failure; the token in the logged body is masked.
        {200, R"({"success":"yes","token":"SESSION-TOKEN-3"})", AuthentificationResultType::HttpError,
         {AttemptLine, R"(ERR Ошибка при выполнении запроса авторизации: {"success":"yes","token":"***"})"}},
        {200, R"({"success":true,"token":"SESSION-TOKEN-4)", AuthentificationResultType::HttpError,
         {AttemptLine, R"(ERR Ошибка при выполнении запроса авторизации: {"success":true,"token":"***")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        Reset();
        log.Clear();
        api.SetAnswer("auth", c.status, c.body);
        EXPECT_EQ(TestSupport::Await(auth->LoginAsync(Email, Password)), c.result);
        EXPECT_EQ(log.Lines(), c.lines);
        EXPECT_EQ(auth->CurrentUser(), nullptr);
        EXPECT_FALSE(store->Contains("CurrentUser"));
    }
}

TEST_F(AuthServiceTest, AReplyPastOneMebibyteIsAnHttpFailure)
{
    // A sign-in reply of this length, padded in the user's name.
    const auto reply = [](std::size_t length) {
        const std::string head = R"({"success":true,"userId":42,"token":")" + std::string(SessionToken) + R"(","userName":")";
        const std::string tail = "\"}";
        return head + std::string(length - head.size() - tail.size(), 'n') + tail;
    };
    api.SetAnswer("auth", 200, reply(1024 * 1024 + 1));
    EXPECT_EQ(TestSupport::Await(auth->LoginAsync(Email, Password)), AuthentificationResultType::HttpError);
    EXPECT_EQ(auth->CurrentUser(), nullptr);
    EXPECT_FALSE(store->Contains("CurrentUser"));
    EXPECT_EQ(log.Lines(), (Lines{AttemptLine, "ERR Ошибка при выполнении запроса авторизации: "}));

    log.Clear();
    api.SetAnswer("auth", 200, reply(1024 * 1024));
    EXPECT_EQ(TestSupport::Await(auth->LoginAsync(Email, Password)), AuthentificationResultType::Success);
    ASSERT_NE(auth->CurrentUser(), nullptr);
    ASSERT_TRUE(auth->CurrentUser()->Name);
    EXPECT_GT(auth->CurrentUser()->Name->size(), 1000u * 1000);
}

TEST_F(AuthServiceTest, SessionCheckResults)
{
    const struct {
        int status;
        std::string body;
        CheckSessionResultType result;
        Lines lines;
        bool expires;
    } cases[] = {
        {200, R"({"success":true,"userName":"Renamed"})", CheckSessionResultType::Success,
         {CheckLine, "INF Сессия для пользователя 42 действительна"}, false},
        {200, ErrorReply("ACCOUNT_LOCKED"), CheckSessionResultType::AccountBanned,
         {CheckLine, "WRN Проверка сессии для пользователя 42 не удалась: ACCOUNT_LOCKED"}, false},
        {200, ErrorReply("SESSION_EXPIRED"), CheckSessionResultType::SessionExpired,
         {CheckLine, "WRN Проверка сессии для пользователя 42 не удалась: SESSION_EXPIRED", SignOutLine}, true},
        {200, ErrorReply("session expired."), CheckSessionResultType::SessionExpired,
         {CheckLine, "WRN Проверка сессии для пользователя 42 не удалась: session expired.", SignOutLine}, true},
        {200, ErrorReply("Incorrect session data."), CheckSessionResultType::SessionExpired,
         {CheckLine, "WRN Проверка сессии для пользователя 42 не удалась: Incorrect session data.", SignOutLine}, true},
        {200, ErrorReply("Incorrect session data"), CheckSessionResultType::UnknownError,
         {CheckLine, "WRN Проверка сессии для пользователя 42 не удалась: Incorrect session data"}, false},
        // The sign-in and server lists are not consulted here.
        {200, ErrorReply("SERVER_ERROR"), CheckSessionResultType::UnknownError,
         {CheckLine, "WRN Проверка сессии для пользователя 42 не удалась: SERVER_ERROR"}, false},
        {200, ErrorReply("INVALID_CREDENTIALS"), CheckSessionResultType::UnknownError,
         {CheckLine, "WRN Проверка сессии для пользователя 42 не удалась: INVALID_CREDENTIALS"}, false},
        {200, "null", CheckSessionResultType::UnknownError,
         {CheckLine, "WRN Проверка сессии для пользователя 42 не удалась: null"}, false},
        {401, ErrorReply("SESSION_EXPIRED"), CheckSessionResultType::UnknownError,
         {CheckLine, R"(ERR Ошибка при выполнении запроса проверки сессии: {"success":false,"error":"SESSION_EXPIRED"})"},
         false},
        {200, R"({"success":1})", CheckSessionResultType::UnknownError,
         {CheckLine, R"(ERR Ошибка при выполнении запроса проверки сессии: {"success":1})"}, false},
    };
    api.SetAnswer("signOut", 200, R"({"success":true})");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        Reset();
        SignIn();
        api.SetAnswer("checkSession", c.status, c.body);
        EXPECT_EQ(TestSupport::Await(auth->CheckSessionAsync()), c.result);
        EXPECT_EQ(log.Lines(), c.lines);
        if (c.expires) {
            ExpectSignedOutWithOldToken();
        } else {
            ExpectSignedIn();
            EXPECT_EQ(auth->CurrentUser()->Name, "Player"); // never refreshed
            EXPECT_TRUE(api.RequestsFor("signOut").empty());
        }
    }
}

TEST_F(AuthServiceTest, GameTokenResults)
{
    const struct {
        int status;
        std::string body;
        TokenResult result;
        Lines lines;
        bool expires;
    } cases[] = {
        {200, R"({"success":true,"token":"GAME-TOKEN-9c2b"})", TokenResult::Success(GameToken),
         {TokenLine, "INF Токен успешно получен для пользователя 42"}, false},
        {200, R"({"success":true})", TokenResult::Success(std::nullopt),
         {TokenLine, "INF Токен успешно получен для пользователя 42"}, false},
        {200, ErrorReply("Session expired."), TokenResult::Error(GetTokenResultType::SessionExpired),
         {TokenLine, "WRN Сессия пользователя 42 истекла: Session expired.", SignOutLine}, true},
        {200, ErrorReply("incorrect SESSION data."), TokenResult::Error(GetTokenResultType::SessionExpired),
         {TokenLine, "WRN Сессия пользователя 42 истекла: incorrect SESSION data.", SignOutLine}, true},
        {200, ErrorReply("ACCOUNT_LOCKED"), TokenResult::Error(GetTokenResultType::AccountBanned),
         {TokenLine, "WRN Получение токена для пользователя 42 не удалось: ACCOUNT_LOCKED"}, false},
        {200, ErrorReply("SERVER_ERROR"), TokenResult::Error(GetTokenResultType::ServerError),
         {TokenLine, "WRN Получение токена для пользователя 42 не удалось: SERVER_ERROR"}, false},
        {200, ErrorReply("Server error "), TokenResult::Error(GetTokenResultType::UnknownError),
         {TokenLine, "WRN Получение токена для пользователя 42 не удалось: Server error "}, false},
        {200, "null", TokenResult::Error(GetTokenResultType::UnknownError),
         {TokenLine, "WRN Получение токена для пользователя 42 не удалось: null"}, false},
        {503, "busy", TokenResult::Error(GetTokenResultType::UnknownError),
         {TokenLine, "ERR Ошибка при выполнении запроса получения токена: busy"}, false},
        {200, R"({"success":"true","token":"GAME-TOKEN-2"})", TokenResult::Error(GetTokenResultType::UnknownError),
         {TokenLine, R"(ERR Ошибка при выполнении запроса получения токена: {"success":"true","token":"***"})"}, false},
    };
    api.SetAnswer("signOut", 200, R"({"success":true})");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        Reset();
        SignIn();
        api.SetAnswer("getToken", c.status, c.body);
        EXPECT_EQ(TestSupport::Await(auth->GetTokenAsync()), c.result);
        EXPECT_EQ(log.Lines(), c.lines);
        if (c.expires) {
            ExpectSignedOutWithOldToken();
        } else {
            ExpectSignedIn();
            EXPECT_TRUE(api.RequestsFor("signOut").empty());
        }
    }
}

TEST_F(AuthServiceTest, RequestBodiesKeepMemberOrderAndWriteNull)
{
    const std::string hwid = Util::MachineId::GetMachineId();
    api.SetAnswer("checkSession", 200, R"({"success":true})");
    api.SetAnswer("getToken", 200, R"({"success":true})");
    api.SetAnswer("signOut", 200, R"({"success":true})");

    const struct {
        std::string reply;
        std::string token;
    } sessions[] = {{SignInReply(), "\"" + std::string(SessionToken) + "\""}, {SignInReply(""), "null"}};
    for (const auto& s : sessions) {
        SCOPED_TRACE(s.reply);
        SignIn(s.reply);
        EXPECT_EQ(TestSupport::Await(auth->CheckSessionAsync()), CheckSessionResultType::Success);
        EXPECT_EQ(TestSupport::Await(auth->GetTokenAsync()), TokenResult::Success(std::nullopt));
        TestSupport::Await(auth->LogoutAsync());

        const auto requests = api.Requests();
        ASSERT_EQ(requests.size(), 3U);
        EXPECT_EQ(requests[0].Target, "/api/checkSession");
        EXPECT_EQ(requests[0].Body, R"({"UserId":42,"Token":)" + s.token + R"(,"Hwid":")" + hwid + "\"}");
        EXPECT_EQ(requests[1].Target, "/api/getToken");
        EXPECT_EQ(requests[1].Body, R"({"UserId":42,"Token":)" + s.token + R"(,"Hwid":")" + hwid + "\"}");
        EXPECT_EQ(requests[2].Target, "/api/signOut");
        EXPECT_EQ(requests[2].Body, R"({"UserId":42,"Token":)" + s.token + "}");
        for (const auto& r : requests) {
            EXPECT_EQ(r.Method, "POST");
            EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=UTF-8");
        }
    }
}

TEST_F(AuthServiceTest, SignInWithoutTokenAndASecondSignInReplacesTheSession)
{
    SignIn(SignInReply(R"("userName":null)"));
    EXPECT_EQ(auth->CurrentUser()->Token, std::nullopt);
    EXPECT_EQ(auth->CurrentUser()->Name, std::nullopt);
    EXPECT_EQ(store->JsonOf("CurrentUser"), R"({"Id":42,"Name":null,"Email":"player@example.com","Token":null})");

    api.SetAnswer("auth", 200, R"({"success":true,"userId":7,"userName":"Other","token":"SESSION-TOKEN-7"})");
    EXPECT_EQ(TestSupport::Await(auth->LoginAsync("other@example.com", Password)), AuthentificationResultType::Success);
    EXPECT_EQ(auth->CurrentUser()->Id, 7);
    EXPECT_EQ(api.Requests().size(), 1U); // no sign-out of the first session
}

TEST_F(AuthServiceTest, EmailIsLowerCasedByTheCurrentCulture)
{
    const QLocale previous;
    const struct {
        QLocale locale;
        const char* stored;
    } cultures[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "ivan.ivanov@mail.com"},
        {QLocale(QLocale::Turkish, QLocale::Turkey), "\xC4\xB1van.\xC4\xB1vanov@ma\xC4\xB1l.com"}, // dotless i
    };
    for (const auto& c : cultures) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        api.SetAnswer("auth", 200, SignInReply());
        const auto result = TestSupport::Await(auth->LoginAsync("IVAN.IVANOV@MAIL.COM", Password));
        QLocale::setDefault(previous);
        ASSERT_EQ(result, AuthentificationResultType::Success);
        EXPECT_EQ(auth->CurrentUser()->Email, c.stored);
        EXPECT_NE(api.Requests().back().Body.find(R"("Email":"IVAN.IVANOV@MAIL.COM")"), std::string::npos);
    }
}

TEST_F(AuthServiceTest, SignedOutOperationsSendNothing)
{
    EXPECT_EQ(TestSupport::Await(auth->CheckSessionAsync()), CheckSessionResultType::SessionExpired);
    EXPECT_EQ(TestSupport::Await(auth->GetTokenAsync()), TokenResult::Error(GetTokenResultType::SessionExpired));
    TestSupport::Await(auth->LogoutAsync());
    EXPECT_TRUE(api.Requests().empty());
    EXPECT_TRUE(log.Events().empty());
}

TEST_F(AuthServiceTest, SignOutWithUnreachableApiStillSignsOutLocally)
{
    TestSupport::HttpTestServer gone;
    const std::string unreachable = gone.BaseUrl();
    gone.Stop();

    store->PutJson("CurrentUser", R"({"Id":42,"Name":"Player","Email":"player@example.com","Token":"SESSION-TOKEN-1f3a"})");
    const auto offline = std::make_shared<AuthService>(store, unreachable);
    TestSupport::Await(offline->InitAsync());
    ASSERT_NE(offline->CurrentUser(), nullptr);
    log.Clear();

    TestSupport::Await(offline->LogoutAsync());
    EXPECT_EQ(offline->CurrentUser(), nullptr);
    EXPECT_FALSE(store->Contains("CurrentUser"));
    EXPECT_EQ(log.Lines(), Lines{SignOutLine});
}

TEST_F(AuthServiceTest, SignOutPassesOnAStoreDeleteFailure)
{
    SignIn();
    api.SetAnswer("signOut", 200, R"({"success":true})");
    store->FailDelete = true;
    EXPECT_THROW(TestSupport::Await(auth->LogoutAsync()), IOException);
    EXPECT_EQ(auth->CurrentUser(), nullptr);
    EXPECT_EQ(api.RequestsFor("signOut").size(), 1U);

    // Within a session check the same failure is a result value.
    SignIn();
    api.SetAnswer("checkSession", 200, ErrorReply("SESSION_EXPIRED"));
    EXPECT_EQ(TestSupport::Await(auth->CheckSessionAsync()), CheckSessionResultType::UnknownError);
    EXPECT_EQ(auth->CurrentUser(), nullptr);
    EXPECT_EQ(log.Lines(), (Lines{CheckLine, "WRN Проверка сессии для пользователя 42 не удалась: SESSION_EXPIRED",
                                  SignOutLine, "ERR Ошибка при выполнении запроса проверки сессии"}));
}

TEST_F(AuthServiceTest, StoreWriteFailureAtSignInKeepsTheUserInMemory)
{
    store->FailSet = true;
    api.SetAnswer("auth", 200, SignInReply());
    EXPECT_EQ(TestSupport::Await(auth->LoginAsync(Email, Password)), AuthentificationResultType::UnknownError);
    ASSERT_NE(auth->CurrentUser(), nullptr);
    EXPECT_EQ(auth->CurrentUser()->Id, 42);
    EXPECT_EQ(log.Lines(), (Lines{AttemptLine, SignedInLine, "ERR Ошибка при выполнении запроса авторизации"}));
    EXPECT_NE(log.Events().back().ExceptionText.find("store write failed"), std::string::npos);
}

TEST_F(AuthServiceTest, InitLoadsTheSavedSession)
{
    TestSupport::Await(auth->InitAsync());
    EXPECT_EQ(auth->CurrentUser(), nullptr);
    EXPECT_EQ(log.Lines(), (Lines{"INF Загрузка текущей сессии из хранилища", "INF Нет активной сессии пользователя"}));

    log.Clear();
    store->PutJson("CurrentUser", R"({"Id":42,"Name":"Player","Email":"player@example.com","Token":"SESSION-TOKEN-1f3a"})");
    TestSupport::Await(auth->InitAsync());
    ASSERT_NE(auth->CurrentUser(), nullptr);
    EXPECT_EQ(auth->CurrentUser()->Token, SessionToken);
    EXPECT_EQ(log.Lines(), (Lines{"INF Загрузка текущей сессии из хранилища",
                                  "INF Текущий пользователь: 42 (player@example.com)"}));

    log.Clear();
    store->FailGet = true;
    TestSupport::Await(auth->InitAsync());
    EXPECT_EQ(auth->CurrentUser(), nullptr);
    EXPECT_EQ(log.Lines(), (Lines{"INF Загрузка текущей сессии из хранилища",
                                  "ERR Ошибка при загрузке сессии из хранилища"}));
}

TEST_F(AuthServiceTest, MachineIdentifierFailureEndsBeforeAnyRequest)
{
#ifdef _WIN32
    GTEST_SKIP() << "the profile folder is HOME only off Windows; Windows names it itself (FOLDERID_Profile)";
#endif
    SignIn();
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString((std::filesystem::temp_directory_path() / "no-such-profile-folder").string()));
    api.SetAnswer("auth", 200, SignInReply());
    const auto login = TestSupport::Await(auth->LoginAsync(Email, Password));
    const auto check = TestSupport::Await(auth->CheckSessionAsync());
    const auto token = TestSupport::Await(auth->GetTokenAsync());
    qputenv("HOME", home);

    EXPECT_EQ(login, AuthentificationResultType::UnknownError);
    EXPECT_EQ(check, CheckSessionResultType::UnknownError);
    EXPECT_EQ(token, TokenResult::Error(GetTokenResultType::UnknownError));
    EXPECT_TRUE(api.Requests().empty());
    EXPECT_EQ(log.Lines(), (Lines{AttemptLine, "ERR Ошибка при выполнении запроса авторизации",
                                  "ERR Ошибка при выполнении запроса проверки сессии",
                                  "ERR Ошибка при выполнении запроса получения токена"}));
    ExpectSignedIn();
}

TEST_F(AuthServiceTest, CurrentUserIsReadableWhileAWorkerReplacesIt)
{
    SignIn();
    api.SetAnswer("checkSession", 200, ErrorReply("SESSION_EXPIRED"));
    api.SetAnswer("signOut", 200, R"({"success":true})");
    auto check = auth->CheckSessionAsync();
    const auto deadline = TestSupport::WaitDeadline();
    while (!check.isFinished()) {
        if (std::chrono::steady_clock::now() >= deadline)
            TestSupport::TimedOut("the session check", std::source_location::current());
        if (const auto user = auth->CurrentUser()) {
            ASSERT_EQ(user->Id, 42);
        }
        QThread::yieldCurrentThread();
    }
    EXPECT_EQ(check.result(), CheckSessionResultType::SessionExpired);
    EXPECT_EQ(auth->CurrentUser(), nullptr);
}

TEST_F(AuthServiceTest, SessionSurvivesARestartThroughTheEncryptedStore)
{
    TestSupport::TempDir folder;
    const auto context = Util::LauncherSerializerContext::Default();
    {
        auto aes = std::make_shared<Updater::Core::Services::Implementations::AesSecureStore>(folder.Path(), context,
                                                                                             "store-password");
        const auto first = std::make_shared<AuthService>(aes, api.BaseUrl());
        api.SetAnswer("auth", 200, SignInReply());
        ASSERT_EQ(TestSupport::Await(first->LoginAsync(Email, Password)), AuthentificationResultType::Success);
    }
    auto aes = std::make_shared<Updater::Core::Services::Implementations::AesSecureStore>(folder.Path(), context,
                                                                                         "store-password");
    const auto second = std::make_shared<AuthService>(aes, api.BaseUrl());
    TestSupport::Await(second->InitAsync());
    const auto user = second->CurrentUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Id, 42);
    EXPECT_EQ(user->Name, "Player");
    EXPECT_EQ(user->Email, "player@example.com");
    EXPECT_EQ(user->Token, SessionToken);
    // The stored form keeps the record's member order after the reload.
    EXPECT_EQ(TestSupport::Await(aes->GetAsync<nlohmann::ordered_json>("CurrentUser"))->dump(),
              R"({"Id":42,"Name":"Player","Email":"player@example.com","Token":")" + std::string(SessionToken) + "\"}");
}

TEST_F(AuthServiceTest, ASignOutWhileTheSignInSavesStaysSignedOutAfterARestart)
{
    TestSupport::TempDir folder;
    TestSupport::Gates gates({1});
    const auto held = std::make_shared<TestSupport::GatedAesStore>(
        folder.Path(), Util::LauncherSerializerContext::Default(), "store-password", gates);
    const auto service = std::make_shared<AuthService>(held, api.BaseUrl());
    api.SetAnswer("auth", 200, SignInReply());
    api.SetAnswer("signOut", 200, R"({"success":true})");

    // The sign-out reaches the API while the session is being saved.
    auto signIn = service->LoginAsync(Email, Password);
    gates.WaitStarted({1});
    auto signOut = service->LogoutAsync();
    const bool signedOutAtTheApi = api.WaitForRequests("signOut", 1);
    gates.Open(1);
    EXPECT_EQ(TestSupport::Await(signIn), AuthentificationResultType::Success);
    TestSupport::Await(signOut);

    EXPECT_TRUE(signedOutAtTheApi);
    EXPECT_EQ(service->CurrentUser(), nullptr);
    const auto reader = std::make_shared<Updater::Core::Services::Implementations::AesSecureStore>(
        folder.Path(), Util::LauncherSerializerContext::Default(), "store-password");
    EXPECT_EQ(TestSupport::Await(reader->GetAsync<User>("CurrentUser")), std::nullopt);
    const auto restarted = std::make_shared<AuthService>(reader, api.BaseUrl());
    TestSupport::Await(restarted->InitAsync());
    EXPECT_EQ(restarted->CurrentUser(), nullptr);
}

TEST_F(AuthServiceTest, AShortPasswordIsMaskedOnlyWhereItIsAValue)
{
    const struct {
        int status;
        std::string body;
        AuthentificationResultType result;
        std::string line;
    } cases[] = {
        {401, R"({"success":false,"error":"4","echo":{"Password":"4","code":401}})", AuthentificationResultType::HttpError,
         R"(ERR Ошибка при выполнении запроса авторизации: {"success":false,"error":"***","echo":{"Password":"***","code":401}})"},
        {200, ErrorReply("4"), AuthentificationResultType::UnknownError,
         "ERR Авторизация пользователя Player@Example.com не удалась: ***"},
        {200, ErrorReply("Error 4011"), AuthentificationResultType::UnknownError,
         "ERR Авторизация пользователя Player@Example.com не удалась: Error 4011"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        log.Clear();
        api.SetAnswer("auth", c.status, c.body);
        EXPECT_EQ(TestSupport::Await(auth->LoginAsync(Email, "4")), c.result);
        EXPECT_EQ(log.Lines(), (Lines{AttemptLine, c.line}));
    }
    // The HTTP failure's own text (status, URL with its port) is shown as it is.
    api.SetAnswer("auth", 401, ErrorReply("INVALID_CREDENTIALS"));
    log.Clear();
    EXPECT_EQ(TestSupport::Await(auth->LoginAsync(Email, "4")), AuthentificationResultType::HttpError);
    const auto events = log.Events();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_NE(events[1].ExceptionText.find("status code 401"), std::string::npos) << events[1].ExceptionText;
    EXPECT_NE(events[1].ExceptionText.find(api.EndpointUrl("auth")), std::string::npos) << events[1].ExceptionText;
    EXPECT_EQ(events[1].ExceptionText.find(LogRedaction::Mask), std::string::npos) << events[1].ExceptionText;
}

TEST_F(AuthServiceTest, ARequestStillWaitingAtShutdownKeepsItsServiceAndStore)
{
    namespace Core = Updater::Core;
    TestSupport::TempDir folder;
    const auto context = Util::LauncherSerializerContext::Default();
    Core::DependencyInjection::ServiceCollection services;
    Core::Extensions::ServiceCollectionExtensions::AddSecureStore(services, context, Core::Extensions::SecureStoreType::Aes,
                                                            folder.Path(), "store-password");
    services.AddSingleton<Launcher::Zelm::Services::IAuthService>([&](Core::DependencyInjection::ServiceProvider& provider) {
        return std::make_shared<AuthService>(provider.GetRequiredService<Core::Services::ISecureStore>(), api.BaseUrl());
    });
    auto provider = services.BuildServiceProvider();
    const std::weak_ptr<Launcher::Zelm::Services::IAuthService> service = provider->GetRequiredService<Launcher::Zelm::Services::IAuthService>();
    const std::weak_ptr<Core::Services::ISecureStore> store = provider->GetRequiredService<Core::Services::ISecureStore>();

    // The reply is held until the container is gone.
    api.SetAnswer("auth", {.Status = 200, .Body = SignInReply(), .Delay = std::chrono::hours(1)});
    auto login = service.lock()->LoginAsync(Email, Password);
    ASSERT_TRUE(api.WaitForRequests("auth", 1));
    provider->Dispose();
    provider.reset();
    EXPECT_FALSE(service.expired());
    EXPECT_FALSE(store.expired());

    api.Server().EndDelays();
    EXPECT_EQ(TestSupport::Await(login), AuthentificationResultType::Success);
    EXPECT_TRUE(service.expired()) << "released when the task ended";
    EXPECT_TRUE(store.expired());
    const auto reader = std::make_shared<Core::Services::Implementations::AesSecureStore>(folder.Path(), context,
                                                                                         "store-password");
    EXPECT_EQ(TestSupport::Await(reader->GetAsync<User>("CurrentUser"))->Token, SessionToken);
}
