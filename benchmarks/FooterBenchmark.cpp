// UI-thread responsiveness while the footer view model follows a whole update: the release of the
// update benchmark served by nginx is installed into an empty folder, once by the updater service
// alone and once through FooterViewModel (full check) with the UI thread's event loop running and
// a 1 ms timer on it. Prints the posts that reached the UI thread per phase, the longest and
// 99th-percentile delay of the timer, and both wall times.
//
//   FooterBenchmark [--work DIR] [--size-mib 1024] [--runs 2] [--nginx-workers 2]
//
// The release is DIR/release as UpdateBenchmark writes it; when it is missing, UpdateBenchmark
// (beside this program) is run once with --skip-peer to generate it.

#include "Launcher.Zelm/Services/Impl/VersionService.h"
#include "Launcher.Zelm/ViewModels/FooterViewModel.h"

#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/ILogSink.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Models/UpdaterEvent.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"
#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Support/NginxServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Launcher::Zelm::Services::Impl::VersionService;
using Launcher::Zelm::ViewModels::FooterViewModel;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::ILogSink;
using Updater::Core::Logging::Log;
using Updater::Core::Logging::LogEvent;
using Updater::Core::Models::UpdaterEvent;
using Updater::Core::Models::UpdaterEventType;
using Updater::Core::Services::Implementations::ConfigurationService;
using Updater::Core::Services::Implementations::UpdaterService;
using Clock = std::chrono::steady_clock;

namespace {

// SizeMiB matters only when the release has to be generated; a release already in Work is used at
// whatever size it has.
struct Options {
    fs::path Work = fs::temp_directory_path() / "footer-benchmark";
    std::int64_t SizeMiB = 1024;
    int Runs = 2;
    int NginxWorkers = 2;
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the current one and moves i past it, so the loop does not read
        // a value as an option. A missing value throws, which main turns into exit status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--work")
            options.Work = value();
        else if (arg == "--size-mib")
            options.SizeMiB = std::stoll(value());
        else if (arg == "--runs")
            options.Runs = std::max(1, std::stoi(value()));
        else if (arg == "--nginx-workers")
            options.NginxWorkers = std::max(0, std::stoi(value()));
        else
            throw std::invalid_argument("unknown argument " + arg);
    }
    return options;
}

// Makes one shell word of the text. A single quote cannot be escaped inside single quotes, so it
// closes them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Takes release/.signature as the sign of a complete release and compares neither size nor
// contents. To get another size, the old release has to be removed first.
void EnsureRelease(const Options& options, const char* argv0)
{
    if (fs::exists(options.Work / "release" / ".signature"))
        return;
    // Built from argv[0], so a relative start path is resolved against the current folder, and the
    // generator must lie beside this program.
    const fs::path generator = fs::absolute(argv0).parent_path() / "UpdateBenchmark";
    const std::string command = Quoted(generator.string()) + " --skip-peer --work " + Quoted(options.Work.string()) +
                                " --size-mib " + std::to_string(options.SizeMiB) + " --nginx-workers " +
                                std::to_string(options.NginxWorkers);
    std::cout << "no release in " << options.Work << ": running " << command << std::endl;
    // Tests the file as well as the exit status, so a generator that ends normally without writing
    // this release still stops the benchmark here.
    if (std::system(command.c_str()) != 0 || !fs::exists(options.Work / "release" / ".signature"))
        throw std::runtime_error("the update benchmark did not generate its release");
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The sync writes out what earlier runs left in the page cache, so that this disk work does not
// fall into the next timed section.
void FreshFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::sync();
}

// The baseline for the footer. The folder and the service are prepared before the clock starts, so
// the time covers the update alone.
double PlainRun(const std::shared_ptr<ConfigurationService>& configuration, const fs::path& client)
{
    FreshFolder(client);
    UpdaterService updater(configuration);
    const auto start = Clock::now();
    Tasks::Await(updater.ExecuteUpdate(client.string(), 0));
    return Seconds(Clock::now() - start);
}

// Counts the progress lines the footer logs on the UI thread: one per post of a percentage.
class PostCounter final : public ILogSink {
public:
    void Emit(const LogEvent& event) override
    {
        // Compared with the template, not the finished text, so 5 % and 80 % count under the same
        // entry. The wording must equal what the footer logs, or the count stays at 0. The order
        // is check, download, decompress.
        static const std::array<const char*, 3> templates{
            "Проверка файлов: {ProgressValue}%", "Загрузка обновлений: {ProgressValue}%",
            "Распаковка обновлений: {ProgressValue}%"};
        for (std::size_t i = 0; i < templates.size(); ++i)
            if (event.MessageTemplate == templates[i])
                ++Posts[i];
    }
    std::array<std::atomic<long long>, 3> Posts{};
};

// In both arrays index 0 is check, 1 download and 2 decompress. Posts counts what reached the UI
// thread and Events what the updater raised; the gap between them shows how much was merged on the
// way.
struct FooterResult {
    double Seconds = 0;
    std::array<long long, 3> Posts{};
    std::array<long long, 3> Events{};
    double MaxDelayMs = 0;
    double P99DelayMs = 0;
    std::size_t Ticks = 0;
    bool Finished = false;
};

FooterResult FooterRun(const std::shared_ptr<ConfigurationService>& configuration, const fs::path& client)
{
    FreshFolder(client);
    // A new service and view model per run, so nothing they hold carries over from the run before;
    // the configuration alone is shared.
    auto updater = std::make_shared<UpdaterService>(configuration);
    auto versions = std::make_shared<VersionService>(client);
    FooterViewModel vm(updater, versions, FooterViewModel::Options{client, false});

    auto counter = std::make_shared<PostCounter>();
    // Has to be paired with RemoveSink below, or this counter would go on receiving the lines of
    // later runs.
    Log::AddSink(counter);
    std::array<std::atomic<long long>, 3> events{};
    // Counts the raw events at their source, in atomics because they may come from worker threads.
    // The PipelineType value is used as the index, so it must stay within 0 to 2 and in the order
    // of the names main prints.
    auto subscription = updater->Events().Subscribe([&events](const UpdaterEvent& event) {
        if (event.EventType == UpdaterEventType::PipelineProgress)
            ++events[static_cast<std::size_t>(event.PipelineType)];
    });

    // The UI thread's timer: how late each 1 ms tick comes shows how long the thread was busy.
    constexpr double IntervalMs = 1.0;
    std::vector<double> delays;
    // Room for 1048576 ticks, about 17 minutes at 1 ms, so that growing the vector does not itself
    // delay the thread being measured.
    delays.reserve(1 << 20);
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer timer;
    // Qt's default coarse timer may shift its ticks, which would look like a busy thread. The
    // interval must equal IntervalMs above.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The delay is the gap since the previous tick less the interval: 4.2 ms apart gives 3.2
        // ms. A tick that comes early counts as 0, not as a negative delay.
        delays.push_back(std::max(0.0, static_cast<double>(now - last) / 1e6 - IntervalMs));
        last = now;
    });

    QEventLoop loop;
    // The clock starts before the timer, so the first tick is measured from about the moment the
    // timer was set, with last still 0.
    clock.start();
    timer.start();
    const auto start = Clock::now();
    // Called after the timer starts, so work it does directly on this thread shows up as the delay
    // of the first tick.
    auto run = vm.ExecuteFullCheck();
    Clock::time_point end{};
    // With the loop as context the continuation runs on the UI thread, so end needs no lock and is
    // read after the loop has left.
    run.then(&loop, [&] {
        end = Clock::now();
        loop.quit();
    });
    loop.exec();
    timer.stop();

    FooterResult result;
    result.Seconds = Seconds(end - start);
    // The subscriber refers to the local events array, so it has to be gone before this function
    // returns.
    subscription.Dispose();
    Log::RemoveSink(counter);
    for (std::size_t i = 0; i < 3; ++i) {
        result.Posts[i] = counter->Posts[i].load();
        result.Events[i] = events[i].load();
    }
    // Without ticks the delays stay 0 and back() is not called on an empty vector. With 1000
    // sorted delays the percentile is the one at index 990; the min keeps the index inside the
    // vector.
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        result.MaxDelayMs = delays.back();
        result.P99DelayMs = delays[std::min(delays.size() - 1, static_cast<std::size_t>(delays.size() * 0.99))];
    }
    result.Ticks = delays.size();
    // The finish state is shown once the posted display part has run.
    QCoreApplication::processEvents();
    result.Finished = vm.ProgressText() == QStringLiteral("Обновление завершено.");
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared outside the try blocks because both use it. Bad arguments end with status 2, a
    // failed benchmark with 1.
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
    try {
        EnsureRelease(options, argv[0]);
        QCoreApplication app(argc, argv);
        const fs::path root = options.Work / "release";
        // Lives until the end of the try block, so the configuration and the runs all use the same
        // server.
        TestSupport::NginxServer server(root, {.WorkerProcesses = options.NginxWorkers, .AccessLog = false});
        {
            // Written after the server exists, because its address is known only then, and before
            // InitializeAsync fetches the file. An older config.json is overwritten, as it may
            // name another address.
            const nlohmann::json config = {{"FileServers", {server.BaseUrl()}},
                                           {"VersionsListUrl", "versions.json"},
                                           {"ExePath", "Game.exe"}};
            std::ofstream(root / "config.json", std::ios::binary | std::ios::trunc) << config.dump();
        }
        auto configuration = std::make_shared<ConfigurationService>();
        if (!Tasks::Await(configuration->InitializeAsync(server.Url("config.json"))))
            throw std::runtime_error("the configuration did not load");
        const fs::path client = options.Work / "client";

        // Printed but left out of the sums, so one-time costs such as filling the file cache do
        // not count against the first measured run.
        std::printf("warm-up, updater alone: %.3f s\n", PlainRun(configuration, client));
        std::vector<double> plain;
        std::vector<FooterResult> footer;
        // The two variants take turns, so a slow drift of the machine affects both instead of the
        // one measured last.
        for (int i = 0; i < options.Runs; ++i) {
            plain.push_back(PlainRun(configuration, client));
            std::printf("run %d, updater alone:    %8.3f s\n", i + 1, plain.back());
            footer.push_back(FooterRun(configuration, client));
            const auto& f = footer.back();
            std::printf("run %d, through footer:   %8.3f s  finished: %s\n", i + 1, f.Seconds, f.Finished ? "yes" : "NO");
            const char* names[3] = {"check", "download", "decompress"};
            for (int p = 0; p < 3; ++p)
                std::printf("  %-10s  %6lld posts to the UI thread for %9lld progress events\n", names[p], f.Posts[p],
                            f.Events[p]);
            std::printf("  UI timer (1 ms): %zu ticks, longest delay %.2f ms, 99th percentile %.2f ms\n", f.Ticks,
                        f.MaxDelayMs, f.P99DelayMs);
        }
        double plainSum = 0;
        double footerSum = 0;
        double worst = 0;
        double worstP99 = 0;
        // Times are summed but delays keep the worst run, so a single long stall is not averaged
        // away.
        for (int i = 0; i < options.Runs; ++i) {
            plainSum += plain[i];
            footerSum += footer[i].Seconds;
            worst = std::max(worst, footer[i].MaxDelayMs);
            worstP99 = std::max(worstP99, footer[i].P99DelayMs);
        }
        // Alone 10.0 and 10.4 s, through the footer 10.9 and 11.1 s: 22.0 / 20.4 is 1.078, which
        // meets the target of 1.1.
        const double ratio = footerSum / plainSum;
        std::printf("\nlongest UI stall %.2f ms (target <= 50: %s), 99th percentile %.2f ms (target < 16: %s)\n", worst,
                    worst <= 50 ? "met" : "MISSED", worstP99, worstP99 < 16 ? "met" : "MISSED");
        std::printf("wall time through the footer / alone: %.3f (target <= 1.1: %s)\n", ratio,
                    ratio <= 1.1 ? "met" : "MISSED");
        // The release stays for the next start; only the installed copy is removed. A missed
        // target or an unfinished run is printed but still ends with status 0.
        fs::remove_all(client);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "benchmark failed: " << error.what() << "\n";
        return 1;
    }
}
