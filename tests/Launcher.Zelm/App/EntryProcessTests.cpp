// The program entry's cases as real processes of the built launcher.

#include "LauncherProcess.h"

#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace LauncherTests;
namespace fs = std::filesystem;

namespace {

// Logged at Information, so it appears only when the level was raised. ServicesFailed is an error
// and appears at either level, which proves that a start without the session line still got that
// far.
const QString SessionLine = QStringLiteral("[INF] Нет активной сессии пользователя");
const QString ServicesFailed = QStringLiteral("[ERR] Ошибка инициализации сервисов");

// A start whose service initialisation fails (the version settings are a folder), so the process
// ends by itself right after the session was loaded, which logs at Information.
LauncherProcess::Options FailingStart(const TestSupport::TempDir& client, QStringList arguments)
{
    fs::create_directories(client / "version.dat" / "not-a-file");
    // copy_file fails when the target exists, so a launcher already in the folder is kept.
    if (!fs::exists(client / "Launcher"))
        fs::copy_file(LAUNCHER_PATH, client / "Launcher");
    LauncherProcess::Options options;
    options.Program = client / "Launcher";
    options.Arguments = std::move(arguments);
    options.WorkingDirectory = client.Path();
    return options;
}

} // namespace

// Each case starts a real launcher and reads the level off its log: with "-log" first, the session
// line appears once; with "-LOG", or "-log" in second place, no "[INF]" line may appear.
TEST(EntryProcess, OnlyExactlyDashLogAsTheFirstArgumentRaisesTheLevel)
{
    struct Case {
        QStringList arguments;
        bool information;
    };
    for (const Case& c : {Case{{QStringLiteral("-log")}, true}, Case{{QStringLiteral("-log"), QStringLiteral("x")}, true},
                          Case{{QStringLiteral("-LOG")}, false}, Case{{QStringLiteral("x"), QStringLiteral("-log")}, false},
                          Case{{}, false},
                          // "-update" alone is no installer start: the services are initialised.
                          Case{{QStringLiteral("-update")}, false}}) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // A new folder for each case, since "launcher.log" is written there and lines of an
        // earlier case would be counted too.
        TestSupport::TempDir client;
        LauncherProcess launcher(FailingStart(client, c.arguments));
        // The failed initialisation is logged once and still ends the process with 0.
        EXPECT_EQ(launcher.WaitForExit(), 0) << launcher.Output().toStdString();
        EXPECT_EQ(launcher.CountLogLines(ServicesFailed), 1);
        EXPECT_EQ(launcher.CountLogLines(SessionLine), c.information ? 1 : 0);
        EXPECT_EQ(launcher.CountLogLines(QStringLiteral("[INF]")) > 0, c.information);
    }
}

// No "-log" is given, so the log holds nothing but the fatal line and the exception's text; a
// third line would mean that something else failed as well.
TEST(EntryProcess, AnErrorOutOfTheUiKitsRunIsTheFatalLineAndExitCodeOne)
{
    TestSupport::TempDir client;
    fs::copy_file(LAUNCHER_PATH, client / "Launcher");
    LauncherProcess::Options options;
    options.Program = client / "Launcher";
    options.WorkingDirectory = client.Path();
    // The dynamic linker searches a preloaded library first, so its QApplication::exec, which
    // throws at once, replaces the real one in the child process only.
    options.Environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(EXEC_FAULT_PATH));
    LauncherProcess launcher(options);

    EXPECT_EQ(launcher.WaitForExit(), 1) << launcher.Output().toStdString();
    const QStringList lines = launcher.Log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << launcher.Log().toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[FTL] Unhandled exception in Main method"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("The event loop failed."))) << lines[1].toStdString();
}
