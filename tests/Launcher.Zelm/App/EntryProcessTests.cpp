// The program entry's cases as real processes of the built launcher.

#include "LauncherProcess.h"

#include "Support/TempDir.h"
#include "Support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace LauncherTests;
namespace fs = std::filesystem;

namespace {

// The level tag is part of the searched text, so a counted line proves the message and its level
// together.
const QString SessionLine = QStringLiteral("[INF] Нет активной сессии пользователя");
const QString ServicesFailed = QStringLiteral("[ERR] Ошибка инициализации сервисов");

// A start whose service initialisation fails (the version settings are a folder), so the process
// ends by itself right after the session was loaded, which logs at Information.
LauncherProcess::Options FailingStart(const TestSupport::TempDir& client, QStringList arguments)
{
    // Both levels are created as folders. A folder with an entry in it can be neither opened as a
    // file nor taken away by a plain remove, so the settings stay unreadable for the whole run.
    fs::create_directories(client / "version.dat" / "not-a-file");
    // copy_file throws when the target exists, so a second call for the same client folder keeps
    // the first copy.
    if (!fs::exists(client / "Launcher"))
        fs::copy_file(LAUNCHER_PATH, client / "Launcher");
    LauncherProcess::Options options;
    options.Program = client / "Launcher";
    options.Arguments = std::move(arguments);
    options.WorkingDirectory = client.Path();
    return options;
}

} // namespace

TEST(EntryProcess, OnlyExactlyDashLogAsTheFirstArgumentRaisesTheLevel)
{
    struct Case {
        QStringList arguments;
        bool information;
    };
    // The false cases differ from the first one in letter case ("-LOG"), in position ("x -log" has
    // it second) or by having no such argument.
    for (const Case& c : {Case{{QStringLiteral("-log")}, true}, Case{{QStringLiteral("-log"), QStringLiteral("x")}, true},
                          Case{{QStringLiteral("-LOG")}, false}, Case{{QStringLiteral("x"), QStringLiteral("-log")}, false},
                          Case{{}, false},
                          // "-update" alone is no installer start: the services are initialised.
                          Case{{QStringLiteral("-update")}, false}}) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        TestSupport::TempDir client;
        LauncherProcess launcher(FailingStart(client, c.arguments));
        // The wait comes before the counting, since the log is complete only once the process has
        // ended. Failed services still give exit code 0.
        EXPECT_EQ(launcher.WaitForExit(), 0) << launcher.Output().toStdString();
        // The error line is expected in every case. It shows that the start got as far as the
        // services, so a missing session line comes from the level and not from an early end.
        EXPECT_EQ(launcher.CountLogLines(ServicesFailed), 1);
        EXPECT_EQ(launcher.CountLogLines(SessionLine), c.information ? 1 : 0);
        EXPECT_EQ(launcher.CountLogLines(QStringLiteral("[INF]")) > 0, c.information);
    }
}

TEST(EntryProcess, AnErrorOutOfTheUiKitsRunIsTheFatalLineAndExitCodeOne)
{
    TestSupport::TempDir client;
    // FailingStart is not used here: without the "version.dat" folder the start is not stopped at
    // the services and can reach the UI kit's run.
    fs::copy_file(LAUNCHER_PATH, client / "Launcher");
    LauncherProcess::Options options;
    options.Program = client / "Launcher";
    options.WorkingDirectory = client.Path();
    // The dynamic linker loads a preloaded library ahead of the program's other libraries, so its
    // functions take the place of theirs.
    options.Environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(EXEC_FAULT_PATH));
    LauncherProcess launcher(options);

    EXPECT_EQ(launcher.WaitForExit(), 1) << launcher.Output().toStdString();
    const QStringList lines = launcher.Log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // ASSERT ends the test here, because the two lines are indexed next.
    ASSERT_EQ(lines.size(), 2) << launcher.Log().toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[FTL] Unhandled exception in Main method"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("The event loop failed."))) << lines[1].toStdString();
}

// No file log to be had: a folder named "launcher.log", or a working folder its user may not write.
// The launcher still runs its start-up to the end, and says once on the standard error why it keeps
// no log.
TEST(EntryProcess, WithoutAWritableLogFileTheLauncherRunsAndSaysWhyOnce)
{
    // Permission bits do not hold root back, so the read-only folder of the second case blocks
    // only an ordinary user.
    RUN_BODY_AS_UNPRIVILEGED_USER();
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> block; // false: this system cannot block the folder
        std::function<void(const fs::path&)> unblock;
    };
    // Tries a real write instead of reading the permission bits. The stream is a temporary and is
    // closed before the probe is removed; removing a probe that was never created just gives
    // false.
    const auto writable = [](const fs::path& folder) {
        const bool written = static_cast<bool>(std::ofstream(folder / "probe"));
        fs::remove(folder / "probe");
        return written;
    };
    const Case cases[] = {
        {"launcher.log is a folder",
         [](const fs::path& work) { return fs::create_directories(work / "launcher.log" / "inside"); },
         [](const fs::path&) {}},
        {"the working folder is not writable",
         [&](const fs::path& work) {
             // Read and execute let the process enter and list the folder, but it cannot create
             // "launcher.log" in it.
             fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec);
             return !writable(work);
         },
         [](const fs::path& work) { fs::permissions(work, fs::perms::owner_all); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir client;
        TestSupport::TempDir work;
        LauncherProcess::Options options = FailingStart(client, {QStringLiteral("-log")});
        // The program and its broken settings stay in the client folder; only the folder that
        // would receive the log is blocked.
        options.WorkingDirectory = work.Path();
        // GTEST_SKIP returns from the body at once, so the folder is unblocked first and can still
        // be deleted with its TempDir.
        if (!c.block(work.Path())) {
            c.unblock(work.Path());
            GTEST_SKIP() << c.name << ": this system lets the test process write every folder";
        }
        LauncherProcess launcher(options);
        const int exitCode = launcher.WaitForExit();
        // Unblocked before the checks, because the ASSERT below may leave the body early.
        c.unblock(work.Path());

        EXPECT_EQ(exitCode, 0) << launcher.Output().toStdString();
        const QStringList said = launcher.Output().split(QLatin1Char('\n')).filter(QStringLiteral("launcher.log"));
        ASSERT_EQ(said.size(), 1) << launcher.Output().toStdString();
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("Launcher: running without a log file: Cannot open the file "
                                                      "'launcher.log' for appending: ")))
            << said[0].toStdString();
        // False for a folder of that name as well as for no entry at all, so one check serves both
        // cases.
        EXPECT_FALSE(fs::is_regular_file(work / "launcher.log"));
    }
}
