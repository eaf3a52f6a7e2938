// Whole-update benchmark: generates a release (by default about 1 GiB in more than 1,000 files,
// with ranged and chunked files), serves it from nginx on 127.0.0.1, updates an empty folder
// through ConfigurationService and UpdaterService, then fetches the same downloads with
// "curl --parallel" (the download floor), and with aria2c followed by parallel "gzip -dc", printing
// the wall times, their ratios, the peak resident memory and the memory per file.
//
//   UpdateBenchmark [--size-mib 1024] [--files 1200] [--parallel N] [--work DIR]
//                   [--nginx-workers 2] [--regenerate] [--skip-peer] [--curl-only]
//
// --skip-peer runs no peer; --curl-only runs curl but not aria2c and gzip (slow on many files).
// The release is kept in DIR/release and reused while its parameters match.

#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Dataflow/Internal/Scheduler.h"
#include "Updater.Core/Models/PipelineType.h"
#include "Updater.Core/Models/UpdaterEvent.h"
#include "Updater.Core/Pipelines/PipelineOptions.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"
#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Support/NginxServer.h"
#include "Support/TestRelease.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Drives one benchmark run from main: parse the options, make or reuse the release, read its patch
// list back, start the server, run the update twice, check the installed files, then time the
// peers. The expected list read from patch.json ties the parts together, since verification, curl,
// aria2c and gzip all work from it. Order matters: generation forks and so precedes any thread,
// the peak memory is read before verification can raise it, and the server has to outlive the
// peers. Errors travel as exceptions to main, which turns them into an exit code.
extern char** environ;

namespace fs = std::filesystem;
using Updater::Core::Common::Tasks;
using Updater::Core::Dataflow::Internal::Scheduler;
using Updater::Core::Models::PipelineType;
using Updater::Core::Models::UpdaterEvent;
using Updater::Core::Models::UpdaterEventType;
using Updater::Core::Services::Implementations::ConfigurationService;
using Updater::Core::Services::Implementations::UpdaterService;
using TestSupport::NginxServer;
using TestSupport::TestRelease;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
// Size before compression. At the one-third ratio of Contents, 48 MiB gives a download near 16
// MiB, above the 10 MiB from which main counts a file as ranged.
constexpr std::int64_t RangedContentSize = 48 * MiB;
constexpr std::int64_t ChunkedContentSize = 24 * MiB;
// Cuts the compressed download, not the contents, so 24 MiB of contents gives about 8 MiB and some
// four pieces; the last piece may be shorter.
constexpr std::int64_t ChunkPieceSize = 2 * MiB;
// Part of the URLs, the folder of patch.json and the lists themselves; Generate and ReadPatchList
// have to agree on it.
constexpr std::int32_t VersionId = 1;

// Only SizeMiB and SmallFiles shape the release. The other fields steer where and how the run
// happens, so changing them does not cause a new generation.
struct Options {
    std::int64_t SizeMiB = 1024;
    int SmallFiles = 1200;
    // Half the hardware threads, for example 8 of 16. hardware_concurrency may return 0 when
    // unknown, and the lower bound of 1 covers that. This sets the peers only; the updater takes
    // its own number from PipelineOptions, and main prints a note when the two differ.
    int Parallel = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 2);
    int NginxWorkers = 2;
    fs::path Work = fs::temp_directory_path() / "update-benchmark";
    bool Regenerate = false;
    bool SkipPeer = false;
    bool CurlOnly = false;
};

// Reads the arguments left to right, so a repeated option takes its last value. Unknown options,
// missing values and text that is not a number all throw, and main answers with exit code 2 before
// anything is generated.
Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances the loop's own index, so it must be called exactly once per option that takes a
        // value. After "--files 300" the index rests on 300 and the loop's increment moves on to
        // the next option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--size-mib")
            options.SizeMiB = std::stoll(value());
        else if (arg == "--files")
            options.SmallFiles = std::stoi(value());
        else if (arg == "--parallel")
            options.Parallel = std::max(1, std::stoi(value()));
        else if (arg == "--nginx-workers")
            options.NginxWorkers = std::max(0, std::stoi(value()));
        else if (arg == "--work")
            options.Work = value();
        else if (arg == "--regenerate")
            options.Regenerate = true;
        else if (arg == "--skip-peer")
            options.SkipPeer = true;
        else if (arg == "--curl-only")
            options.CurlOnly = true;
        else
            throw std::invalid_argument("unknown argument " + arg);
    }
    return options;
}

// ---- release generation --------------------------------------------------------------------

struct Rng {
    std::uint64_t state;
    // Moves the state on by a fixed odd step, which visits all 64-bit values before repeating, and
    // returns a mixed copy of it. The result depends on the seed alone, so equal options give
    // equal contents and sizes on each generation.
    std::uint64_t Next()
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

// Built once on first use. Initialization of a local static is thread-safe and the list is only
// read afterwards, so the generator threads share it without a lock.
const std::vector<std::string>& Vocabulary()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        Rng rng{42};
        // The count fits the 12-bit arithmetic in Contents, whose index is at most 4094. A shorter
        // list would be read out of bounds.
        for (int i = 0; i < 4096; ++i) {
            std::string word;
            // Gives lengths from 2 to 12 letters.
            const int length = 2 + static_cast<int>(rng.Next() % 11);
            for (int k = 0; k < length; ++k)
                word += static_cast<char>('a' + rng.Next() % 26);
            list.push_back(std::move(word));
        }
        return list;
    }();
    return words;
}

// Text-like lines over a skewed vocabulary with some binary noise: compresses to roughly a
// third, but not to nothing.
std::string Contents(std::int64_t size, std::uint64_t seed)
{
    const auto& words = Vocabulary();
    std::string out;
    // The slack holds whatever the last round adds past size: at most 1023 bytes of noise, or 15
    // words of 13 bytes with their spaces plus a line feed, 196 bytes. The string therefore does
    // not reallocate while it grows.
    out.reserve(static_cast<std::size_t>(size) + 2048);
    Rng rng{seed};
    while (static_cast<std::int64_t>(out.size()) < size) {
        const std::uint64_t r = rng.Next();
        // One round in 64 on average writes noise instead of a text line. Its length, 256 to 1023
        // bytes, comes from higher bits of the same number, so it does not depend on the bits that
        // made the choice.
        if ((r & 63) == 0) {
            const std::size_t noise = 256 + (r >> 8) % 768;
            for (std::size_t k = 0; k < noise; k += 8) {
                const std::uint64_t bits = rng.Next();
                // The last step appends only what is left: for 260 bytes of noise, 4 bytes at k =
                // 256.
                out.append(reinterpret_cast<const char*>(&bits), std::min<std::size_t>(8, noise - k));
            }
        } else {
            const int count = 6 + static_cast<int>((r >> 8) % 10);
            for (int k = 0; k < count; ++k) {
                const std::uint64_t pick = rng.Next();
                // The product of two 12-bit numbers, scaled back to 12 bits, favours low indexes,
                // so some words repeat far more often than others and the text compresses. Two
                // halves of 2048 give index 1024, two of 4095 give 4094, and a zero in either
                // gives 0.
                const std::size_t index = ((pick & 0xFFF) * ((pick >> 12) & 0xFFF)) >> 12;
                out += words[index];
                out += ' ';
            }
            out += '\n';
        }
    }
    // Cuts the overrun, possibly in the middle of a word, because the patch list announces exactly
    // the planned size.
    out.resize(static_cast<std::size_t>(size));
    return out;
}

// Size counts uncompressed bytes; the download size is known only after Generate has compressed
// the contents.
struct PlannedFile {
    std::string Path;
    std::int64_t Size = 0;
    bool Chunked = false;
};

// Splits the total into about 30 % ranged files, 20 % chunked files and the rest as small files.
// For 1024 MiB that is round(6.4) = 6 files of 48 MiB and round(8.53) = 9 of 24 MiB, which leaves
// 520 MiB for the 1200 small files. The seed is fixed, so equal options give the same plan.
std::vector<PlannedFile> Plan(const Options& options)
{
    const std::int64_t total = options.SizeMiB * MiB;
    const std::int64_t ranged = std::max<std::int64_t>(1, std::llround(total * 0.3 / RangedContentSize));
    const std::int64_t chunked = std::max<std::int64_t>(1, std::llround(total * 0.2 / ChunkedContentSize));
    // At least one file of each large kind is planned, which can exceed a small total. For 64 MiB
    // the two take 72 MiB, the difference is negative, and the small files fall back to 1 KiB each
    // on average; the release is then larger than asked for.
    const std::int64_t rest = std::max<std::int64_t>(total - ranged * RangedContentSize - chunked * ChunkedContentSize,
                                                     options.SmallFiles * 1024ll);
    std::vector<PlannedFile> plan;
    for (std::int64_t i = 0; i < ranged; ++i)
        plan.push_back({"archives/pak" + std::to_string(i) + ".pak", RangedContentSize, false});
    for (std::int64_t i = 0; i < chunked; ++i)
        plan.push_back({"chunked/blob" + std::to_string(i) + ".dat", ChunkedContentSize, true});
    // Log-uniform sizes from 1 KiB to 4 MiB, scaled to the remaining total.
    Rng rng{7};
    std::vector<double> weights;
    double sum = 0;
    for (int i = 0; i < options.SmallFiles; ++i) {
        // The top 53 bits fit a double exactly, which gives a value from 0 up to but not including
        // 1.
        const double u = static_cast<double>(rng.Next() >> 11) / static_cast<double>(1ull << 53);
        // Here u = 0 gives 1024, u = 0.5 gives 65536, and values near 1 approach 4 MiB. Only the
        // proportions matter, since the weights are scaled to the remaining total below.
        weights.push_back(std::exp(std::log(1024.0) + u * std::log(4096.0)));
        sum += weights.back();
    }
    for (int i = 0; i < options.SmallFiles; ++i) {
        char name[64];
        // Spreads the files over 50 folders while the running number keeps the names unique:
        // number 57 becomes data/d07/file0057.bin.
        std::snprintf(name, sizeof name, "data/d%02d/file%04d.bin", i % 50, i);
        // Each share is rounded on its own, so the sum may miss the rest by a few bytes. The lower
        // bound of 1 rules out empty files, which Verify could not tell from missing ones.
        plan.push_back({name, std::max<std::int64_t>(1, std::llround(weights[i] / sum * static_cast<double>(rest))),
                        false});
    }
    return plan;
}

// Creates the parent folders and replaces an existing file. A failed open leaves the stream in an
// error state and the write keeps it there, so the single test at the end covers both.
void WriteBytes(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Names everything that decides the release's contents. A change to the generator must change this
// text too, or EnsureRelease would go on reusing a release made by the earlier code.
std::string Signature(const Options& options)
{
    return "size=" + std::to_string(options.SizeMiB) + " files=" + std::to_string(options.SmallFiles) + " v2";
}

// Writes the release below root: the downloads (of a chunked file only its pieces), the patch
// list and the versions list. Runs in a child process, so that its buffers never count towards the
// benchmark's own peak memory.
void Generate(const Options& options, const fs::path& root)
{
    // Removes the old signature along with the old files, so a generation that stops halfway
    // leaves nothing that looks complete.
    fs::remove_all(root);
    const auto plan = Plan(options);
    // Sized up front so that each worker writes only its own slot. This needs no lock and keeps
    // the entries in plan order, whichever thread finishes first.
    std::vector<nlohmann::json> entries(plan.size());
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::string failure;
    auto work = [&] {
        try {
            // The atomic increment hands each index to exactly one worker, and a worker ends at
            // the first index past the plan.
            for (std::size_t i = next++; i < plan.size(); i = next++) {
                const auto& file = plan[i];
                // The seed comes from the file's index, so the contents do not depend on which
                // thread makes them.
                const std::string contents = Contents(file.Size, 1000 + i);
                // Among the small files every tenth one, such as file0007 and file0017, is
                // compressed with 3 as the second argument; the .pak and .dat files get 1.
                const std::string download = TestRelease::Gzip(contents, file.Path.ends_with("7.bin") ? 3 : 1);
                // Serves as both the URL relative to the server and the path below root. For a
                // chunked file the same path is a folder that holds the numbered pieces.
                const std::string url = "files/" + std::to_string(VersionId) + "/" + file.Path + ".gz";
                // Hash and Size describe the installed contents, DownloadHash and DownloadSize the
                // gzip data. Verify compares installed files with the first pair.
                nlohmann::json entry = {
                    {"Path", file.Path},
                    {"DownloadUrl", url},
                    {"Hash", TestRelease::HashText(TestRelease::Crc(contents))},
                    {"DownloadHash", TestRelease::HashText(TestRelease::Crc(download))},
                    {"Size", file.Size},
                    {"DownloadSize", static_cast<std::int64_t>(download.size())},
                };
                if (file.Chunked) {
                    nlohmann::json chunks = nlohmann::json::array();
                    std::int32_t id = 0;
                    // The pieces are plain cuts of one gzip stream, so they must be joined in id
                    // order before they can be decompressed. A download of 5 MiB gives pieces 0
                    // and 1 of 2 MiB and piece 2 of 1 MiB, each with the checksum of its own
                    // compressed bytes.
                    for (std::size_t offset = 0; offset < download.size(); offset += ChunkPieceSize, ++id) {
                        const std::string_view piece = std::string_view(download).substr(offset, ChunkPieceSize);
                        WriteBytes(root / url / (std::to_string(id) + ".chunk"), piece);
                        chunks.push_back({{"Id", id},
                                          {"Hash", TestRelease::HashText(TestRelease::Crc(piece))},
                                          {"Size", static_cast<std::int64_t>(piece.size())}});
                    }
                    entry["Chunks"] = std::move(chunks);
                } else {
                    WriteBytes(root / url, download);
                }
                entries[i] = std::move(entry);
            }
        } catch (const std::exception& error) {
            // An exception that left the thread function would end the process, so it is kept as
            // text and thrown again after the join. Moving the counter to the end lets the other
            // workers finish their current file and stop.
            std::lock_guard lock(failureMutex);
            failure = error.what();
            next = plan.size();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
        threads.emplace_back(work);
    for (auto& thread : threads)
        thread.join();
    if (!failure.empty())
        throw std::runtime_error(failure);

    const nlohmann::json patch = {{"Files", entries},
                                  {"FilesCount", static_cast<std::int32_t>(entries.size())},
                                  {"Version", "1.0.1"},
                                  {"VersionId", VersionId},
                                  {"Date", "2024-01-01T00:00:00Z"}};
    WriteBytes(root / (std::to_string(VersionId) + "/patch.json"), patch.dump());
    // The additional braces around the version make Versions an array holding one object; without
    // them nlohmann would build a plain object.
    const nlohmann::json versions = {
        {"CurrentVersion", VersionId},
        {"FirstVersion", VersionId},
        {"Versions", {{{"Version", "1.0.1"}, {"VersionId", VersionId}, {"Date", "2024-01-01T00:00:00Z"},
                       {"FilesCount", static_cast<std::int32_t>(entries.size())}}}}};
    WriteBytes(root / "versions.json", versions.dump());
    // Written last, because EnsureRelease judges a release by this file alone: its presence means
    // that all the writes before it went through.
    WriteBytes(root / ".signature", Signature(options));
}

// A file that cannot be opened gives an empty string, which equals no signature, so EnsureRelease
// then generates the release.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void EnsureRelease(const Options& options, const fs::path& root)
{
    if (!options.Regenerate && ReadText(root / ".signature") == Signature(options))
        return;
    std::cout << "generating release (" << options.SizeMiB << " MiB) in " << root << " ..." << std::endl;
    std::cout.flush();
    // Only the calling thread exists in a forked child, so a lock held by another thread would
    // stay locked there. Forking while the process has a single thread avoids that; the child then
    // starts its own workers.
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        try {
            Generate(options, root);
            // Leaves without running the exit handlers and static destructors that the child
            // shares with the parent.
            std::_Exit(0);
        } catch (const std::exception& error) {
            std::cerr << "generation failed: " << error.what() << std::endl;
            std::_Exit(1);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, for example when memory runs out, has no exit code and counts as
    // failed as well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("release generation failed");
}

// ---- measurements --------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// Totals of one pipeline's progress events. The fields are atomic so that events may arrive on
// several threads; First and Last are nanoseconds since the start of the run.
struct PhaseStats {
    std::atomic<std::int64_t> Bytes{0};
    std::atomic<std::int64_t> Events{0};
    // Starts at the maximum so that the first event replaces it. The value means nothing while
    // Events is 0, which is why readers test Events first.
    std::atomic<std::int64_t> First{std::numeric_limits<std::int64_t>::max()};
    std::atomic<std::int64_t> Last{0};

    void Add(std::int64_t bytes, std::int64_t now)
    {
        Bytes += bytes;
        ++Events;
        // A failed exchange loads the current value into first, and the loop ends once now is no
        // longer earlier. If 500 and 700 compete to replace 900 and 500 wins, the other sees 500
        // and gives up. The loop for Last mirrors this.
        for (auto first = First.load(); now < first && !First.compare_exchange_weak(first, now);) {
        }
        for (auto last = Last.load(); now > last && !Last.compare_exchange_weak(last, now);) {
        }
    }
};

// The key includes the colon. For a line such as "VmHWM:   12345 kB", stoll skips the blanks,
// stops at the unit and gives 12345. The result is -1 when no line has the key.
std::int64_t ReadStatusKiB(const char* key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key))
            return std::stoll(line.substr(std::strlen(key)));
    return -1;
}

std::int64_t Nanoseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
}

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// A span of zero, as when a phase saw a single event, gives 0 instead of a division by zero.
double MiBps(std::int64_t bytes, double seconds)
{
    return seconds > 0 ? static_cast<double>(bytes) / MiB / seconds : 0;
}

// What a correct installation must contain, and where its download lies. An empty ChunkIds means
// that the download is one file; otherwise DownloadUrl names the folder of the pieces.
struct ExpectedFile {
    std::string Path;
    std::string DownloadUrl;
    std::int64_t Size = 0;
    std::uint32_t Hash = 0;
    std::vector<std::int32_t> ChunkIds;
};

// Reads the patch list entry by entry: each entry's JSON is dropped once it is copied, so the
// benchmark's own list stays small next to the updater's.
std::vector<ExpectedFile> ReadPatchList(const fs::path& root)
{
    std::vector<ExpectedFile> files;
    std::ifstream in(root / (std::to_string(VersionId) + "/patch.json"), std::ios::binary);
    const nlohmann::json::parser_callback_t keep = [&](int depth, nlohmann::json::parse_event_t event,
                                                       nlohmann::json& entry) {
        // The parser reports the root object at depth 0, the Files array at 1, its entries at 2
        // and the chunk objects at 4. Only a finished entry passes this test; everything else is
        // kept, so the chunks are still inside their entry when it is copied.
        if (depth != 2 || event != nlohmann::json::parse_event_t::object_end || !entry.contains("DownloadUrl"))
            return true;
        ExpectedFile file;
        file.Path = entry.at("Path").get<std::string>();
        file.DownloadUrl = entry.at("DownloadUrl").get<std::string>();
        file.Size = entry.at("Size").get<std::int64_t>();
        file.Hash = static_cast<std::uint32_t>(std::stoul(entry.at("Hash").get<std::string>(), nullptr, 16));
        if (entry.contains("Chunks"))
            for (const auto& chunk : entry.at("Chunks"))
                file.ChunkIds.push_back(chunk.at("Id").get<std::int32_t>());
        files.push_back(std::move(file));
        // Tells the parser to discard the entry, so Files ends up as an empty array. The test
        // after parsing can therefore check only that the key exists.
        return false;
    };
    const nlohmann::json rest = nlohmann::json::parse(in, keep);  // the list without its entries
    if (!rest.contains("Files"))
        throw std::runtime_error("the patch list has no files");
    return files;
}

// Number of files that are missing, of the wrong size or of the wrong CRC-32.
int Verify(const fs::path& folder, const std::vector<ExpectedFile>& files)
{
    int bad = 0;
    std::vector<char> buffer(1 << 20);
    for (const auto& file : files) {
        std::ifstream in(folder / file.Path, std::ios::binary);
        std::uint32_t crc = 0;
        std::int64_t size = 0;
        // The last read comes up short and sets the stream's error state, yet gcount still reports
        // its bytes, so they are counted before the loop ends. The checksum is carried from block
        // to block. A file that cannot be opened skips the loop and keeps size 0, which differs
        // from any planned size.
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto n = in.gcount();
            crc = Updater::Core::Common::Crc32::Compute(buffer.data(), static_cast<std::size_t>(n), crc);
            size += n;
        }
        if (size != file.Size || crc != file.Hash)
            ++bad;
    }
    return bad;
}

// ---- peers ---------------------------------------------------------------------------------

// CPU time and context switches of a process (or of the benchmark over a span of its run).
struct CpuUsage {
    double UserSeconds = 0;
    double SystemSeconds = 0;
    long VoluntarySwitches = 0;
    long InvoluntarySwitches = 0;

    static CpuUsage From(const rusage& usage)
    {
        const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
        return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
    }
    // Covers all threads of the process, including finished ones, but no child processes, so nginx
    // and the peers stay out of the updater's figures.
    static CpuUsage OfThisProcess()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return From(usage);
    }
    // The system's counters only grow, so a span is the later reading minus the earlier one.
    CpuUsage operator-(const CpuUsage& before) const
    {
        return {UserSeconds - before.UserSeconds, SystemSeconds - before.SystemSeconds,
                VoluntarySwitches - before.VoluntarySwitches, InvoluntarySwitches - before.InvoluntarySwitches};
    }
    double Seconds() const { return UserSeconds + SystemSeconds; }
    long Switches() const { return VoluntarySwitches + InvoluntarySwitches; }
};

// Runs a program with its standard output going to outputPath (or /dev/null); gives its exit code
// and, when usage is given, the program's CPU time and context switches.
int RunProgram(const std::vector<std::string>& args, const std::string& outputPath = "/dev/null",
               CpuUsage* usage = nullptr)
{
    // The argument array needs writable pointers, which point into these strings. The copy must
    // therefore stay unchanged until the program has been started.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the output as its standard output before the program runs, replacing an old
    // file. The folder has to exist already, since opening creates only the file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // Looks the program up in PATH and passes on this process's environment.
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    // wait4 reports the usage of this one child and the descendants it waited for, so several
    // threads can run programs at once without mixing their figures.
    rusage childUsage{};
    ::wait4(pid, &status, 0, &childUsage);
    if (usage != nullptr)
        *usage = CpuUsage::From(childUsage);
    // A program ended by a signal gives 128, so callers need only compare with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The server paths of a file's downloads: the whole file, or each of its chunks.
std::vector<std::string> DownloadPaths(const ExpectedFile& file)
{
    // A chunked file gives paths such as files/1/chunked/blob0.dat.gz/0.chunk. The curl and aria2c
    // lists both use these paths for the URL and for the output, so the downloads mirror the
    // server's folders.
    std::vector<std::string> paths;
    if (file.ChunkIds.empty())
        paths.push_back(file.DownloadUrl);
    for (const auto id : file.ChunkIds)
        paths.push_back(file.DownloadUrl + "/" + std::to_string(id) + ".chunk");
    return paths;
}

// The same downloads as one "curl --parallel" run with N transfers at once: the download floor of
// the machine and server. Gives the wall time, and curl's CPU time and context switches in usage.
double RunCurl(const Options& options, const NginxServer& server, const std::vector<ExpectedFile>& files,
               const fs::path& folder, CpuUsage& usage)
{
    fs::remove_all(folder);
    fs::create_directories(folder / "download");
    const fs::path list = folder / "curl.txt";
    {
        // The enclosing block closes the stream, so the list is completely written before curl
        // reads it.
        std::ofstream out(list);
        for (const auto& file : files)
            for (const auto& path : DownloadPaths(file))
                out << "url = \"" << server.Url(path) << "\"\noutput = \"" << (folder / "download" / path).string()
                    << "\"\n";
    }
    ::sync();
    // The sync just before pushes earlier writes to disk, so that they do not slow down the timed
    // part.
    const auto start = Clock::now();
    // With --fail an HTTP error becomes a nonzero exit code instead of a saved error page, and
    // --create-dirs makes the nested output folders.
    const int code = RunProgram({"curl", "--parallel", "--parallel-max", std::to_string(options.Parallel),
                                 "--config", list.string(), "--create-dirs", "--fail", "--silent", "--show-error", "--no-progress-meter"},
                                "/dev/null", &usage);
    const double seconds = Seconds(Clock::now() - start);
    if (code != 0)
        throw std::runtime_error("curl failed with exit code " + std::to_string(code));
    // Counted before the folder is deleted, to catch a run that reports success but leaves no
    // data. The check is outside the measured time.
    std::int64_t bytes = 0;
    for (const auto& item : fs::recursive_directory_iterator(folder / "download"))
        if (item.is_regular_file())
            bytes += static_cast<std::int64_t>(item.file_size());
    fs::remove_all(folder);
    if (bytes == 0)
        throw std::runtime_error("curl fetched nothing");
    return seconds;
}

// The two steps run one after the other, so the peers' wall time is the sum.
struct PeerResult {
    double DownloadSeconds = 0;
    double DecompressSeconds = 0;
};

// Downloads everything first and only then decompresses, timing the steps separately. Any failure
// or wrong output throws, so a returned result stands for a complete installation.
PeerResult RunPeers(const Options& options, const NginxServer& server, const std::vector<ExpectedFile>& files,
                    const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder / "download");
    const fs::path list = folder / "urls.txt";
    {
        std::ofstream out(list);
        // In aria2's input file an indented line sets an option for the URL above it, so the
        // blanks before "out=" are needed. The path is relative to --dir.
        for (const auto& file : files)
            for (const auto& path : DownloadPaths(file))
                out << server.Url(path) << "\n  out=" << path << "\n";
    }
    ::sync();
    PeerResult result;
    const auto downloadStart = Clock::now();
    const int aria = RunProgram({"aria2c", "--input-file=" + list.string(), "--dir=" + (folder / "download").string(),
                                 "--max-concurrent-downloads=" + std::to_string(options.Parallel),
                                 "--file-allocation=none", "--allow-overwrite=true", "--auto-file-renaming=false",
                                 "--console-log-level=error", "--summary-interval=0", "--download-result=hide",
                                 "--disable-ipv6=true", "--quiet=true"});
    result.DownloadSeconds = Seconds(Clock::now() - downloadStart);
    if (aria != 0)
        throw std::runtime_error("aria2c failed with exit code " + std::to_string(aria));

    // Workers draw files from a shared counter. Each waits for its program to end, so at most
    // Parallel decompressions run at once.
    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    const auto decompressStart = Clock::now();
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            const auto& file = files[i];
            const fs::path output = folder / "client" / file.Path;
            fs::create_directories(output.parent_path());
            const fs::path download = folder / "download" / file.DownloadUrl;
            int code = 0;
            if (file.ChunkIds.empty()) {
                code = RunProgram({"gzip", "-dc", download.string()}, output.string());
            } else {
                // The second "sh" becomes $0 and the output path $1; after the shift, "$@" holds
                // the pieces in id order, which cat joins into one gzip stream. Passing the paths
                // as arguments spares them any quoting. The exit code is that of gzip, the last
                // command of the pipe.
                std::vector<std::string> args = {"sh", "-c", "out=\"$1\"; shift; cat -- \"$@\" | gzip -dc > \"$out\"",
                                                 "sh", output.string()};
                for (const auto id : file.ChunkIds)
                    args.push_back((download / (std::to_string(id) + ".chunk")).string());
                code = RunProgram(args);
            }
            if (code != 0)
                ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < options.Parallel; ++i)
        threads.emplace_back(work);
    for (auto& thread : threads)
        thread.join();
    result.DecompressSeconds = Seconds(Clock::now() - decompressStart);
    if (failures > 0)
        throw std::runtime_error(std::to_string(failures.load()) + " gzip runs failed");
    // Runs after the time has been taken, so reading the files back does not count against the
    // peers.
    const int bad = Verify(folder / "client", files);
    if (bad != 0)
        throw std::runtime_error("peer output: " + std::to_string(bad) + " files differ");
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 2;
    }
    try {
        const fs::path root = options.Work / "release";
        EnsureRelease(options, root);  // before any thread exists: it forks

        QCoreApplication app(argc, argv);
        const int parallelism = Updater::Core::Pipelines::PipelineOptions::Parallelism();
        if (parallelism != options.Parallel)
            std::cout << "note: the pipelines run " << parallelism << " at once; peers run " << options.Parallel
                      << "\n";

        const auto files = ReadPatchList(root);
        std::int64_t contentBytes = 0;
        std::int64_t downloadBytes = 0;
        int ranged = 0;
        int chunked = 0;
        for (const auto& file : files)
            contentBytes += file.Size;
        for (const auto& entry : files)
            if (!entry.ChunkIds.empty())
                ++chunked;
        // Measures the files on disk, so the pieces of chunked files add to the bytes. They do not
        // count as ranged, since their extension is .chunk and the folder ending in .gz is not a
        // regular file.
        for (const auto& item : fs::recursive_directory_iterator(root / "files"))
            if (item.is_regular_file()) {
                downloadBytes += static_cast<std::int64_t>(item.file_size());
                if (item.path().extension() == ".gz" && item.file_size() > static_cast<std::uintmax_t>(10 * MiB))
                    ++ranged;
            }
        std::cout << "release: " << files.size() << " files, " << contentBytes / MiB << " MiB installed, "
                  << downloadBytes / MiB << " MiB to download, " << ranged << " ranged (> 10 MiB), " << chunked
                  << " chunked\n";

        NginxServer server(root, {.WorkerProcesses = options.NginxWorkers, .AccessLog = false});
        {
            // The configuration names the server's own address, so it can be written only once the
            // server exists. It goes into the served folder, from which the updater fetches it.
            const nlohmann::json config = {{"FileServers", {server.BaseUrl()}},
                                           {"VersionsListUrl", "versions.json"},
                                           {"ExePath", "Game.exe"}};
            WriteBytes(root / "config.json", config.dump());
        }

        const fs::path client = options.Work / "client";
        fs::remove_all(client);
        fs::create_directories(client);
        ::sync();

        // VmHWM is the highest resident size so far and does not drop when memory is freed. This
        // earlier reading shows how much of the later peak the preparation had already reached.
        const std::int64_t rssBefore = ReadStatusKiB("VmHWM:");
        auto configuration = std::make_shared<ConfigurationService>();
        const auto initStart = Clock::now();
        if (!Tasks::Await(configuration->InitializeAsync(server.Url("config.json"))))
            throw std::runtime_error("the configuration did not load");
        const double initSeconds = Seconds(Clock::now() - initStart);

        UpdaterService updater(configuration);
        // Indexed by the numeric value of PipelineType, and the names printed below follow the
        // same order. A further pipeline would need a larger array and another name.
        PhaseStats stats[3];
        std::atomic<std::int64_t> checkFinished{0};
        std::atomic<std::int64_t> downloadFinished{0};
        // The counters run for the whole process, so they are read before and after the update and
        // subtracted.
        const CpuUsage cpuBefore = CpuUsage::OfThisProcess();
        const std::uint64_t tasksBefore = Tasks::StartedCount();
        const std::uint64_t jobsBefore = Scheduler::PostedCount();
        const auto runStart = Clock::now();
        // Progress sizes are added up, so each event counts as an increment. Of the finish events
        // only those of check and download are kept. The handler refers to local variables, so the
        // subscription is disposed once the update has ended.
        auto subscription = updater.Events().Subscribe([&](const UpdaterEvent& event) {
            const std::int64_t now = Nanoseconds(Clock::now() - runStart);
            if (event.EventType == UpdaterEventType::PipelineProgress)
                stats[static_cast<int>(event.PipelineType)].Add(event.ProcessedSize, now);
            else if (event.EventType != UpdaterEventType::PipelineFinish)
                return;
            else if (event.PipelineType == PipelineType::Check)
                checkFinished = now;
            else if (event.PipelineType == PipelineType::Download)
                downloadFinished = now;
        });
        Tasks::Await(updater.ExecuteUpdate(client.string(), 0));
        const double runSeconds = Seconds(Clock::now() - runStart);
        const CpuUsage cpu = CpuUsage::OfThisProcess() - cpuBefore;
        const std::uint64_t tasks = Tasks::StartedCount() - tasksBefore;
        const std::uint64_t jobs = Scheduler::PostedCount() - jobsBefore;
        subscription.Dispose();
        // Read before Verify and the second run, whose memory would otherwise count towards the
        // update's peak.
        const std::int64_t peakKiB = ReadStatusKiB("VmHWM:");
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);

        // Leaves the second run with only the installed files to go by.
        fs::remove_all(client / ".updater");
        const int bad = Verify(client, files);

        // A second run finds everything current: the check reads and checksums every file.
        PhaseStats recheck;
        const auto recheckStart = Clock::now();
        auto recheckSubscription = updater.Events().Subscribe([&](const UpdaterEvent& event) {
            if (event.EventType == UpdaterEventType::PipelineProgress && event.PipelineType == PipelineType::Check)
                recheck.Add(event.ProcessedSize, Nanoseconds(Clock::now() - recheckStart));
        });
        Tasks::Await(updater.ExecuteUpdate(client.string(), 0));
        const double recheckSeconds = Seconds(Clock::now() - recheckStart);
        recheckSubscription.Dispose();

        std::cout << "\n== our update (" << parallelism << " at once per pipeline)\n";
        std::printf("configuration load   %8.3f s\n", initSeconds);
        std::printf("update wall time     %8.3f s   (%.1f MiB/s installed)\n", runSeconds,
                    MiBps(contentBytes, runSeconds));
        const char* names[3] = {"check", "download", "decompress"};
        for (int i = 0; i < 3; ++i) {
            const auto& phase = stats[i];
            // Spans the first to the last progress event, so the time before a phase reports
            // anything is left out. A single event gives a span of 0 and a printed rate of 0.
            const double window =
                phase.Events > 0 ? static_cast<double>(phase.Last - phase.First) / 1e9 : 0;
            std::printf("  %-10s  %8lld MiB in %6.3f s active (%.3f..%.3f s)  %8.1f MiB/s  %lld events\n", names[i],
                        static_cast<long long>(phase.Bytes / MiB), window,
                        phase.Events > 0 ? phase.First / 1e9 : 0.0, phase.Events > 0 ? phase.Last / 1e9 : 0.0,
                        MiBps(phase.Bytes, window), static_cast<long long>(phase.Events.load()));
        }
        std::printf("  check finished at %.3f s, download finished at %.3f s\n", checkFinished / 1e9,
                    downloadFinished / 1e9);
        // 21 MiB for each parallel slot plus 100 MiB: with 8 at once, 268 MiB.
        const std::int64_t budgetKiB = (static_cast<std::int64_t>(parallelism) * 21 + 100) * 1024;
        std::printf("peak resident memory %8.1f MiB (VmHWM; ru_maxrss %.1f MiB; %.1f MiB before the run)"
                    "  target <= %.1f MiB: %s\n",
                    peakKiB / 1024.0, usage.ru_maxrss / 1024.0, rssBefore / 1024.0, budgetKiB / 1024.0,
                    peakKiB <= budgetKiB ? "met" : "MISSED");
        // What the run holds beyond the pipelines' buffers, spread over the files.
        const std::int64_t buffersKiB = static_cast<std::int64_t>(parallelism) * 21 * 1024;
        // With a peak of 300 MiB, 8 at once and 1215 files, the 132 MiB above the buffers give
        // about 113,900 bytes per file. The process's fixed memory is included, so few files give
        // a high figure, and a peak below the buffers gives a negative one.
        const double perFileBytes =
            files.empty() ? 0 : static_cast<double>(peakKiB - buffersKiB) * 1024.0 / static_cast<double>(files.size());
        std::printf("memory per file      %8.0f bytes (peak above the buffers, %d x 21 MiB, per file)\n",
                    perFileBytes, parallelism);
        // All threads of the process from the start of the update to its end (nginx not included).
        const double fileCount = std::max<double>(1, static_cast<double>(files.size()));
        std::printf("update CPU time      %8.3f s   (user %.3f s, system %.3f s; %.1f us per file)\n", cpu.Seconds(),
                    cpu.UserSeconds, cpu.SystemSeconds, cpu.Seconds() / fileCount * 1e6);
        std::printf("context switches     %8ld     (voluntary %ld, involuntary %ld; %.2f per file)\n", cpu.Switches(),
                    cpu.VoluntarySwitches, cpu.InvoluntarySwitches, static_cast<double>(cpu.Switches()) / fileCount);
        std::printf("pool tasks           %8llu     (%.2f per file; besides them %llu stage jobs, %.2f per file)\n",
                    static_cast<unsigned long long>(tasks), static_cast<double>(tasks) / fileCount,
                    static_cast<unsigned long long>(jobs), static_cast<double>(jobs) / fileCount);
        std::printf("files wrong after the update: %d of %zu\n", bad, files.size());
        // The rate divides by the time of the whole second run, not by the span of its check
        // events.
        std::printf("second run, all current: %.3f s, check %lld MiB at %.1f MiB/s\n", recheckSeconds,
                    static_cast<long long>(recheck.Bytes / MiB), MiBps(recheck.Bytes, recheckSeconds));

        const auto& download = stats[static_cast<int>(PipelineType::Download)];
        const double downloadSeconds =
            download.Events > 0 ? static_cast<double>(download.Last - download.First) / 1e9 : 0;
        double curlSeconds = 0;
        CpuUsage curlCpu;
        if (!options.SkipPeer) {
            curlSeconds = RunCurl(options, server, files, options.Work / "curl", curlCpu);
            std::cout << "\n== download floor: curl --parallel --parallel-max " << options.Parallel << "\n";
            std::printf("curl                 %8.3f s   (%.1f MiB/s)\n", curlSeconds, MiBps(downloadBytes, curlSeconds));
            std::printf("curl CPU time        %8.3f s   (user %.3f s, system %.3f s; %.1f us per file; "
                        "%ld context switches)\n",
                        curlCpu.Seconds(), curlCpu.UserSeconds, curlCpu.SystemSeconds,
                        curlCpu.Seconds() / fileCount * 1e6, curlCpu.Switches());
            // The first ratio sets the whole update, with checking and decompression, against
            // curl's transfers alone; the second uses only the span of the download events.
            std::printf("ratio wall / curl    %8.3f   download phase / curl %.3f\n", runSeconds / curlSeconds,
                        downloadSeconds / curlSeconds);
        }
        std::cout << "\n| files | update wall time | download phase | curl --parallel " << options.Parallel
                  << ", same files | peak RSS | per file | CPU per file | context switches per file"
                  << " | curl CPU per file |\n";
        // The dash keeps the table's columns in place when curl does not run.
        char curlText[32] = "-";
        char curlCpuText[32] = "-";
        if (!options.SkipPeer) {
            std::snprintf(curlText, sizeof curlText, "%.2f s", curlSeconds);
            std::snprintf(curlCpuText, sizeof curlCpuText, "%.0f us", curlCpu.Seconds() / fileCount * 1e6);
        }
        std::printf("| %zu | %.2f s | %.2f s | %s | %.0f MiB | %.0f B | %.0f us | %.2f | %s |\n", files.size(), runSeconds,
                    downloadSeconds, curlText, peakKiB / 1024.0, perFileBytes, cpu.Seconds() / fileCount * 1e6,
                    static_cast<double>(cpu.Switches()) / fileCount, curlCpuText);

        if (!options.SkipPeer && !options.CurlOnly) {
            const auto peer = RunPeers(options, server, files, options.Work / "peer");
            const double peerSeconds = peer.DownloadSeconds + peer.DecompressSeconds;
            std::cout << "\n== peers: aria2c -j " << options.Parallel << ", then " << options.Parallel
                      << " parallel gzip -dc\n";
            std::printf("aria2c               %8.3f s   (%.1f MiB/s)\n", peer.DownloadSeconds,
                        MiBps(downloadBytes, peer.DownloadSeconds));
            std::printf("gzip -dc             %8.3f s   (%.1f MiB/s installed)\n", peer.DecompressSeconds,
                        MiBps(contentBytes, peer.DecompressSeconds));
            std::printf("peer wall time       %8.3f s\n", peerSeconds);
            // Compares the update's wall time with both peer steps together, since each side ends
            // with the same installed files.
            std::printf("\nratio ours / peers   %8.3f   target <= 1.0: %s\n", runSeconds / peerSeconds,
                        runSeconds <= peerSeconds ? "met" : "MISSED");
            fs::remove_all(options.Work / "peer");
        }
        // The release stays for the next run. After an exception the client folder stays as well,
        // and the next run clears it before updating.
        fs::remove_all(client);
        // Only wrong files make the run fail; a missed time or memory target is printed but does
        // not change the exit code.
        return bad == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "benchmark failed: " << error.what() << "\n";
        return 1;
    }
}
