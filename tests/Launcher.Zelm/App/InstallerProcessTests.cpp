// The launcher started as the installer of a new version ("-update" and the install folder), as a
// real child process.

#include "LauncherProcess.h"

#include "Support/TempDir.h"
#include "Support/XvfbServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace LauncherTests;
namespace fs = std::filesystem;

namespace {

// The start of the line logged for a failed copy. The tests count its occurrences to learn how
// many tries were made.
const QString CopyFailed = QStringLiteral("Не удалось скопировать файлы из");

// A new launcher version as the self-update unpacks it: the new launcher, a data file, a plugin
// folder and a subfolder the installed launcher does not have yet. The file under the installed launcher's name ("Launcher.exe") is the argument
// recorder, so the test sees what the installer starts, where, and with which arguments.
class InstallerProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(LAUNCHER_PATH, package_ / "NewLauncher");
        fs::copy_file(ARGS_RECORDER_PATH, package_ / "Launcher.exe");
        WriteText(package_ / "notes.txt", QStringLiteral("new"));
        fs::create_directories(package_ / "platforms");
        WriteText(package_ / "platforms" / "qwindows.dll", QStringLiteral("new plugin"));
        fs::create_directories(package_ / "sub");
        WriteText(package_ / "sub" / "nested.txt", QStringLiteral("nested"));
    }

    LauncherProcess::Options Installer(QStringList arguments) const
    {
        LauncherProcess::Options options;
        options.Program = package_ / "NewLauncher";
        options.Arguments = std::move(arguments);
        options.WorkingDirectory = work_.Path();
        // The installer passes its environment on to the program it starts, which is how the
        // recorder learns where to write.
        options.Environment.insert(QStringLiteral("ARGS_RECORDER_OUT"), QString::fromStdString(started_.string()));
        return options;
    }

    QString Target() const { return QString::fromStdString(install_.Path().string()); }

    // What the started program recorded, once it ran.
    QJsonObject StartedProgram() const
    {
        // The started program is no child of the test, so its file is the only sign that it ran,
        // and the wait has no time limit. The text is parsed as one document: a second recorded
        // start would be a second line, which fails to parse and gives an empty object.
        WaitFor([this] { return !ReadText(started_).isEmpty(); });
        return QJsonDocument::fromJson(ReadText(started_).toUtf8()).object();
    }

    // The package is the copy's source, install_ its target, and work_ the installer's working
    // folder, where its log goes. Keeping them apart shows that the installer finds the package
    // without relying on its working folder.
    TestSupport::TempDir package_;
    TestSupport::TempDir install_;
    TestSupport::TempDir work_;
    // Built from work_, so it must be declared after it.
    fs::path started_ = work_ / "started.jsonl";
};

// Gives nothing while no window fits, which is normal during start-up; callers therefore poll it.
std::optional<TestSupport::XvfbServer::WindowInfo> WindowOfSize(const TestSupport::XvfbServer& x, qint64 pid,
                                                                 const std::function<bool(QSize)>& wanted)
{
    for (const auto& window : x.VisibleWindows(pid))
        if (wanted(window.Geometry.size()))
            return window;
    return std::nullopt;
}

bool IsSplash(QSize size)
{
    return size == QSize(100, 100);
}

} // namespace

// Started as the self-update starts it: in the package folder, where the installer's own
// "launcher.log" is open among the files it copies. The installed folder keeps its log and every
// other file the package does not hold, also in a folder the package has.
TEST_F(InstallerProcess, CopiesEveryFileOfThePackageStartsTheInstalledLauncherAndExitsWithoutAWindow)
{
    WriteText(install_ / "notes.txt", QStringLiteral("old"));
    WriteText(install_ / "keep.dat", QStringLiteral("keep"));
    WriteText(install_ / "version.dat", QStringLiteral("6"));
    fs::create_directories(install_ / "platforms");
    WriteText(install_ / "platforms" / "qwindows.dll", QStringLiteral("old plugin"));
    WriteText(install_ / "platforms" / "qminimal.dll", QStringLiteral("kept plugin"));
    fs::create_directories(install_ / ".updater");
    WriteText(install_ / ".updater" / "state", QStringLiteral("state"));
    fs::create_directories(install_ / "game" / "data");
    WriteText(install_ / "game" / "data" / "world.pak", QStringLiteral("world"));
    const QString playersLog = QStringLiteral("2026-12-21 15:48:39.123 +03:00 [ERR] the player's own line\n");
    WriteText(install_ / "launcher.log", playersLog);

    auto options = Installer({QStringLiteral("-update"), Target()});
    options.WorkingDirectory = package_.Path();
    options.Platform = QStringLiteral("no-such-platform"); // starting the UI kit would abort
    LauncherProcess installer(options);
    EXPECT_EQ(installer.WaitForExit(), 0) << installer.Output().toStdString();

    EXPECT_TRUE(fs::exists(install_ / "NewLauncher"));
    EXPECT_TRUE(fs::exists(install_ / "Launcher.exe"));
    EXPECT_EQ(ReadText(install_ / "notes.txt"), QStringLiteral("new"));
    EXPECT_EQ(ReadText(install_ / "keep.dat"), QStringLiteral("keep"));
    EXPECT_EQ(ReadText(install_ / "platforms" / "qwindows.dll"), QStringLiteral("new plugin"));
    EXPECT_EQ(ReadText(install_ / "platforms" / "qminimal.dll"), QStringLiteral("kept plugin"));
    EXPECT_EQ(ReadText(install_ / "sub" / "nested.txt"), QStringLiteral("nested"));
    EXPECT_EQ(ReadText(install_ / "version.dat"), QStringLiteral("6"));
    EXPECT_EQ(ReadText(install_ / ".updater" / "state"), QStringLiteral("state"));
    EXPECT_EQ(ReadText(install_ / "game" / "data" / "world.pak"), QStringLiteral("world"));
    EXPECT_TRUE(fs::is_regular_file(package_ / "launcher.log"));
    EXPECT_EQ(ReadText(install_ / "launcher.log").toStdString(), playersLog.toStdString());

    const QJsonObject started = StartedProgram();
    EXPECT_EQ(started.value(QStringLiteral("cwd")).toString(), Target());
    EXPECT_EQ(started.value(QStringLiteral("args")).toArray().size(), 0);
    EXPECT_EQ(installer.Log(), QString());
}

// The blocker goes as soon as the entry's try has failed: the start-up's tries (one a second, as
// the launcher has them) leave half a minute for that however slow the machine, and what the
// installer showed meanwhile is read from the server's record of its windows afterwards.
TEST_F(InstallerProcess, AFailedCopyShowsTheSplashWindowAndRetriesUntilTheCopySucceeds)
{
    fs::create_directories(install_ / "notes.txt" / "in-use"); // a target that cannot be written
    TestSupport::XvfbServer x;
    x.WindowEvents(); // listening before the first window
    auto options = Installer({QStringLiteral("-update"), Target()});
    options.Platform = QStringLiteral("xcb");
    options.Display = x.Display();
    LauncherProcess installer(options);

    ASSERT_TRUE(WaitFor([&] { return installer.CountLogLines(CopyFailed) >= 1; }, installer))
        << installer.Output().toStdString();
    fs::remove_all(install_ / "notes.txt");

    EXPECT_EQ(installer.WaitForExit(), 0) << installer.Output().toStdString();
    EXPECT_EQ(ReadText(install_ / "notes.txt"), QStringLiteral("new"));
    EXPECT_EQ(StartedProgram().value(QStringLiteral("cwd")).toString(), Target());
    const int failures = installer.CountLogLines(CopyFailed);
    EXPECT_GE(failures, 1);
    EXPECT_LE(failures, 31);
    EXPECT_TRUE(installer.Log().contains(QStringLiteral("Не удалось скопировать файлы из %1 в %2")
                                             .arg(QString::fromStdString(package_.Path().string()), Target())));
    // Only the splash window was shown, and it went with the installer.
    WaitFor([&] { return x.WindowSequence().size() >= 2; });
    EXPECT_EQ(x.WindowSequence(), (QStringList{QStringLiteral("+100x100"), QStringLiteral("-100x100")}));
}

// After the entry's try and 30 more, a message window; its "ОК" ends the installer with 1.
TEST_F(InstallerProcess, AfterTheLastRetryTheMessageWindowEndsTheInstallerWithExitCodeOne)
{
    struct Case {
        const char* name;
        bool blankFolder;
        int copyErrors;
    };
    for (const Case& c : {Case{"blank folder: both helpers give false without a line", true, 0},
                          Case{"blocked target: one line per try", false, 31}}) {
        SCOPED_TRACE(c.name);
        if (!c.blankFolder)
            fs::create_directories(install_ / "notes.txt" / "in-use");
        TestSupport::XvfbServer x;
        auto options = Installer({QStringLiteral("-update"), c.blankFolder ? QString(QLatin1String("")) : Target()});
        options.Platform = QStringLiteral("xcb");
        options.Display = x.Display();
        // Here the retries are meant to run out, so they follow each other quickly.
        options.Environment.insert(QStringLiteral("LAUNCHER_UPDATE_RETRY_INTERVAL_MS"), QStringLiteral("5"));
        LauncherProcess installer(options);

        // The splash window may be seen first, so whatever has another size counts as the message.
        const auto isMessage = [](QSize size) { return !IsSplash(size); };
        std::optional<TestSupport::XvfbServer::WindowInfo> message;
        // The condition also stores the window it found, because the click below needs its
        // geometry.
        ASSERT_TRUE(WaitFor([&] { return (message = WindowOfSize(x, installer.Pid(), isMessage)).has_value(); },
                            installer))
            << installer.Output().toStdString();
        EXPECT_EQ(installer.CountLogLines(CopyFailed), c.copyErrors);
        // The same number as above: in the blocked case 1 + 30 = 31 lines, and no error line of
        // another kind.
        EXPECT_EQ(installer.CountLogLines(QStringLiteral("[ERR]")), c.copyErrors);
        if (c.blankFolder) {
            EXPECT_EQ(installer.Log(), QString());
        }

        // "ОК": centred, 30 px high, 31 px above the window's bottom edge.
        x.Click(*message, message->Geometry.width() / 2, message->Geometry.height() - 46);
        // The click was 46 px above the bottom edge, the button's middle: 31 px below it plus half
        // of its 30 px height.
        EXPECT_EQ(installer.WaitForExit(), 1) << installer.Output().toStdString();
        // After a failed installation nothing may be started.
        EXPECT_TRUE(ReadText(started_).isEmpty());
        // The folders are shared by both cases. remove_all accepts a missing path, as after the
        // blank case.
        fs::remove_all(install_ / "notes.txt");
    }
}

TEST_F(InstallerProcess, ACopyWithoutAnInstalledLauncherToStartStillEndsWithZero)
{
    // Without this file the copy succeeds but leaves nothing to start.
    fs::remove(package_ / "Launcher.exe");
    auto options = Installer({QStringLiteral("-update"), Target()});
    options.Platform = QStringLiteral("no-such-platform");
    LauncherProcess installer(options);
    // A missing launcher is reported as one error line, yet the exit code stays 0, because the
    // copy itself worked.
    EXPECT_EQ(installer.WaitForExit(), 0) << installer.Output().toStdString();
    EXPECT_EQ(ReadText(install_ / "notes.txt"), QStringLiteral("new"));
    const QStringList lines = installer.Log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << installer.Log().toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[ERR] Обновленный лаунчер не найден по пути: ") +
                                  QDir(Target()).filePath(QStringLiteral("Launcher.exe"))))
        << lines[0].toStdString();
}

// A link in the install folder where a file or folder goes is replaced by the file or folder,
// never written through; a link among the package's files is not copied, nor one among its folders
// entered.
TEST_F(InstallerProcess, TheCopyNeverWritesThroughALinkNorCopiesOne)
{
    TestSupport::TempDir outside;
    WriteText(outside / "precious.txt", QStringLiteral("precious"));
    WriteText(outside / "secret.txt", QStringLiteral("secret"));
    fs::create_symlink(outside / "precious.txt", install_ / "notes.txt");
    fs::create_symlink(outside / "secret.txt", package_ / "secret.txt");
    TestSupport::TempDir outsideFolder;
    WriteText(outsideFolder / "nested.txt", QStringLiteral("precious"));
    fs::create_directory_symlink(outsideFolder.Path(), install_ / "sub");
    fs::create_directory_symlink(outside.Path(), package_ / "linked");

    auto options = Installer({QStringLiteral("-update"), Target()});
    options.Platform = QStringLiteral("no-such-platform");
    LauncherProcess installer(options);
    EXPECT_EQ(installer.WaitForExit(), 0) << installer.Output().toStdString();

    EXPECT_EQ(ReadText(outside / "precious.txt"), QStringLiteral("precious"));
    EXPECT_FALSE(fs::is_symlink(install_ / "notes.txt"));
    EXPECT_EQ(ReadText(install_ / "notes.txt"), QStringLiteral("new"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(install_ / "secret.txt")));
    EXPECT_TRUE(fs::exists(install_ / "Launcher.exe"));

    EXPECT_EQ(ReadText(outsideFolder / "nested.txt"), QStringLiteral("precious"));
    EXPECT_FALSE(fs::is_symlink(install_ / "sub"));
    EXPECT_EQ(ReadText(install_ / "sub" / "nested.txt"), QStringLiteral("nested"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(install_ / "linked")));
}
