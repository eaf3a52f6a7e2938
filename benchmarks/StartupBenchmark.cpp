// Time from the start of the launcher's process to its splash window and to its main window being
// shown on an X server, beside the same time for a minimal Qt Widgets program that shows one empty
// window of the main window's size.
//
//   StartupBenchmark [--runs 15] [--compare OTHER_LAUNCHER]
//
// --compare measures another build of the launcher (an older one, say) in the same rounds, so a
// before and after meet the same conditions on a busy machine.
//
// All run on a private Xvfb; "shown" is the server's MapNotify of the 100 x 100 splash window and
// of the 1100 x 731 main window (the minimal program's window has the latter size). The
// launcher runs from a fresh client folder with a home folder of its own (no session, no
// "version.dat"), as a player's first start would.

#include "Support/TempDir.h"
#include "Support/XvfbServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QSize SplashSize(100, 100);
const QSize MainSize(1100, 731);

// Milliseconds from the process start to the first map of each window size; -1 when not seen.
struct Shown {
    double Splash = -1;
    double Main = -1;
};

Shown Measure(TestSupport::XvfbServer& x, const std::filesystem::path& program, const std::filesystem::path& folder)
{
    TestSupport::TempDir home;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.Path().string()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home / ".config").string()));
    environment.insert(QStringLiteral("DISPLAY"), x.Display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    const std::size_t seen = x.WindowEvents().size();
    const auto start = Clock::now();
    process.start(QString::fromStdString(program.string()), {});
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int runs = 15;
    std::filesystem::path other;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--compare") == 0)
            other = argv[++i];
    }

    TestSupport::XvfbServer x;
    TestSupport::TempDir client;
    std::filesystem::copy_file(LAUNCHER_PATH, client / "Launcher");
    std::filesystem::copy_file(MINIMAL_WINDOW_PATH, client / "MinimalWindow");
    if (!other.empty())
        std::filesystem::copy_file(other, client / "OtherLauncher");

    std::vector<double> floor;
    std::vector<double> splash;
    std::vector<double> main;
    std::vector<double> otherSplash;
    std::vector<double> otherMain;
    Measure(x, client / "MinimalWindow", client.Path()); // warm the caches once
    Measure(x, client / "Launcher", client.Path());
    if (!other.empty())
        Measure(x, client / "OtherLauncher", client.Path());
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove(client / "launcher.log");
        floor.push_back(Measure(x, client / "MinimalWindow", client.Path()).Main);
        const Shown launcher = Measure(x, client / "Launcher", client.Path());
        splash.push_back(launcher.Splash);
        main.push_back(launcher.Main);
        if (!other.empty()) {
            const Shown compared = Measure(x, client / "OtherLauncher", client.Path());
            otherSplash.push_back(compared.Splash);
            otherMain.push_back(compared.Main);
        }
    }
    const auto report = [](const char* name, const std::vector<double>& values) {
        std::printf("%-28s median %7.1f ms   min %7.1f ms   max %7.1f ms\n", name, Median(values),
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    };
    std::printf("start to window shown, %d runs each (Xvfb)\n", runs);
    report("minimal Qt Widgets window", floor);
    report("launcher splash window", splash);
    report("launcher main window", main);
    std::printf("splash / minimal (medians)  %.2fx (target <= 1.50x)\n", Median(splash) / Median(floor));
    std::printf("main / minimal (medians)    %.2fx (target <= 2.50x)\n", Median(main) / Median(floor));
    if (!other.empty()) {
        report("compared splash window", otherSplash);
        report("compared main window", otherMain);
        std::printf("compared splash / minimal   %.2fx\n", Median(otherSplash) / Median(floor));
        std::printf("compared main / minimal     %.2fx\n", Median(otherMain) / Median(floor));
    }
    return 0;
}
