// The main window's start-up activities: the session check against an auth service double and the
// updater initialisation against a real configuration service and test file servers.

#include "Launcher.Zelm/Messages/AuthStateChangedMessage.h"
#include "Launcher.Zelm/Messages/SessionCheckedMessage.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"
#include "Launcher.Zelm/ViewModels/MainWindowViewModel.h"

#include "Updater.Core/Services/Implementations/ConfigurationService.h"
#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Support/EventLoop.h"
#include "Support/FileServerFixture.h"
#include "Support/HttpTestServer.h"
#include "Support/Links.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"
#include "Support/Unprivileged.h"

#include "Undeletable.h"
#include "UpdateRoadFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Launcher::Zelm::Enums::CheckSessionResultType;
using Launcher::Zelm::Messages::AuthStateChangedMessage;
using Launcher::Zelm::Messages::SessionCheckedMessage;
using Launcher::Zelm::Messages::UpdaterInitializedMessage;
using Launcher::Zelm::Reactive::MessageBus;
using Launcher::Zelm::ViewModels::MainWindowViewModel;
using Updater::Core::Logging::LogLevel;
using Updater::Core::Services::Implementations::ConfigurationService;
using Updater::Core::Services::Implementations::UpdaterService;
using namespace UpdateRoadTests;

namespace {

// The newest version here is 2, which is the server version the tests below expect. No updater is
// set, so the last field of an UpdaterInitializedMessage stays 0 unless a test calls SetUpdater
// first.
TestSupport::TestRelease Release()
{
    TestSupport::TestRelease r;
    r.AddVersion(1, {{.Path = "Game.exe", .Size = 1000, .Seed = 1}});
    r.AddVersion(2, {{.Path = "Game.exe", .Size = 1200, .Seed = 2}});
    return r;
}

// Every UpdaterInitializedMessage sent while it lives.
class InitializedMessages {
public:
    // The handler captures this, so an object of this class must stay where it was built. It takes
    // the lock for each message, so that a test may ask for the messages while one is being added.
    InitializedMessages()
        : subscription_(MessageBus::Current().Listen<UpdaterInitializedMessage>([this](const UpdaterInitializedMessage& m) {
              std::lock_guard lock(mutex_);
              messages_.push_back(m);
          }))
    {
    }
    std::vector<UpdaterInitializedMessage> Messages() const
    {
        // The copy is made under the lock, so the caller can compare it while further messages
        // arrive.
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<UpdaterInitializedMessage> messages_;
    // Declared last on purpose: the mutex and the vector exist before the first message can come
    // in, and the subscription is destroyed before they are. Moving it up would let the handler
    // touch members that are not built yet or already gone.
    Updater::Core::Common::Subscription subscription_;
};

// The surroundings of one main window: doubles for sign-in, windows and the client version, but a
// working updater that talks to the test file servers. Tests set the doubles up through the shared
// pointers, before or after Make, and the view model sees the same objects.
struct MainWindow {
    explicit MainWindow(TestSupport::TestRelease release = Release()) : servers(std::move(release)) {}

    // An empty configUrl selects the configuration of the fixture's own servers. The view model
    // uses the folder and the servers of this object, so tests declare it after the MainWindow and
    // it is destroyed first.
    std::unique_ptr<MainWindowViewModel> Make(std::string configUrl = {})
    {
        return std::make_unique<MainWindowViewModel>(auth, windows, updater, versions,
            MainWindowViewModel::Options{folder.Path(), configUrl.empty() ? servers.ConfigUrl() : configUrl});
    }

    TestSupport::FileServerFixture servers;
    TestSupport::TempDir folder;
    std::shared_ptr<FakeAuthService> auth = std::make_shared<FakeAuthService>();
    std::shared_ptr<FakeWindowService> windows = std::make_shared<FakeWindowService>();
    // A real updater over a real configuration service, so initialising it sends requests to the
    // servers above and reads what they answer.
    std::shared_ptr<UpdaterService> updater = std::make_shared<UpdaterService>(std::make_shared<ConfigurationService>());
    std::shared_ptr<FakeVersionService> versions = std::make_shared<FakeVersionService>();
};

} // namespace

TEST(MainWindowViewModelTests, NullServicesAreRefusedInTheirOrder)
{
    MainWindow w;
    // The first two calls leave the later arguments null as well, so the name that comes back
    // shows which check is made first. The last two have a single null each.
    EXPECT_EQ(NullParameterOf([&] { MainWindowViewModel(nullptr, nullptr, nullptr, nullptr); }), "authService");
    EXPECT_EQ(NullParameterOf([&] { MainWindowViewModel(w.auth, nullptr, nullptr, nullptr); }), "windowService");
    EXPECT_EQ(NullParameterOf([&] { MainWindowViewModel(w.auth, w.windows, nullptr, w.versions); }), "updaterService");
    EXPECT_EQ(NullParameterOf([&] { MainWindowViewModel(w.auth, w.windows, w.updater, nullptr); }), "versionService");
}

TEST(MainWindowViewModelTests, TheBuiltInConfigurationUrlIsAnHttpsUrlOfThePatchesConfig)
{
    // Only the two ends of the URL are compared, so the host may change without touching this
    // test.
    const std::string url(MainWindowViewModel::DefaultUpdateConfigurationUrl());
    EXPECT_TRUE(url.starts_with("https://")) << url;
    EXPECT_TRUE(url.ends_with("/patches/config.json")) << url;
}

TEST(MainWindowViewModelTests, TheSessionCheckShowsItsMessageThenAnnouncesTheChangeAndTheEndOfTheCheck)
{
    struct Case {
        bool SignedIn;
        CheckSessionResultType Result;
        const char* Shown; // null: no window
    };
    // In the first row nobody is signed in, and the SessionExpired set there must have no effect:
    // the service is not asked and no window appears. In the other rows the service is asked once,
    // and only a result other than Success opens a window.
    const Case cases[] = {
        {false, CheckSessionResultType::SessionExpired, nullptr},
        {true, CheckSessionResultType::Success, nullptr},
        {true, CheckSessionResultType::SessionExpired, "Сессия истекла. Пожалуйста, войдите снова."},
        {true, CheckSessionResultType::AccountBanned, "Ваш аккаунт заблокирован. Пожалуйста, свяжитесь с поддержкой."},
        {true, CheckSessionResultType::UnknownError, "Произошла неизвестная ошибка при проверке сессии."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.SignedIn << " " << static_cast<int>(c.Result));
        // Each case gets its own services, so call counts and shown windows start from nothing.
        MainWindow w;
        if (c.SignedIn)
            w.auth->User = std::make_shared<Launcher::Zelm::Models::User>();
        w.auth->SessionResult = c.Result;
        // The recorder has to exist before the check starts, since it sees only what is sent from
        // then on. The names stand for the message types in the same order.
        const auto bus = BusRecorder::Of<AuthStateChangedMessage, SessionCheckedMessage>({"AuthStateChanged", "SessionChecked"});
        auto vm = w.Make();

        // The continuation writes to a local by reference, so the test must not leave this scope
        // before the wait has seen it set.
        bool done = false;
        vm->CheckSessionAsync().then([&done] { done = true; });
        TestSupport::WaitUntil([&] { return done; });

        EXPECT_EQ(w.auth->CheckSessionCalls, c.SignedIn ? 1 : 0);
        if (c.Shown) {
            EXPECT_EQ(w.windows->Shown, std::vector<QString>{QString::fromUtf8(c.Shown)});
            // The sent names are compared as a sequence: the change of the sign-in state is
            // announced before the end of the check. When no window is due, the end of the check
            // is the single message.
            EXPECT_EQ(bus->Sent(), (std::vector<std::string>{"AuthStateChanged", "SessionChecked"}));
        } else {
            EXPECT_TRUE(w.windows->Shown.empty());
            EXPECT_EQ(bus->Sent(), std::vector<std::string>{"SessionChecked"});
        }
    }
}

TEST(MainWindowViewModelTests, ActivationRunsBothActivitiesAndRemovesALeftOverSelfUpdateFolderFirst)
{
    auto release = Release();
    // The 8 set here comes back as the last field of the message checked below.
    release.SetUpdater(8, "launcher/Launcher.zip");
    MainWindow w(std::move(release));
    w.versions->Version = 1;
    fs::create_directories(w.folder / ".selfupdate" / "lib");
    std::ofstream(w.folder / ".selfupdate" / "Launcher.exe") << "old installer";
    // A read-only file (the read-only attribute on Windows) is no hold on the folder.
    std::ofstream(w.folder / ".selfupdate" / "lib" / "readonly.dll") << "read-only";
    // With replace, the three read bits are all that is left, so nobody may write to the file, its
    // owner included.
    fs::permissions(w.folder / ".selfupdate" / "lib" / "readonly.dll",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perm_options::replace);
    const auto bus = BusRecorder::Of<SessionCheckedMessage>({"SessionChecked"});
    InitializedMessages initialized;
    TestSupport::LogCapture log;
    auto vm = w.Make();

    // The returned object is kept until the end of the test, and being declared after vm it is
    // destroyed before it.
    auto activation = vm->Activator().Activate();
    // A message that has arrived does not mean that the command behind it has ended. The first
    // wait is for the result of both activities, the second for both commands to come to rest, so
    // the log is complete when it is read.
    TestSupport::WaitUntil([&] { return !initialized.Messages().empty() && !bus->Sent().empty(); });
    TestSupport::WaitUntil([&] { return !vm->InitializeCommand()->IsExecuting() && !vm->CheckSessionCommand()->IsExecuting(); });

    EXPECT_FALSE(fs::exists(w.folder / ".selfupdate"));
    // Initialised, client version 1 from the version double, server version 2 from the release and
    // updater version 8.
    EXPECT_EQ(initialized.Messages(), (std::vector<UpdaterInitializedMessage>{{true, 1, 2, 8}}));
    const auto info = log.Messages(LogLevel::Information);
    const std::vector<std::string> expected{"Удаление директории .selfupdate",
        "Инициализация обновлений завершена. Результат: True, версия клиента: 1, версия сервера: 2"};
    // Other information lines may be logged in between, so only the two of interest are picked
    // out, in the order they were logged. The closing line is picked by its beginning alone, so
    // that a wrong number in it shows up as a difference instead of being filtered away. Comparing
    // the sequence proves that the folder went first.
    std::vector<std::string> ours;
    for (const auto& line : info)
        if (line == expected[0] || line.starts_with("Инициализация обновлений"))
            ours.push_back(line);
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(bus->Sent(), std::vector<std::string>{"SessionChecked"});
}

TEST(MainWindowViewModelTests, AnUnreachableConfigurationIsReportedAsNotInitialisedWithTheClientVersion)
{
    MainWindow w;
    w.versions->Version = 5;
    InitializedMessages initialized;
    TestSupport::LogCapture log;
    TestSupport::HttpTestServer stopped; // its port is closed from now on
    stopped.Stop();
    auto vm = w.Make(stopped.Url("patches/config.json"));

    bool done = false;
    vm->InitializeAsync().then([&done] { done = true; });
    TestSupport::WaitUntil([&] { return done; }, "the initialisation");

    // The client version 5 is still reported; the server and updater versions are 0 because no
    // configuration could be read.
    EXPECT_EQ(initialized.Messages(), (std::vector<UpdaterInitializedMessage>{{false, 5, 0, 0}}));
    // An unreachable server is an ordinary outcome: it is logged as information, as a finished
    // initialisation with the result False, not as an error.
    EXPECT_EQ(log.Count(LogLevel::Information,
                        "Инициализация обновлений завершена. Результат: False, версия клиента: 5, версия сервера: 0"),
              1);
}

TEST(MainWindowViewModelTests, AnUnexpectedErrorIsLoggedAndReportedWithZeros)
{
    MainWindow w;
    w.versions->Version = 5;
    InitializedMessages initialized;
    TestSupport::LogCapture log;
    // Make always hands over the real updater, so this view model is built by hand around a fake
    // whose configuration service throws when it is initialised.
    auto updater = std::make_shared<FakeUpdater>();
    updater->Configuration().ThrowFromInitialize = true;
    auto vm = std::make_unique<MainWindowViewModel>(w.auth, w.windows, updater, w.versions,
        MainWindowViewModel::Options{w.folder.Path(), w.servers.ConfigUrl()});

    bool done = false;
    vm->InitializeAsync().then([&done] { done = true; });
    TestSupport::WaitUntil([&] { return done; });

    // Unlike with an unreachable server, the client version is reported as 0 too, although the
    // version double holds 5. An exception replaces the whole result.
    EXPECT_EQ(initialized.Messages(), (std::vector<UpdaterInitializedMessage>{{false, 0, 0, 0}}));
    EXPECT_EQ(log.Count(LogLevel::Error, "Ошибка при инициализации обновлений"), 1) << testing::PrintToString(log.Lines());
    const auto events = log.Events();
    // The line counted above is a fixed text. The cause must be kept beside it in ExceptionText,
    // or the log would not tell what went wrong.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& e) {
        return e.Level == LogLevel::Error && e.ExceptionText.find("configuration already loading") != std::string::npos;
    }));
}

TEST(MainWindowViewModelTests, ASelfUpdateFolderThatCannotBeDeletedEndsTheInitialisationBeforeTheConfigurationIsAsked)
{
    // A privileged user can delete files in spite of their protection, which would take away the
    // failure this test needs.
    RUN_BODY_AS_UNPRIVILEGED_USER();
    MainWindow w;
    w.versions->Version = 5;
    const fs::path held = w.folder / ".selfupdate" / "Launcher.exe";
    fs::create_directories(held.parent_path());
    std::ofstream(held) << "in use";
    InitializedMessages initialized;
    TestSupport::LogCapture log;
    // Forget whatever was asked before, so that the empty list at the end speaks of this
    // initialisation alone.
    w.servers.Server(0).ClearRequests();
    auto vm = w.Make();
    {
        // As a running launcher holds its program.
        const Undeletable inUse(held);
        if (!inUse.Works())
            GTEST_SKIP() << "no way to make a file undeletable here";

        // The wait stands inside the block, so the file is held until the initialisation has
        // ended. It is let go at the closing brace, before the temporary folder is cleaned up.
        bool done = false;
        vm->InitializeAsync().then([&done] { done = true; });
        TestSupport::WaitUntil([&] { return done; });
    }

    // The same zeros as for any other exception: the deletion comes before the versions are
    // reported, so the 5 does not appear.
    EXPECT_EQ(initialized.Messages(), (std::vector<UpdaterInitializedMessage>{{false, 0, 0, 0}}));
    // The deletion is announced before it is tried, so the line is there although the folder could
    // not be removed.
    EXPECT_EQ(log.Count(LogLevel::Information, "Удаление директории .selfupdate"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Ошибка при инициализации обновлений"), 1);
    // No request reached the server: a failed deletion stops the initialisation before the
    // configuration is fetched.
    EXPECT_TRUE(w.servers.Server(0).Requests().empty());
}

TEST(MainWindowViewModelTests, ALinkInPlaceOfTheSelfUpdateFolderIsRemovedNeverEntered)
{
    const struct {
        const char* Name;
        bool Dangling; // the folder it names is gone
    } cases[] = {{"a link to a folder of files", false}, {"a link whose folder is gone", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Dangling && TestSupport::Links::UnderWine())
            continue; // Wine shows no Unix link whose target is gone
        MainWindow w;
        w.versions->Version = 1;
        TestSupport::TempDir outside;
        // The folder the link leads to lies in a second temporary folder, outside the launcher's
        // own. One of its files is named like the installer, so that following the link would find
        // something to delete.
        const fs::path elsewhere = outside / "elsewhere";
        fs::create_directories(elsewhere);
        std::ofstream(elsewhere / "a.txt") << "first";
        std::ofstream(elsewhere / "Launcher.exe") << "second";
        if (!TestSupport::Links::MakeFolderLink(w.folder / ".selfupdate", elsewhere))
            GTEST_SKIP() << "no folder link can be made here";
        // The target goes only after the link has been made, which leaves the link pointing at
        // nothing.
        if (c.Dangling)
            fs::remove_all(elsewhere);
        InitializedMessages initialized;
        TestSupport::LogCapture log;
        auto vm = w.Make();

        bool done = false;
        vm->InitializeAsync().then([&done] { done = true; });
        TestSupport::WaitUntil([&] { return done; });

        EXPECT_EQ(log.Count(LogLevel::Information, "Удаление директории .selfupdate"), 1);
        if (!c.Dangling) {
            // The sizes are those of the texts written above, 5 bytes for "first" and 6 for
            // "second": the files are neither deleted nor emptied through the link.
            EXPECT_EQ(fs::file_size(elsewhere / "a.txt"), 5u);
            EXPECT_EQ(fs::file_size(elsewhere / "Launcher.exe"), 6u);
        }
        if (TestSupport::Links::UnderWine()) {
            // Wine removes no reparse point through the Windows calls: the initialisation fails and says so.
            EXPECT_TRUE(TestSupport::Links::Exists(w.folder / ".selfupdate"));
            EXPECT_EQ(log.Count(LogLevel::Error, "Ошибка при инициализации обновлений"), 1);
            continue;
        }
        // Asks for the link itself. fs::exists follows links and would answer false for a dangling
        // one even if it were still there.
        EXPECT_FALSE(TestSupport::Links::Exists(w.folder / ".selfupdate"));
        EXPECT_EQ(initialized.Messages(), (std::vector<UpdaterInitializedMessage>{{true, 1, 2, 0}}));
    }
}

TEST(MainWindowViewModelTests, TheFooterOffersTheUpdateOnceTheMainWindowHasInitialisedTheUpdater)
{
    MainWindow w;
    w.versions->Version = 1;
    // The footer is built before the activation so that it is already listening when the updater's
    // message is sent. It shares the updater and the version double with the main window; client
    // version 1 against server version 2 makes an update available.
    Launcher::Zelm::ViewModels::FooterViewModel footer(w.updater, w.versions, {w.folder.Path(), true});
    auto vm = w.Make();

    auto activation = vm->Activator().Activate();
    // The wait is for the footer's own state, since the footer answers the message in its own
    // time.
    TestSupport::WaitUntil([&] { return footer.IsUpdateButtonEnabled(); });

    EXPECT_EQ(footer.ProgressText(), QStringLiteral("Доступны обновления. Нажмите кнопку для их установки."));
    EXPECT_TRUE(footer.UpdateCommand()->CanExecute());
    // The update is offered, not begun: the pipeline stays idle until the command is run.
    EXPECT_EQ(footer.PipelineState(), Launcher::Zelm::Enums::PipelineState::Idle);
}
