// Time from the start of the launcher's process to its main window being shown on an X server,
// beside the same time for a minimal Qt Widgets program that shows one empty window of that size.
//
//   StartupBenchmark [--runs 15]
//
// Both run on a private Xvfb; "shown" is the server's MapNotify of the 1100 x 731 window. The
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

double Measure(TestSupport::XvfbServer& x, const std::filesystem::path& program, const std::filesystem::path& folder)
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
    double elapsed = -1;
    for (std::size_t next = seen; elapsed < 0;) {
        const auto events = x.WindowEvents();
        for (; next < events.size(); ++next)
            if (events[next].Mapped && events[next].Size == QSize(1100, 731))
                elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (elapsed < 0 && !x.WaitForWindowEvent())
            break;
    }
    process.kill();
    process.waitForFinished(-1);
    return elapsed;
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
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));

    TestSupport::XvfbServer x;
    TestSupport::TempDir client;
    std::filesystem::copy_file(LAUNCHER_PATH, client / "Launcher");
    std::filesystem::copy_file(MINIMAL_WINDOW_PATH, client / "MinimalWindow");

    std::vector<double> launcher;
    std::vector<double> floor;
    Measure(x, client / "MinimalWindow", client.Path()); // warm the caches once
    Measure(x, client / "Launcher", client.Path());
    for (int run = 0; run < runs; ++run) {
        std::filesystem::remove(client / "launcher.log");
        floor.push_back(Measure(x, client / "MinimalWindow", client.Path()));
        launcher.push_back(Measure(x, client / "Launcher", client.Path()));
    }
    const auto report = [](const char* name, const std::vector<double>& values) {
        std::printf("%-28s median %7.1f ms   min %7.1f ms   max %7.1f ms\n", name, Median(values),
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    };
    std::printf("start to window shown, %d runs each (Xvfb)\n", runs);
    report("minimal Qt Widgets window", floor);
    report("launcher main window", launcher);
    std::printf("ratio of medians            %.2fx (target <= 1.50x)\n", Median(launcher) / Median(floor));
    return 0;
}
