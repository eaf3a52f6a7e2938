// Time from the start of the launcher's process to its splash window and to its main window being
// shown on an X server, beside the same time for a minimal Qt Widgets program that shows one empty
// window of the main window's size.
//
//   StartupBenchmark [--runs 15] [--compare OTHER_LAUNCHER]
//   StartupBenchmark --wine PLAYER_FOLDER --minimal-window MinimalWindow.exe [--runs 15]
//
// --compare measures another build of the launcher (an older one, say) in the same rounds, so a
// before and after meet the same conditions on a busy machine.
//
// All run on a private Xvfb; "shown" is the server's MapNotify of the 100 x 100 splash window and
// of the 1100 x 731 main window (the minimal program's window has the latter size). The
// launcher runs from a fresh client folder with a home folder of its own (no session, no
// "version.dat"), as a player's first start would.
//
// With --wine the Windows builds run under Wine: Launcher.exe of the player's folder (copied
// whole, with its DLLs and plugins) and MinimalWindow.exe, built the same way, placed in that
// copy so that it loads the same Qt. They run in a throw-away Wine prefix whose server and
// services are already up (started once before the runs), as the system is on a player's machine.

#include "Support/TempDir.h"
#include "Support/XvfbServer.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Updater::Core::Platform::Utf8;

QString Text(const fs::path& path)
{
    return QString::fromStdString(Utf8::FromPath(path));
}

// How a program is started: natively, or as a Windows program under Wine.
struct Runner {
    QProcessEnvironment Environment;
    QString Wine; // empty: native

    QString Program(const fs::path& program) const { return Wine.isEmpty() ? Text(program) : Wine; }
    QStringList Arguments(const fs::path& program) const
    {
        return Wine.isEmpty() ? QStringList() : QStringList{Text(program)};
    }
};

const QSize SplashSize(100, 100);
const QSize MainSize(1100, 731);

// Milliseconds from the process start to the first map of each window size; -1 when not seen.
struct Shown {
    double Splash = -1;
    double Main = -1;
};

Shown Measure(TestSupport::XvfbServer& x, const Runner& runner, const fs::path& program, const fs::path& folder)
{
    TestSupport::TempDir home;
    auto environment = runner.Environment;
    if (runner.Wine.isEmpty()) {
        environment.insert(QStringLiteral("HOME"), Text(home.Path()));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Text(home / ".config"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    environment.insert(QStringLiteral("DISPLAY"), x.Display());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(Text(folder));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    const std::size_t seen = x.WindowEvents().size();
    const auto start = Clock::now();
    process.start(runner.Program(program), runner.Arguments(program));
    Shown shown;
    for (std::size_t next = seen; shown.Main < 0;) {
        const auto events = x.WindowEvents();
        const double now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        for (; next < events.size(); ++next) {
            if (!events[next].Mapped)
                continue;
            if (events[next].Size == SplashSize && shown.Splash < 0)
                shown.Splash = now;
            if (events[next].Size == MainSize && shown.Main < 0)
                shown.Main = now;
        }
        if (shown.Main < 0 && !x.WaitForWindowEvent())
            break;
    }
    process.kill();
    process.waitForFinished(-1);
    return shown;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString FindWine()
{
    QString wine = QStandardPaths::findExecutable(QStringLiteral("wine64"));
    if (wine.isEmpty() && fs::exists("/usr/lib/wine/wine64"))
        wine = QStringLiteral("/usr/lib/wine/wine64"); // Debian's wine64 without the wine package
    if (wine.isEmpty())
        throw std::runtime_error("wine64 is not installed");
    return wine;
}

// A prefix of its own, created, and its server kept running for the runs.
class WinePrefix {
public:
    explicit WinePrefix(const QString& wine) : wine_(wine)
    {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("WINEPREFIX"), Text(root_ / "prefix"));
        environment_.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
        environment_.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        environment_.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        environment_.insert(QStringLiteral("HOME"), Text(root_ / "home"));
        fs::create_directories(root_ / "home");
        environment_.remove(QStringLiteral("DISPLAY"));
        environment_.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (Run(wine_, {QStringLiteral("wineboot"), QStringLiteral("-i")}) != 0)
            throw std::runtime_error("wineboot -i failed");
        Run(Server(), {QStringLiteral("-w")});
        server_.setProcessEnvironment(environment_);
        server_.start(Server(), {QStringLiteral("-f"), QStringLiteral("-p")});
        server_.waitForStarted(-1);
    }

    ~WinePrefix()
    {
        Run(Server(), {QStringLiteral("-k")});
        server_.waitForFinished(-1);
    }

    const QProcessEnvironment& Environment() const { return environment_; }

private:
    QString Server() const
    {
        const QString beside = Text(fs::path(wine_.toStdString()).parent_path() / "wineserver");
        return fs::exists(beside.toStdString()) ? beside : QStringLiteral("wineserver");
    }

    int Run(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        process.waitForFinished(-1);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    TestSupport::TempDir root_;
    QString wine_;
    QProcessEnvironment environment_;
    QProcess server_;
};

std::optional<std::string> Option(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::string(argv[i + 1]);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int runs = std::max(1, std::atoi(Option(argc, argv, "--runs").value_or("15").c_str()));
    const auto playerFolder = Option(argc, argv, "--wine");
    const auto minimalWindow = Option(argc, argv, "--minimal-window");
    const auto other = Option(argc, argv, "--compare");
    if (playerFolder && !minimalWindow) {
        std::fprintf(stderr, "usage: StartupBenchmark [--runs N] [--compare OTHER_LAUNCHER] | --wine PLAYER_FOLDER --minimal-window MinimalWindow.exe [--runs N]\n");
        return 2;
    }

    try {
        TestSupport::XvfbServer x;
        TestSupport::TempDir client;
        std::optional<WinePrefix> prefix;
        Runner runner{QProcessEnvironment::systemEnvironment(), QString()};
        fs::path launcher = client / "Launcher";
        fs::path floorProgram = client / "MinimalWindow";
        fs::path otherLauncher;
        if (playerFolder) {
            fs::copy(Utf8::ToPath(*playerFolder), client.Path(), fs::copy_options::recursive);
            launcher = client / "Launcher.exe";
            floorProgram = client / "MinimalWindow.exe";
            fs::copy_file(Utf8::ToPath(*minimalWindow), floorProgram, fs::copy_options::overwrite_existing);
            if (!fs::exists(launcher))
                throw std::runtime_error("the player's folder holds no Launcher.exe");
            runner.Wine = FindWine();
            prefix.emplace(runner.Wine);
            runner.Environment = prefix->Environment();
        } else {
            fs::copy_file(LAUNCHER_PATH, launcher);
            fs::copy_file(MINIMAL_WINDOW_PATH, floorProgram);
        }
        if (other) {
            otherLauncher = client / (playerFolder ? "OtherLauncher.exe" : "OtherLauncher");
            fs::copy_file(Utf8::ToPath(*other), otherLauncher);
        }

        std::vector<double> floor;
        std::vector<double> splash;
        std::vector<double> main;
        std::vector<double> otherSplash;
        std::vector<double> otherMain;
        Measure(x, runner, floorProgram, client.Path()); // warm the caches once
        Measure(x, runner, launcher, client.Path());
        if (other)
            Measure(x, runner, otherLauncher, client.Path());
        for (int run = 0; run < runs; ++run) {
            fs::remove(client / "launcher.log");
            floor.push_back(Measure(x, runner, floorProgram, client.Path()).Main);
            const Shown shown = Measure(x, runner, launcher, client.Path());
            splash.push_back(shown.Splash);
            main.push_back(shown.Main);
            if (other) {
                const Shown compared = Measure(x, runner, otherLauncher, client.Path());
                otherSplash.push_back(compared.Splash);
                otherMain.push_back(compared.Main);
            }
        }
        const auto report = [](const char* name, const std::vector<double>& values) {
            std::printf("%-28s median %7.1f ms   min %7.1f ms   max %7.1f ms\n", name, Median(values),
                        *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
        };
        std::printf("start to window shown, %d runs each (%s)\n", runs,
                    playerFolder ? "Windows builds under Wine on Xvfb" : "Xvfb");
        report("minimal Qt Widgets window", floor);
        report("launcher splash window", splash);
        report("launcher main window", main);
        std::printf("splash / minimal (medians)  %.2fx (target <= 1.50x)\n", Median(splash) / Median(floor));
        std::printf("main / minimal (medians)    %.2fx (target <= 2.50x)\n", Median(main) / Median(floor));
        if (other) {
            report("compared splash window", otherSplash);
            report("compared main window", otherMain);
            std::printf("compared splash / minimal   %.2fx\n", Median(otherSplash) / Median(floor));
            std::printf("compared main / minimal     %.2fx\n", Median(otherMain) / Median(floor));
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "StartupBenchmark: %s\n", e.what());
        return 1;
    }
}
