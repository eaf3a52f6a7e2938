#include "Launcher.Zelm/ViewModels/Footer/FooterButtonsViewModel.h"

#include "Launcher.Zelm/Services/Impl/AuthService.h"
#include "Launcher.Zelm/Services/Impl/VersionService.h"
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"
#include "Launcher.Zelm/Util/ProcessExit.h"

#include "../Services/InMemorySecureStore.h"
#include "RecordingWindowService.h"
#include "StartupArgsConfigurationService.h"
#include "StubAuthService.h"
#include "ViewModelTestSupport.h"

#include "Support/CurrentFolder.h"
#include "Support/Deadline.h"
#include "Support/FileServerFixture.h"
#include "Support/ScriptedWebApiServer.h"
#include "Support/TempDir.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace Launcher::Zelm;
using namespace Launcher::Zelm::Messages;
using namespace LauncherTests;
using Updater::Core::Common::Tasks;
using ViewModels::Footer::FooterButtonsViewModel;

namespace {

constexpr const char* Password = "s3cret-Pa55w0rd";
constexpr const char* SessionToken = "SESSION-TOKEN-1f3a";
// The space and quotation marks would expose a start that splits or re-quotes the argument.
constexpr const char* GameToken = "GAME-TOKEN-9c2b x \"y\"";

const std::string StartFailureText = "Произошла ошибка при запуске игры. Пожалуйста, попробуйте позже.";

// The token is inserted as it is, without JSON escaping, so it must not contain quotation marks or
// backslashes.
std::string SignInReply()
{
    return R"({"success":true,"userId":42,"userName":"Player","token":")" + std::string(SessionToken) + "\"}";
}

std::string ErrorReply(const std::string& error)
{
    return R"({"success":false,"error":")" + error + R"("})";
}

// ---- button conditions ---------------------------------------------------------------------------

class FooterButtonsConditionsTest : public ::testing::Test {
protected:
    // The auth stub is shared with the test, which can therefore set the user before the view
    // model is built or change it afterwards.
    std::unique_ptr<FooterButtonsViewModel> Make()
    {
        return std::make_unique<FooterButtonsViewModel>(auth, std::make_shared<RecordingWindowService>(),
            std::make_shared<StartupArgsConfigurationService>(Updater::Core::Models::StartupArgs{}),
            std::make_shared<Services::Impl::VersionService>(dir.Path()));
    }

    TestSupport::TempDir dir;
    std::shared_ptr<StubAuthService> auth = std::make_shared<StubAuthService>();
};

// Play needs two things, no running work and no required update, and the messages for them may
// arrive in different orders. Each sequence runs signed out and signed in, since the session must
// not influence Play.
TEST_F(FooterButtonsConditionsTest, PlayFollowsTheBusyStateAndTheVersionsInAnyOrder)
{
    using Step = std::function<void()>;
    // The second number is compared with the third: an update is required when it is smaller, so
    // 5/5 and 6/5 are current while 4/5 is not.
    const Step initializedCurrent = [] { Send(UpdaterInitializedMessage{true, 5, 5, 1}); };
    const Step initializedNewer = [] { Send(UpdaterInitializedMessage{true, 6, 5, 1}); };
    const Step initializedOlder = [] { Send(UpdaterInitializedMessage{true, 4, 5, 1}); };
    const Step initializedZero = [] { Send(UpdaterInitializedMessage{true, 0, 0, 0}); };
    // -1 is less than 0, so an update is required. Compared as unsigned values, -1 would become
    // the largest number and pass as current.
    const Step initializedNegative = [] { Send(UpdaterInitializedMessage{true, -1, 0, 0}); };
    const Step notInitialized = [] { Send(UpdaterInitializedMessage{false, 5, 5, 1}); };
    const Step finished = [] { Send(UpdateFinishedMessage{}); };
    const Step busy = [] { Send(BusyStateMessage{true}); };
    const Step idle = [] { Send(BusyStateMessage{false}); };
    const Step checked = [] { Send(SessionCheckedMessage{}); };

    // The first row shows the cautious start: an update counts as required until a message says
    // otherwise, so Play begins disabled. In "older, update running" the finished message already
    // lifts the requirement, but Play waits for the idle message.
    const struct {
        const char* name;
        std::vector<Step> steps;
        bool isBusy;
        bool isUpdateRequired;
    } cases[] = {
        {"nothing yet", {}, false, true},
        {"client current", {initializedCurrent}, false, false},
        {"client newer", {initializedNewer}, false, false},
        {"client older", {initializedOlder}, false, true},
        {"both versions 0", {initializedZero}, false, false},
        {"signed comparison", {initializedNegative}, false, true},
        {"initialisation failed", {notInitialized}, false, true},
        {"initialisation failed, idle", {notInitialized, idle}, false, true},
        {"check running", {initializedCurrent, busy}, true, false},
        {"check over", {initializedCurrent, busy, idle}, false, false},
        {"older, updated", {initializedOlder, busy, finished, idle}, false, false},
        {"older, update running", {initializedOlder, busy, finished}, true, false},
        {"session checked first", {checked, initializedCurrent, idle}, false, false},
        {"session checked last", {initializedCurrent, idle, checked}, false, false},
        {"session checked between", {busy, checked, initializedOlder, finished, idle}, false, false},
    };
    for (const bool signedIn : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (signedIn ? ", signed in" : ", signed out"));
            // The user is set before the view model is built, because most sequences contain no
            // session message and rely on the state read during construction.
            auth->SetUser(signedIn ? StubAuthService::Player() : nullptr);
            const auto vm = Make();
            // The steps are sent back to back and the events drained once afterwards, so the
            // result must not depend on handling time between messages.
            for (const Step& step : c.steps)
                step();
            TestSupport::DrainEvents();
            EXPECT_EQ(vm->IsBusy(), c.isBusy);
            EXPECT_EQ(vm->IsUpdateRequired(), c.isUpdateRequired);
            // The sign-in state is deliberately absent from this condition; it governs only the
            // sign-in button checked below.
            EXPECT_EQ(vm->PlayCommand()->CanExecute(), !c.isBusy && !c.isUpdateRequired);
            EXPECT_EQ(vm->IsAuthenticated(), signedIn);
            EXPECT_EQ(vm->OpenAuthFormCommand()->CanExecute(), !signedIn);
            EXPECT_TRUE(vm->SettingsCommand()->CanExecute());
        }
    }
}

// The view model keeps its own copy of the signed-in state. A changed user becomes visible only
// after SessionCheckedMessage or AuthStateChangedMessage; another message, such as the busy state,
// does not refresh it.
TEST_F(FooterButtonsConditionsTest, SignedInStateFollowsTheAuthServiceOnItsTwoMessagesOnly)
{
    const auto vm = Make();
    EXPECT_FALSE(vm->IsAuthenticated());

    auth->SetUser(StubAuthService::Player());
    Deliver(BusyStateMessage{false});
    EXPECT_FALSE(vm->IsAuthenticated()) << "no message about the session yet";
    Deliver(SessionCheckedMessage{});
    EXPECT_TRUE(vm->IsAuthenticated());
    EXPECT_FALSE(vm->OpenAuthFormCommand()->CanExecute());

    auth->SetUser(nullptr);
    Deliver(AuthStateChangedMessage{});
    EXPECT_FALSE(vm->IsAuthenticated());
    EXPECT_TRUE(vm->OpenAuthFormCommand()->CanExecute());
}

TEST_F(FooterButtonsConditionsTest, PropertiesNotifyOnlyOnARealChange)
{
    const auto vm = Make();
    int busyChanges = 0;
    QObject::connect(vm.get(), &FooterButtonsViewModel::IsBusyChanged, [&] { ++busyChanges; });
    // Starting from idle, only the second value (idle to busy) and the fourth (busy to idle) are
    // changes, which gives 2 notifications for 5 messages.
    for (const bool isBusy : {false, true, true, false, false})
        Send(BusyStateMessage{isBusy});
    TestSupport::DrainEvents();
    EXPECT_EQ(busyChanges, 2);
}

TEST_F(FooterButtonsConditionsTest, SettingsAndSignInButtonsSendTheirMessages)
{
    auth->SetUser(nullptr);
    const auto vm = Make();
    // Busy disables Play but must not block these two buttons. It is delivered before the recorder
    // exists, so the recorder holds only what the clicks send.
    Deliver(BusyStateMessage{true});
    BusRecorder bus;
    Click(*vm->SettingsCommand());
    Click(*vm->OpenAuthFormCommand());
    EXPECT_EQ(bus.Names(), (std::vector<std::string>{"OpenSettingsForm", "OpenAuthForm"}));
}

TEST_F(FooterButtonsConditionsTest, EachMissingServiceIsNamed)
{
    auto window = std::make_shared<RecordingWindowService>();
    auto config = std::make_shared<StartupArgsConfigurationService>(Updater::Core::Models::StartupArgs{});
    auto versions = std::make_shared<Services::Impl::VersionService>(dir.Path());
    // With all four services missing, the first parameter is the one reported; the lines below
    // leave out one service at a time.
    EXPECT_EQ(ParamNameOf([&] { FooterButtonsViewModel(nullptr, nullptr, nullptr, nullptr); }), "authService");
    EXPECT_EQ(ParamNameOf([&] { FooterButtonsViewModel(auth, nullptr, config, versions); }), "windowService");
    EXPECT_EQ(ParamNameOf([&] { FooterButtonsViewModel(auth, window, nullptr, versions); }), "updaterConfig");
    EXPECT_EQ(ParamNameOf([&] { FooterButtonsViewModel(auth, window, config, nullptr); }), "versionService");
}

// A view model without services can be built, but Play then fails with an error that escapes the
// command instead of being logged and shown as a failed start.
TEST(FooterButtonsWithoutServicesTest, PlayFailsOutsideTheGuardAndReachesTheGlobalHandler)
{
    TestSupport::LogCapture log;
    FooterButtonsViewModel vm;
    Deliver(UpdaterInitializedMessage{true, 1, 1, 1});
    EXPECT_TRUE(vm.IsUpdateRequired()) << "a view model without services does not listen";
    // No message can lift the requirement here, so it is cleared by hand; otherwise Play would
    // stay disabled and the error could not occur.
    vm.SetIsUpdateRequired(false);
    EXPECT_EQ(EscapedErrorOf(*vm.PlayCommand()),
              "AuthService is not initialized. Please provide an instance through the constructor.");
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(vm.PlayCommand()->CanExecute());
}

// ---- the game start ------------------------------------------------------------------------------

class GameStartTest : public ::testing::Test {
protected:
    // Prepares a client folder in which a start can succeed. The environment variable is inherited
    // by the started program and tells the recorder where to write. The exit hook collects the
    // code, since a real exit would end the test process. The ads folder must exist because the
    // language file is copied into it.
    GameStartTest()
    {
        qputenv("ARGS_RECORDER_OUT", QByteArray::fromStdString(recordFile.string()));
        previousExit = Util::ProcessExit::Set([this](int code) { exitCodes.push_back(code); });
        InstallRecorder(client / "bin" / "game.bin");
        WriteFile(client / "lang" / "ru" / "languagedata_en.loc", "ru");
        std::filesystem::create_directories(client / "ads");
        api.SetAnswer("auth", 200, SignInReply());
        api.SetAnswer("signOut", 200, R"({"success":true})");
    }

    // Both settings are process-wide. The hook captures this fixture, so leaving it installed
    // would let later code call into a destroyed object.
    ~GameStartTest() override
    {
        Util::ProcessExit::Set(previousExit);
        qunsetenv("ARGS_RECORDER_OUT");
    }

    // The tokens are given as prefixes, which covers the variants with different endings used by
    // the tests.
    void TearDown() override { ExpectNoSecretLogged(log, {Password, "SESSION-TOKEN", "GAME-TOKEN"}); }

    // A signed-in player with a current client, the start-up check over.
    std::unique_ptr<FooterButtonsViewModel> MakeReady(std::string fileName = "game.bin")
    {
        return MakeReady(std::make_shared<StartupArgsConfigurationService>(Updater::Core::Models::StartupArgs{
            (client / "bin").string(), std::move(fileName), "-unused"}));
    }

    std::unique_ptr<FooterButtonsViewModel> MakeReady(std::shared_ptr<Updater::Core::Services::IConfigurationService> config,
                                                      std::filesystem::path programFolder = {})
    {
        EXPECT_EQ(TestSupport::Await(auth->LoginAsync("player@example.com", Password)),
                  Enums::AuthentificationResultType::Success);
        auto vm = std::make_unique<FooterButtonsViewModel>(auth, window, std::move(config), versions, std::move(programFolder));
        Deliver(UpdaterInitializedMessage{true, 3, 3, 1});
        Deliver(BusyStateMessage{false});
        EXPECT_TRUE(vm->PlayCommand()->CanExecute());
        return vm;
    }

    // Declaration order matters: client and recordFile are built from dir, auth needs store and
    // the address of api, and versions needs client.
    TestSupport::TempDir dir;
    std::filesystem::path client = dir / "client";
    std::filesystem::path recordFile = dir / "records.jsonl";
    TestSupport::ScriptedWebApiServer api;
    TestSupport::LogCapture log;
    std::shared_ptr<InMemorySecureStore> store =
        std::make_shared<InMemorySecureStore>(Util::LauncherSerializerContext::Default());
    std::shared_ptr<Services::Impl::AuthService> auth = std::make_shared<Services::Impl::AuthService>(store, api.BaseUrl());
    std::shared_ptr<RecordingWindowService> window = std::make_shared<RecordingWindowService>();
    std::shared_ptr<Services::Impl::VersionService> versions = std::make_shared<Services::Impl::VersionService>(client);
    Util::ProcessExit::Hook previousExit;
    std::vector<int> exitCodes;
};

TEST_F(GameStartTest, ATokenStartsTheGameWithItAsTheWholeArgumentAndEndsWithCodeZero)
{
    api.SetAnswer("getToken", 200, R"({"success":true,"token":"GAME-TOKEN-9c2b x \"y\""})");
    const auto vm = MakeReady();
    Click(*vm->PlayCommand());

    EXPECT_EQ(exitCodes, std::vector<int>{0});
    const auto records = WaitForRecords(recordFile);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["program"], (client / "bin" / "game.bin").string());
    EXPECT_EQ(std::filesystem::path(records[0]["cwd"].get<std::string>()), std::filesystem::canonical(client / "bin"));
#ifdef _WIN32
    // The argument string is the command line, which the game's C runtime splits.
    EXPECT_EQ(records[0]["args"], nlohmann::json::array({"GAME-TOKEN-9c2b", "x", "y"}));
#else
    EXPECT_EQ(records[0]["args"], nlohmann::json::array({GameToken}));
#endif
    EXPECT_TRUE(std::filesystem::exists(client / "ads" / "languagedata_en.loc")) << "the client language is put in place first";
    EXPECT_TRUE(window->Messages.empty());
    EXPECT_EQ(api.RequestsFor("getToken").size(), 1U);
}

// When the server refuses a token, the attempt ends before the language file is touched. The
// player sees a text for the error, stays signed in and can press Play again.
TEST_F(GameStartTest, AFailedTokenRequestShowsItsTextAndStartsNothing)
{
    const struct {
        int status;
        std::string body;
        std::string text;
    } cases[] = {
        {200, ErrorReply("ACCOUNT_LOCKED"), "Ваш аккаунт заблокирован."},
        {200, ErrorReply("SERVER_ERROR"), "Ошибка сервера. Пожалуйста, попробуйте позже."},
        {200, ErrorReply("SOMETHING_ELSE"), "Неизвестная ошибка. Пожалуйста, попробуйте позже."},
        {500, "oops", "Неизвестная ошибка. Пожалуйста, попробуйте позже."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        window->Messages.clear();
        window->HadCloseCallback.clear();
        api.SetAnswer("getToken", c.status, c.body);
        const auto vm = MakeReady();
        // Drops the lines written while signing in, so the log check below concerns the click
        // alone.
        log.Clear();
        Click(*vm->PlayCommand());

        EXPECT_EQ(window->Messages, std::vector<std::string>{c.text});
        EXPECT_EQ(window->HadCloseCallback, std::vector<bool>{false});
        EXPECT_TRUE(exitCodes.empty());
        EXPECT_FALSE(std::filesystem::exists(client / "ads" / "languagedata_en.loc"));
        // A refused token is an expected outcome with its own text, so it must not be logged as a
        // failed start.
        EXPECT_EQ(log.Count(Updater::Core::Logging::LogLevel::Error, "Ошибка при запуске игры"), 0);
        EXPECT_TRUE(vm->IsAuthenticated());
        EXPECT_TRUE(vm->PlayCommand()->CanExecute());
    }
    // Checked once after the loop: the file does not exist as long as no row has started the
    // recorder.
    EXPECT_FALSE(std::filesystem::exists(recordFile));
}

// An expired session removes the user from the auth service at once, but no auth message follows,
// so the view model still reports itself as authenticated.
TEST_F(GameStartTest, AnExpiredSessionShowsItsTextAndTheButtonStaysUntilTheNextAuthMessage)
{
    api.SetAnswer("getToken", 200, ErrorReply("SESSION_EXPIRED"));
    const auto vm = MakeReady();
    Click(*vm->PlayCommand());

    const std::string expired = "Сессия истекла. Пожалуйста, войдите в систему снова.";
    EXPECT_EQ(window->Messages, std::vector<std::string>{expired});
    EXPECT_EQ(auth->CurrentUser(), nullptr);
    EXPECT_TRUE(vm->IsAuthenticated());

    // There is no user any more, so the second click gives the same text without a request, and
    // the count stays at 1.
    Click(*vm->PlayCommand());
    EXPECT_EQ(window->Messages, (std::vector<std::string>{expired, expired}));
    EXPECT_EQ(api.RequestsFor("getToken").size(), 1U) << "the second attempt asks nobody";
    EXPECT_TRUE(exitCodes.empty());

    Deliver(AuthStateChangedMessage{});
    EXPECT_FALSE(vm->IsAuthenticated());
}

// The token request succeeds in all three rows, so the failures come from the later steps.
// Whatever the cause, the player sees one general text, while the log line keeps the actual error.
TEST_F(GameStartTest, AStartThatFailsIsLoggedAndShownAndPlayIsUsableAgain)
{
    api.SetAnswer("getToken", 200, R"({"success":true,"token":"GAME-TOKEN-1"})");
    // The row that removes the ads folder stands last because nothing recreates the folder for a
    // row after it.
    const struct {
        const char* name;
        std::string fileName;
        bool removeAds;
    } cases[] = {
        {"missing executable", "missing.bin", false},
        {"no file name configured", "", false},
        {"language file cannot be copied", "game.bin", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->Messages.clear();
        if (c.removeAds)
            std::filesystem::remove_all(client / "ads");
        const auto vm = MakeReady(c.fileName);
        log.Clear();
        Click(*vm->PlayCommand());

        ASSERT_EQ(log.Messages(Updater::Core::Logging::LogLevel::Error), std::vector<std::string>{"Ошибка при запуске игры"});
        // The comparison above sees only the message text; the attached error has to be read from
        // the events themselves.
        for (const auto& event : log.Events()) {
            if (event.Level == Updater::Core::Logging::LogLevel::Error) {
                EXPECT_FALSE(event.ExceptionText.empty()) << "the line carries the error";
            }
        }
        EXPECT_EQ(window->Messages, std::vector<std::string>{StartFailureText});
        // The exit must come after a successful start, otherwise a failure would close the
        // launcher before the message could be read.
        EXPECT_TRUE(exitCodes.empty());
        EXPECT_TRUE(vm->PlayCommand()->CanExecute());
    }
    EXPECT_FALSE(std::filesystem::exists(recordFile));
}

// The real configuration service serving a config.json with the given ExePath, while the current
// folder is another one than the client folder.
class GamePathTest : public GameStartTest {
protected:
    GamePathTest() { api.SetAnswer("getToken", 200, R"({"success":true,"token":"GAME-TOKEN-2"})"); }

    static std::filesystem::path Created(std::filesystem::path folder)
    {
        std::filesystem::create_directories(folder);
        return folder;
    }

    static TestSupport::TestRelease EmptyRelease()
    {
        TestSupport::TestRelease release;
        release.VersionsListJson() = {{"CurrentVersion", 0}, {"FirstVersion", 0}, {"Versions", nlohmann::json::array()}};
        return release;
    }

    std::shared_ptr<Updater::Core::Services::IConfigurationService> ConfigWithExePath(const std::string& exePath)
    {
        nlohmann::json json = fixture.Config();
        json["ExePath"] = exePath;
        fixture.SetConfig(json);
        auto config = std::make_shared<Updater::Core::Services::Implementations::ConfigurationService>();
        EXPECT_TRUE(TestSupport::Await(config->InitializeAsync(fixture.ConfigUrl())));
        return config;
    }

    std::filesystem::path elsewhere = Created(dir / "elsewhere");
    TestSupport::CurrentFolder current{elsewhere};
    TestSupport::FileServerFixture fixture{EmptyRelease()};
};

TEST_F(GamePathTest, TheGameIsTheFileInItsFolderTakenInTheClientFolder)
{
    using Updater::Core::Platform::Utf8;
    const struct {
        const char* exePath;
        const char* file; // below the client folder
    } cases[] = {
        {"Game", "Game"},
        {"bin64/Game", "bin64/Game"},
        {"bin64\\Game.exe", "bin64/Game.exe"},
        {"a/b/Game", "a/b/Game"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exePath);
        const std::filesystem::path program = (client / c.file).make_preferred();
        InstallRecorder(program);
        InstallRecorder(elsewhere / c.file); // what the current folder would lead to
        std::filesystem::remove(recordFile);
        exitCodes.clear();
        const auto vm = MakeReady(ConfigWithExePath(c.exePath), client);
        Click(*vm->PlayCommand());

        ASSERT_EQ(exitCodes, std::vector<int>{0}) << (window->Messages.empty() ? "" : window->Messages.back()) << log.AllText();
        const auto records = WaitForRecords(recordFile);
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0]["program"], Utf8::FromPath(program));
        EXPECT_EQ(Utf8::ToPath(records[0]["cwd"].get<std::string>()), std::filesystem::canonical(program.parent_path()));
    }
}

TEST_F(GamePathTest, AGamePathOutsideTheClientFolderFailsTheStart)
{
    const auto outside = dir / "outside" / "Game";
    const struct {
        std::string exePath;
        std::filesystem::path recorder; // where the path would lead
    } cases[] = {
        {"../Game", dir / "Game"},
        {Updater::Core::Platform::Utf8::FromPath(outside), outside},
#ifndef _WIN32
        {"bin/aux", client / "bin" / "aux"}, // Windows has no such file
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exePath);
        InstallRecorder(c.recorder);
        window->Messages.clear();
        const auto vm = MakeReady(ConfigWithExePath(c.exePath), client);
        log.Clear();
        Click(*vm->PlayCommand());

        EXPECT_EQ(log.Messages(Updater::Core::Logging::LogLevel::Error), std::vector<std::string>{"Ошибка при запуске игры"});
        EXPECT_EQ(window->Messages, std::vector<std::string>{StartFailureText});
        EXPECT_TRUE(exitCodes.empty());
        EXPECT_TRUE(vm->PlayCommand()->CanExecute());
    }
    EXPECT_FALSE(std::filesystem::exists(recordFile));
}

TEST_F(GameStartTest, RepeatedClicksStartOneAttempt)
{
    // The answer is held until both clicks are in, so the first attempt is still running.
    api.SetAnswer("getToken", {.Status = 200, .Body = ErrorReply("ACCOUNT_LOCKED"), .Delay = std::chrono::hours(1)});
    const auto vm = MakeReady();
    ASSERT_TRUE(vm->PlayCommand()->ExecuteFromView());
    EXPECT_FALSE(vm->PlayCommand()->ExecuteFromView());
    ASSERT_TRUE(api.WaitForRequests("getToken", 1));
    api.Server().EndDelays();
    WaitForEnd(*vm->PlayCommand());
    EXPECT_EQ(api.RequestsFor("getToken").size(), 1U);
    EXPECT_EQ(window->Messages, std::vector<std::string>{"Ваш аккаунт заблокирован."});
}

// ---- the real process end ------------------------------------------------------------------------

TEST(GameStartProcessTest, TheLauncherProcessEndsWithCodeZeroAfterStartingTheGame)
{
    TestSupport::TempDir dir;
    const auto client = dir / "client";
    const auto recordFile = dir / "records.jsonl";
    InstallRecorder(client / "game.bin");
    TestSupport::ScriptedWebApiServer api;
    api.SetAnswer("auth", 200, SignInReply());
    api.SetAnswer("getToken", 200, R"({"success":true,"token":"GAME-TOKEN-host 1"})");

    QProcess host;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ARGS_RECORDER_OUT", QString::fromStdString(recordFile.string()));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(PLAY_HOST_PATH, {QString::fromStdString(api.BaseUrl()), QString::fromStdString(client.string()),
                                QStringLiteral("game.bin")});
    ASSERT_TRUE(host.waitForFinished(static_cast<int>(std::chrono::milliseconds(TestSupport::WaitLimit).count())))
        << TestSupport::WaitTimedOut::Text("the play host's exit");
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardOutput().toStdString();

    const auto records = WaitForRecords(recordFile);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["program"], (client / "game.bin").string());
    EXPECT_EQ(std::filesystem::path(records[0]["cwd"].get<std::string>()), std::filesystem::canonical(client));
#ifdef _WIN32
    EXPECT_EQ(records[0]["args"], nlohmann::json::array({"GAME-TOKEN-host", "1"}));
#else
    EXPECT_EQ(records[0]["args"], nlohmann::json::array({"GAME-TOKEN-host 1"}));
#endif
}

} // namespace
