// Throughput of the check pipeline over a client folder whose files are all current, next to the
// throughput of plain CRC-32 over the same bytes in memory on as many threads as the pipeline uses,
// and, for reference, of a bare loop of 40,960-byte reads and CRC-32 on as many threads (what the
// pipeline does per file, without the stages and events).
//
//   CheckPipelineBenchmark [--folder DIR] [--size-mib N] [--files N] [--runs N]
//
// The folder is generated on the first run (default: check-benchmark-data in the working folder,
// 2048 MiB in 2000 files) and reused while its manifest matches the size and file count. Every file
// is read into memory before the runs, which also warms the page cache, so the data must fit in RAM.

#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Models/Patches/PatchFile.h"
#include "Updater.Core/Pipelines/CheckFilesPipeline.h"
#include "Updater.Core/Pipelines/PipelineOptions.h"
#include "Updater.Core/Streams/FileStream.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Updater::Core;
using Models::Patches::PatchFile;
namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path folder = "check-benchmark-data";
    std::int64_t sizeMiB = 2048;
    int files = 2000;
    int runs = 5;
};

struct ClientFile {
    std::string path;
    std::int64_t size = 0;
    std::uint32_t crc = 0;
};

[[noreturn]] void Usage()
{
    std::cerr << "usage: CheckPipelineBenchmark [--folder DIR] [--size-mib N] [--files N] [--runs N]\n";
    std::exit(2);
}

Options Parse(int argc, char** argv)
{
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
        else
            Usage();
    }
    if (options.sizeMiB <= 0 || options.files <= 0 || options.runs <= 0)
        Usage();
    return options;
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string ManifestHeader(const Options& options)
{
    return "check-benchmark " + std::to_string(options.sizeMiB) + " MiB " + std::to_string(options.files) + " files";
}

std::vector<ClientFile> ReadManifest(const Options& options)
{
    std::ifstream in(options.folder / "manifest.txt");
    std::string header;
    if (!in || !std::getline(in, header) || header != ManifestHeader(options))
        return {};
    std::vector<ClientFile> files;
    ClientFile file;
    std::string crc;
    while (in >> file.path >> file.size >> crc) {
        file.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
        files.push_back(file);
    }
    if (files.size() != static_cast<std::size_t>(options.files))
        return {};
    for (const auto& f : files) {
        std::error_code error;
        if (fs::file_size(options.folder / f.path, error) != static_cast<std::uintmax_t>(f.size) || error)
            return {};
    }
    return files;
}

// Uneven sizes (1 to 13 parts of a unit) adding up to the total; pseudo-random contents.
std::vector<ClientFile> Generate(const Options& options)
{
    std::cout << "Generating " << options.sizeMiB << " MiB in " << options.files << " files under "
              << options.folder << " ..." << std::endl;
    fs::remove_all(options.folder);
    fs::create_directories(options.folder);
    const std::int64_t total = options.sizeMiB * 1024 * 1024;
    std::vector<std::int64_t> weights(static_cast<std::size_t>(options.files));
    std::int64_t weightSum = 0;
    for (int i = 0; i < options.files; ++i)
        weightSum += weights[static_cast<std::size_t>(i)] = 1 + (static_cast<std::int64_t>(i) * 7919) % 13;

    std::vector<ClientFile> files;
    std::int64_t assigned = 0;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::vector<char> data;
    for (int i = 0; i < options.files; ++i) {
        ClientFile file;
        file.path = "d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".bin";
        file.size = i + 1 == options.files ? total - assigned : total * weights[static_cast<std::size_t>(i)] / weightSum;
        assigned += file.size;
        data.resize(static_cast<std::size_t>(file.size));
        for (auto& byte : data) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state >> 56);
        }
        file.crc = Common::Crc32::Compute(data.data(), data.size());
        fs::create_directories((options.folder / file.path).parent_path());
        std::ofstream(options.folder / file.path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        files.push_back(file);
    }
    std::ofstream manifest(options.folder / "manifest.txt");
    manifest << ManifestHeader(options) << "\n";
    for (const auto& file : files)
        manifest << file.path << " " << file.size << " " << Hex(file.crc) << "\n";
    return files;
}

std::vector<std::vector<char>> LoadAll(const Options& options, const std::vector<ClientFile>& files)
{
    std::vector<std::vector<char>> contents;
    contents.reserve(files.size());
    for (const auto& file : files) {
        std::vector<char> data(static_cast<std::size_t>(file.size));
        std::ifstream(options.folder / file.path, std::ios::binary).read(data.data(), static_cast<std::streamsize>(data.size()));
        contents.push_back(std::move(data));
    }
    return contents;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Seconds for one pipeline run; every file must come out current.
double RunPipeline(const Options& options, const std::vector<PatchFile>& patchList, std::int64_t totalBytes)
{
    Pipelines::CheckFilesPipeline pipeline(std::vector<QRegularExpression>{}, {});
    std::atomic<std::int64_t> processed = 0;
    auto progress = pipeline.ProgressChanged.Subscribe(
        [&](const void*, const Events::ProgressEventArgs& e) { processed.fetch_add(e.ProcessedSize, std::memory_order_relaxed); });
    std::int32_t found = -1;
    auto finished = pipeline.PipelineFinished.Subscribe(
        [&](const void*, const Events::PatchPipelineFinishEventArgs& e) { found = e.FilesCount; });

    const auto start = std::chrono::steady_clock::now();
    Common::Tasks::Await(pipeline.CheckDirectory(fs::absolute(options.folder).string(), patchList, {}));
    Common::Tasks::Await(pipeline.WaitComplete());
    const auto elapsed = std::chrono::steady_clock::now() - start;

    if (found != 0 || processed.load() != totalBytes) {
        std::cerr << "unexpected result: " << found << " files to fetch, " << processed.load() << " of " << totalBytes
                  << " bytes reported\n";
        std::exit(1);
    }
    return Seconds(elapsed);
}

// Seconds for the CRC-32 of every file on `threads` threads, files taken in list order. Each thread
// gets its own `crcOf = makeCrcOf()` and computes `crcOf(i)` for the files it takes; a result other
// than the manifest's ends the program.
template <class MakeCrcOf>
double TimeCrcs(const std::vector<ClientFile>& files, int threads, MakeCrcOf makeCrcOf)
{
    std::atomic<std::size_t> next = 0;
    std::atomic<int> wrong = 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            auto crcOf = makeCrcOf();
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();)
                if (crcOf(i) != files[i].crc)
                    wrong.fetch_add(1);
        });
    for (auto& worker : workers)
        worker.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (wrong.load() != 0) {
        std::cerr << wrong.load() << " files have another CRC-32 than their manifest says\n";
        std::exit(1);
    }
    return Seconds(elapsed);
}

// Seconds for CRC-32 over every file in memory.
double RunInMemory(const std::vector<std::vector<char>>& contents, const std::vector<ClientFile>& files, int threads)
{
    return TimeCrcs(files, threads, [&] {
        return [&](std::size_t i) { return Common::Crc32::Compute(contents[i].data(), contents[i].size()); };
    });
}

// Seconds for reading every file in 40,960-byte steps with CRC-32.
double RunReadLoop(const Options& options, const std::vector<ClientFile>& files, int threads)
{
    return TimeCrcs(files, threads, [&] {
        return [&, buffer = std::vector<std::byte>(40960)](std::size_t i) mutable {
            Streams::FileStream stream(options.folder / files[i].path, 4096);
            std::uint32_t crc = 0;
            for (std::int32_t n; (n = stream.Read(buffer, 0, 40960)) > 0;)
                crc = Common::Crc32::Compute(buffer.data(), static_cast<std::size_t>(n), crc);
            return crc;
        };
    });
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    auto files = ReadManifest(options);
    if (files.empty())
        files = Generate(options);
    else
        std::cout << "Reusing " << options.folder << std::endl;

    std::int64_t totalBytes = 0;
    std::vector<PatchFile> patchList;
    for (const auto& file : files) {
        PatchFile entry;
        entry.Path = file.path;
        entry.Size = file.size;
        entry.DownloadSize = file.size;
        entry.Hash = Hex(file.crc);
        entry.DownloadUrl = file.path + ".gz";
        patchList.push_back(entry);
        totalBytes += file.size;
    }

    const auto contents = LoadAll(options, files); // also warms the page cache
    const int threads = Pipelines::PipelineOptions::Parallelism();
    const double mib = static_cast<double>(totalBytes) / (1024.0 * 1024.0);
    std::printf("data: %.0f MiB in %zu files; processors: %d; threads: %d\n", mib, files.size(),
                QThread::idealThreadCount(), threads);
    std::printf("%-4s %16s %16s %8s %16s\n", "run", "pipeline MiB/s", "memory MiB/s", "ratio", "read loop MiB/s");

    std::vector<double> ratios;
    double bestPipeline = 0;
    double bestMemory = 0;
    for (int run = 1; run <= options.runs; ++run) {
        const double pipeline = mib / RunPipeline(options, patchList, totalBytes);
        const double memory = mib / RunInMemory(contents, files, threads);
        const double readLoop = mib / RunReadLoop(options, files, threads);
        bestPipeline = std::max(bestPipeline, pipeline);
        bestMemory = std::max(bestMemory, memory);
        ratios.push_back(pipeline / memory);
        std::printf("%-4d %16.1f %16.1f %8.3f %16.1f\n", run, pipeline, memory, pipeline / memory, readLoop);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("best %16.1f %16.1f %8.3f\n", bestPipeline, bestMemory, bestPipeline / bestMemory);
    std::printf("median ratio of the runs: %.3f\n", ratios[ratios.size() / 2]);
    return 0;
}
