// A normal start of the launcher as a real process on a private X server, against the test file
// servers and the scripted web API (the test build takes their URLs from its environment).

#include "LauncherProcess.h"

#include "Support/FileServerFixture.h"
#include "Support/ScriptedWebApiServer.h"
#include "Support/TempDir.h"
#include "Support/TestRelease.h"
#include "Support/XvfbServer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace LauncherTests;
namespace fs = std::filesystem;

namespace {

constexpr QSize SplashSize(100, 100);
constexpr QSize MainWindowSize(1100, 731);

TestSupport::TestRelease SmallRelease()
{
    // One version, 0: a client without "version.dat" is at it, so the footer runs the start-up
    // check of the hard-check files (and fetches the missing one).
    TestSupport::TestRelease release;
    release.SetHardCheck({"*.exe"});
    release.AddVersion(0, {{.Path = "Game.exe", .Size = 4000, .Seed = 3},
                           {.Path = "readme.txt", .Contents = std::string("first\n")}});
    return release;
}

class StartupProcess : public ::testing::Test {
protected:
    StartupProcess()
        : files_(SmallRelease(), 1, "patches"), api_("api")
    {
        // The client folder is the launcher's own folder ("version.dat", ".updater") and its
        // working folder ("launcher.log").
        fs::copy_file(LAUNCHER_FOR_TESTS_PATH, client_ / "Launcher");
    }

    LauncherProcess::Options Launcher(QStringList arguments)
    {
        LauncherProcess::Options options;
        options.Program = client_ / "Launcher";
        options.Arguments = std::move(arguments);
        options.WorkingDirectory = client_.Path();
        options.Platform = QStringLiteral("xcb");
        options.Display = x_.Display();
        options.Environment.insert(QStringLiteral("LAUNCHER_TEST_UPDATE_CONFIGURATION_URL"),
                                   QString::fromStdString(files_.ConfigUrl()));
        options.Environment.insert(QStringLiteral("LAUNCHER_TEST_API_BASE_URL"), QString::fromStdString(api_.BaseUrl()));
        x_.WindowEvents(); // listening before the first window
        return options;
    }

    bool Shown(QSize size)
    {
        for (const auto& event : x_.WindowEvents())
            if (event.Mapped && event.Size == size)
                return true;
        return false;
    }

    TestSupport::FileServerFixture files_;
    TestSupport::ScriptedWebApiServer api_;
    TestSupport::TempDir client_;
    TestSupport::XvfbServer x_;
};

} // namespace

TEST_F(StartupProcess, WithoutSessionOrVersionFileTheSplashGivesWayToTheMainWindowAndTheCheckFinishes)
{
    LauncherProcess launcher(Launcher({QStringLiteral("-log")}));

    ASSERT_TRUE(WaitFor([&] { return Shown(MainWindowSize) && x_.WindowSequence().size() >= 3; }, launcher,
                        "the main window after the splash"))
        << launcher.Output().toStdString();
    EXPECT_EQ(x_.WindowSequence().mid(0, 3), (QStringList{QStringLiteral("+100x100"), QStringLiteral("+1100x731"),
                                                       QStringLiteral("-100x100")}));
    ASSERT_TRUE(WaitFor([&] { return launcher.CountLogLines(QStringLiteral("Обновление завершено. Результат: Success")) == 1; },
                        launcher, "the log line of the finished update"))
        << launcher.Log().toStdString();
    EXPECT_EQ(launcher.CountLogLines(QStringLiteral("[INF] Нет активной сессии пользователя")), 1);
    EXPECT_EQ(fs::file_size(client_ / "Game.exe"), 4000u);
    EXPECT_EQ(launcher.CountLogLines(QStringLiteral("Ошибка инициализации")), 0);

    // The header's close button: 12 px, 9 px in from the top and right edges.
    const auto windows = x_.VisibleWindows(launcher.Pid());
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_EQ(windows[0].Geometry.size(), MainWindowSize);
    x_.Click(windows[0], MainWindowSize.width() - 15, 15);
    EXPECT_EQ(launcher.WaitForExit(), 0) << launcher.Output().toStdString();
    EXPECT_FALSE(fs::exists(client_ / "launcher_errors.log"));
}

TEST_F(StartupProcess, AFailingServiceInitialisationClosesTheSplashAndEndsWithZero)
{
    fs::create_directories(client_ / "version.dat" / "not-a-file"); // the version settings cannot be read
    LauncherProcess launcher(Launcher({}));

    EXPECT_EQ(launcher.WaitForExit(), 0) << launcher.Output().toStdString();
    EXPECT_EQ(launcher.CountLogLines(QStringLiteral("[ERR] Ошибка инициализации сервисов")), 1) << launcher.Log().toStdString();
    EXPECT_EQ(launcher.CountLogLines(QStringLiteral("[ERR]")), 1);
    EXPECT_EQ(x_.WindowSequence(), (QStringList{QStringLiteral("+100x100"), QStringLiteral("-100x100")}));
    EXPECT_FALSE(fs::exists(client_ / "launcher_errors.log"));
}
