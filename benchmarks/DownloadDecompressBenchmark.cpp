// Download and decompress pipelines, chained as in an update run, against aria2c followed by
// parallel "gzip -dc" over the same files, both served by nginx on 127.0.0.1. Reports the wall time
// of each and the peak resident memory of the pipelines (measured in a child process) next to the
// budget of parallelism x 21 MiB + 100 MiB.
//
//   DownloadDecompressBenchmark [--folder DIR] [--size-mib N] [--files N] [--runs N] [--port P]
//
// The data (default: download-benchmark-data in the working folder, 1024 MiB of client files in
// 16 files) is generated on the first run and reused while its manifest matches. Needs nginx,
// aria2c, gzip and xargs on the PATH.

#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Dataflow/DataflowBlock.h"
#include "Updater.Core/Models/Patches/PatchFile.h"
#include "Updater.Core/Pipelines/DecompressPipeline.h"
#include "Updater.Core/Pipelines/DownloadFilesPipeline.h"
#include "Updater.Core/Services/IConfigurationService.h"

#include <QCoreApplication>
#include <QThread>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Updater::Core;
using Models::Patches::PatchFile;
namespace fs = std::filesystem;

namespace {

// sizeMiB is the uncompressed total over the files, which Manifest divides among them. A change of
// sizeMiB or files brings new data; runs and port can change without that.
struct Options {
    fs::path folder = "download-benchmark-data";
    std::int64_t sizeMiB = 1024;
    int files = 16;
    int runs = 3;
    int port = 18000;
};

// Exits with status 2, apart from the 1 of a failed benchmark. Being noreturn, it lets main read
// the next argument right after the check without an else.
[[noreturn]] void Usage()
{
    std::cerr << "usage: DownloadDecompressBenchmark [--folder DIR] [--size-mib N] [--files N] [--runs N] [--port P]\n";
    std::exit(2);
}

// Half the threads Qt reports, but at least 1: 16 threads give 8, and a single one gives 0, raised
// to 1. The number goes to aria2c, xargs and the printed budget; RunPipelines does not hand it to
// the pipelines.
int Parallelism()
{
    return std::max(1, QThread::idealThreadCount() / 2);
}

// Serves one file server from memory: its entry, range support, rotation.
class BenchmarkConfiguration final : public Services::IConfigurationService {
public:
    // The optional starts empty, so emplace has to come before FileServers is set. GetNextServer
    // depends on the one entry stored here.
    explicit BenchmarkConfiguration(std::string server)
    {
        configuration_.emplace();
        configuration_->FileServers = std::vector<std::string>{std::move(server)};
    }
    const std::optional<Models::UpdaterConfiguration>& Configuration() const override { return configuration_; }
    // The version and patch lists stay empty. They are members because the interface returns
    // references, which need an object that outlives the call.
    const std::optional<Models::Versions::VersionsList>& VersionsList() const override { return versionsList_; }
    const std::map<std::int32_t, Models::Versions::PatchVersion>& PatchLists() const override { return patchLists_; }
    // The constructor has already filled the configuration, so the future is finished from the
    // start and the argument is ignored.
    QFuture<bool> InitializeAsync(std::optional<std::string>) override { return Common::Tasks::FromResult(true); }
    std::string GetNextServer(std::int32_t& index) override
    {
        // With one server the rotation comes back to the same place: whatever index the caller
        // passes, it is set to 0 and the same address is returned.
        index = 0;
        return configuration_->FileServers->front();
    }
    bool CanRange(std::optional<std::string_view>) const override { return true; }
    std::vector<PatchFile> CreateStartupCheckList() const override { return {}; }
    std::vector<QRegularExpression> CreateSoftCheckRegexes() const override { return {}; }
    Models::StartupArgs GetStartupArgs() const override { return {}; }
    std::optional<std::string> GetUpdaterUrl() override { return std::nullopt; }

private:
    std::optional<Models::UpdaterConfiguration> configuration_;
    std::optional<Models::Versions::VersionsList> versionsList_;
    std::map<std::int32_t, Models::Versions::PatchVersion> patchLists_;
};

// Eight upper-case hex digits with leading zeros, so 0x1A2B becomes 00001A2B. The ninth byte of
// the buffer holds the terminator.
std::string HashText(std::uint32_t crc)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", crc);
    return text;
}

// Words of a small alphabet with some random runs: compresses to about 60 %, like game data.
std::string Contents(std::size_t size, std::uint64_t seed)
{
    // The generator below is a xorshift, which would stay at zero forever if it started there; the
    // added 1 keeps a seed of 0 from doing that. The same seed gives the same bytes, so the data
    // can be reproduced.
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string out;
    out.reserve(size);
    // Whole words and 64-byte runs are appended, so the last one may pass the wanted size; the
    // resize after the loop cuts it to the exact length.
    while (out.size() < size) {
        const std::uint64_t r = next();
        // About one draw in 50 adds eight raw 64-bit values, bytes that deflate can hardly shrink.
        // The words made by the other draws are what compresses.
        if (r % 50 == 0) {
            for (int i = 0; i < 8; ++i) {
                const std::uint64_t v = next();
                out.append(reinterpret_cast<const char*>(&v), sizeof v);
            }
            continue;
        }
        // Words have 3 to 9 letters: r % 7 == 2 gives 5. Letter i is taken from r shifted by 8 + 3
        // * i, here 8, 11, 14, 17 and 20; the ninth letter shifts by 32, still inside the 64 bits.
        const int length = 3 + static_cast<int>(r % 7);
        for (int i = 0; i < length; ++i)
            out.push_back(static_cast<char>('a' + (r >> (8 + 3 * i)) % 26));
        out.push_back(' ');
    }
    out.resize(size);
    return out;
}

// Compresses in a single deflate call, with input and output both in memory. The input length
// therefore has to fit zlib's uInt counter.
std::string Gzip(const std::string& data)
{
    z_stream stream{};
    // 15 is the largest window, 32 KiB, and the added 16 asks zlib for a gzip header and trailer
    // instead of its own format, which gzip -dc needs.
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, since the bound depends on its settings. A buffer
    // of that size lets Z_FINISH end in one call, without a loop over partial output.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer from the upper bound to the bytes written; without it the file would end in
    // zero padding.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Returns the stored manifest when sizeMiB and files both match, else generates the data again.
// Only these two numbers are compared, so a change to Contents or Gzip needs the old manifest
// deleted to take effect.
nlohmann::json Manifest(const Options& options)
{
    const fs::path path = options.folder / "manifest.json";
    if (fs::exists(path)) {
        auto manifest = nlohmann::json::parse(std::ifstream(path));
        if (manifest.value("sizeMiB", 0) == options.sizeMiB && manifest.value("files", 0) == options.files)
            return manifest;
    }
    std::cout << "generating " << options.sizeMiB << " MiB in " << options.files << " files..." << std::endl;
    // Removes the old tree first, so that going from 16 files to 8 leaves no f8 to f15 behind.
    fs::remove_all(options.folder / "www");
    fs::create_directories(options.folder / "www/files");
    nlohmann::json entries = nlohmann::json::array();
    const std::int64_t perFile = options.sizeMiB * 1024 * 1024 / options.files;
    for (int i = 0; i < options.files; ++i) {
        // File i is i * 4099 bytes longer than the even share, so the sizes differ: with the
        // defaults, file 0 has 67108864 bytes and file 15 has 61485 more. The total is thus
        // slightly above sizeMiB.
        const std::string contents = Contents(static_cast<std::size_t>(perFile + i * 4099), static_cast<std::uint64_t>(i) + 1);
        const std::string gzip = Gzip(contents);
        const std::string name = "f" + std::to_string(i) + ".bin";
        std::ofstream(options.folder / "www/files" / (name + ".gz"), std::ios::binary)
            .write(gzip.data(), static_cast<std::streamsize>(gzip.size()));
        // Hash and Size describe the unpacked contents, DownloadHash and DownloadSize the .gz
        // file. Swapping a pair would make the pipelines compare against the wrong form.
        entries.push_back({{"Path", "data/" + name},
                           {"DownloadUrl", "files/" + name + ".gz"},
                           {"Hash", HashText(Common::Crc32::Compute(contents))},
                           {"DownloadHash", HashText(Common::Crc32::Compute(gzip))},
                           {"Size", contents.size()},
                           {"DownloadSize", gzip.size()}});
    }
    nlohmann::json manifest = {{"sizeMiB", options.sizeMiB}, {"files", options.files}, {"entries", entries}};
    // Written after the data files, so a first generation that is cut short leaves no manifest and
    // starts over next time. The child process reads this file too.
    std::ofstream(path) << manifest.dump(1);
    return manifest;
}

// Turns the wait status of system into a plain exit code. A command ended by a signal, or a shell
// that could not be started, counts as 1.
int Shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The pipelines in this process: exit status 0 when every file was installed.
int RunPipelines(const nlohmann::json& manifest, const std::string& server, const fs::path& client)
{
    auto configuration = std::make_shared<BenchmarkConfiguration>(server);
    Pipelines::DownloadFilesPipeline download(configuration, client.string());
    Pipelines::DecompressPipeline decompress(client.string());
    // Linked before the first file is posted, so finished downloads have somewhere to go and
    // decompression can start while other files are still loading.
    download.LinkTo(decompress.Input());
    for (const auto& entry : manifest["entries"]) {
        PatchFile file;
        file.Path = entry["Path"].get<std::string>();
        file.DownloadUrl = entry["DownloadUrl"].get<std::string>();
        file.Hash = entry["Hash"].get<std::string>();
        file.DownloadHash = entry["DownloadHash"].get<std::string>();
        file.Size = entry["Size"].get<std::int64_t>();
        file.DownloadSize = entry["DownloadSize"].get<std::int64_t>();
        Dataflow::DataflowBlock::Post<Pipelines::DownloadFilesPipeline::InputFile>(*download.Input(), file);
    }
    // Tells the download pipeline that no more files follow. The input of decompress is not
    // completed here, so the second wait relies on the download side passing its completion on.
    download.Input()->Complete();
    Common::Tasks::Await(download.WaitComplete());
    Common::Tasks::Await(decompress.Completion());
    // Checks presence and unpacked size, not the contents. The client folder starts empty, so the
    // download count must also equal the number of entries.
    for (const auto& entry : manifest["entries"]) {
        const fs::path target = client / entry["Path"].get<std::string>();
        if (!fs::exists(target) || static_cast<std::int64_t>(fs::file_size(target)) != entry["Size"].get<std::int64_t>())
            return 1;
    }
    return download.DownloadedFiles() == static_cast<int>(manifest["entries"].size()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Has to come before the option loop, which would end in Usage on this flag. The arguments are
    // manifest path, server and client folder, in the order execl passes them below.
    if (argc == 5 && std::string(argv[1]) == "--pipelines-child") {
        const auto manifest = nlohmann::json::parse(std::ifstream(argv[2]));
        return RunPipelines(manifest, argv[3], argv[4]);
    }

    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            Usage();
        const std::string value = argv[++i];
        if (arg == "--folder")
            options.folder = value;
        else if (arg == "--size-mib")
            options.sizeMiB = std::stoll(value);
        else if (arg == "--files")
            options.files = std::stoi(value);
        else if (arg == "--runs")
            options.runs = std::stoi(value);
        else if (arg == "--port")
            options.port = std::stoi(value);
        else
            Usage();
    }
    // The paths go into the nginx configuration and into a command that first changes directory; a
    // relative one would be resolved against another folder there.
    options.folder = fs::absolute(options.folder);
    fs::create_directories(options.folder);
    const nlohmann::json manifest = Manifest(options);
    // The closing slash matters: the DownloadUrl entries start with files/ and are appended to
    // this text as they stand.
    const std::string server = "http://127.0.0.1:" + std::to_string(options.port) + "/";
    const int n = Parallelism();

    const fs::path conf = options.folder / "nginx.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before nginx reads it. The pid file lies in the data folder, where the stop command finds it
    // through the same configuration.
    std::ofstream(conf) << "worker_processes 4;\npid " << (options.folder / "nginx.pid").string()
                        << ";\nerror_log " << (options.folder / "nginx-error.log").string()
                        << ";\nevents { worker_connections 1024; }\nhttp { access_log off; sendfile on; server { listen 127.0.0.1:"
                        << options.port << "; root " << (options.folder / "www").string() << "; } }\n";
    const std::string nginx = "nginx -c '" + conf.string() + "' -p '" + options.folder.string() + "'";
    if (Shell(nginx) != 0) {
        std::cerr << "nginx did not start\n";
        return 1;
    }
    {
        // The block closes the list before aria2c opens it; otherwise its last lines could still
        // be in the buffer.
        std::ofstream urls(options.folder / "urls.txt");
        for (const auto& entry : manifest["entries"])
            urls << server << entry["DownloadUrl"].get<std::string>() << "\n";
    }

    std::cout << "parallelism " << n << ", budget " << n * 21 + 100 << " MiB\n";
    int failures = 0;
    for (int run = 0; run < options.runs; ++run) {
        const fs::path reference = options.folder / "reference";
        const fs::path client = options.folder / "client";
        // Both folders are emptied before the clock starts, so neither side finds files of an
        // earlier run and the deletion is not timed.
        fs::remove_all(reference);
        fs::remove_all(client);
        fs::create_directories(reference);
        fs::create_directories(client);

        const auto start = std::chrono::steady_clock::now();
        const std::string ns = std::to_string(n);
        // The comparison binds tighter than +=, so a failed command adds 1 whatever its exit code.
        // -j sets the files at once, -x and -s the connections per file; no preallocation keeps
        // that cost out of the time.
        failures += Shell("aria2c -q -j " + ns + " -x " + ns + " -s " + ns + " -k 10M --file-allocation=none -i '" +
                          (options.folder / "urls.txt").string() + "' -d '" + reference.string() + "'") != 0;
        // Runs after the downloads have ended, so the reference time is the sum of both stages.
        // The inner sh is needed because the redirection must be made per file.
        failures += Shell("cd '" + reference.string() + "' && ls *.gz | xargs -P " + ns +
                          " -I{} sh -c 'gzip -dc {} > {}.out'") != 0;
        const double referenceSeconds = Seconds(std::chrono::steady_clock::now() - start);

        const auto pipelineStart = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            // /proc/self/exe starts this same program again whatever the PATH or argv[0] says. The
            // child gets exactly four arguments, matching the argc == 5 test at the top of main.
            execl("/proc/self/exe", argv[0], "--pipelines-child", (options.folder / "manifest.json").c_str(),
                  server.c_str(), client.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stream buffers
            // copied from the parent, and 127 makes the run count as failed.
            _exit(127);
        }
        int status = 0;
        // wait4 reports the usage of this one child, whereas the totals over children would mix in
        // aria2c and gzip. The measured time includes starting the process.
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double pipelineSeconds = Seconds(std::chrono::steady_clock::now() - pipelineStart);
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        failures += !ok;

        // Linux gives ru_maxrss in KiB, hence the division: 204800 is printed as 200 MiB. The peak
        // is shown for comparison with the budget and does not affect the exit status.
        std::cout << "run " << run + 1 << ": aria2c + gzip -dc " << referenceSeconds << " s, pipelines "
                  << pipelineSeconds << " s (" << (ok ? "ok" : "FAILED") << "), peak RSS "
                  << usage.ru_maxrss / 1024 << " MiB" << std::endl;
        fs::remove_all(reference);
        fs::remove_all(client);
    }
    // Failed runs do not leave the loop early, so nginx is stopped after them too. The result of
    // the stop itself is not counted.
    Shell("nginx -s stop -c '" + conf.string() + "' -p '" + options.folder.string() + "'");
    return failures == 0 ? 0 : 1;
}
