/*
 * Runs DownloadFilesPipeline against test file servers and checks how patch entries become batches
 * of parts that decompression can take. RunDownload posts the entries and returns the batches, the
 * finished events and the errors of the stages, while some tests wire the pipeline by hand to
 * cancel it or hold a transfer midway. An entry has its sizes checked, is split into a whole
 * download, ranges or chunks, is fetched with up to three tries per item, and is handed on as a
 * batch once its parts are complete. The test peer reaches the splitting step and the internal
 * stages directly.
 */
#include "PipelineTestSupport.h"

#include "Support/FileServerFixture.h"
#include "Support/Gates.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"

#include "Updater.Core/Dto/Pipelines/DownloadChunkDto.h"
#include "Updater.Core/Dto/Pipelines/DownloadDto.h"
#include "Updater.Core/Dto/Pipelines/DownloadRangeDto.h"
#include "Updater.Core/Extensions/SizeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

using namespace PipelineTests;
using Updater::Core::Common::ArgumentException;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::Decimal;
using Updater::Core::Common::InvalidOperationException;
using Updater::Core::Common::OperationCanceledException;
using Updater::Core::Events::ProgressEventArgs;
using Updater::Core::Dto::Pipelines::DownloadChunkDto;
using Updater::Core::Dto::Pipelines::DownloadDto;
using Updater::Core::Dto::Pipelines::DownloadRangeDto;
using Updater::Core::Logging::LogLevel;
using Updater::Core::Pipelines::DecompressPipeline;
using Updater::Core::Pipelines::DownloadFilesPipeline;
using Updater::Core::Pipelines::DownloadFilesPipelineTestPeer;
using TestSupport::ClientFile;
using TestSupport::FileServerFixture;
using TestSupport::LogCapture;
using TestSupport::ServerBehaviour;
using TestSupport::TempDir;
using TestSupport::TestRelease;

namespace fs = std::filesystem;

namespace {

// The range length the tests expect. A download of exactly this size stays whole, and one byte
// more makes two ranges.
constexpr std::int64_t MiB10 = 10'485'760;

// With ranges true, the fixture's servers are all listed as range servers as well; with false that
// set is empty, and the pipeline then has no server to split a file across by ranges.
std::shared_ptr<StaticConfiguration> ConfigurationFor(FileServerFixture& fixture, bool ranges = true)
{
    const auto& servers = fixture.ServerBaseUrls();
    return std::make_shared<StaticConfiguration>(
        servers, ranges ? std::set<std::string>(servers.begin(), servers.end()) : std::set<std::string>{});
}

// The part files of a batch joined in key order.
std::string JoinedParts(const DownloadFilesPipeline::BatchPtr& batch)
{
    // For ranges, and for chunks whose Ids rise with their position, key order is byte order, so
    // the result can be compared with the original download.
    std::string joined;
    for (const auto& [key, item] : *batch->Chunks)
        joined += ReadAll(item->TargetPath());
    return joined;
}

// Keys come in the map's order, so comparing with a fixed list checks both which parts exist and
// how they are ordered.
std::vector<std::int32_t> KeysOf(const DownloadFilesPipeline::BatchPtr& batch)
{
    std::vector<std::int32_t> keys;
    for (const auto& [key, item] : *batch->Chunks)
        keys.push_back(key);
    return keys;
}

// Returns a pointer to the shared pointer inside run.Batches, or nullptr when no batch has that
// path. It is valid as long as the run is, and callers dereference twice to reach the batch
// itself.
const DownloadFilesPipeline::BatchPtr* FindBatch(const DownloadRun& run, const std::string& path)
{
    for (const auto& batch : run.Batches)
        if (batch->File->Path == path)
            return &batch;
    return nullptr;
}

// Adds up the requests on all servers of the fixture, because the rotation and retries can spread
// the requests for one file over several of them.
std::size_t RequestsFor(FileServerFixture& fixture, const std::string& relative)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < fixture.ServerCount(); ++i)
        count += fixture.Server(i).RequestCount(fixture.ServedPath(relative));
    return count;
}

// The message of the E an error holds; "" when it holds none or another kind.
template <class E>
std::string MessageOf(const std::exception_ptr& error)
{
    // An exception_ptr can be examined only by rethrowing it, and rethrowing a null one is
    // undefined, hence the check first. Exceptions of another kind are swallowed and end in the
    // empty string, like no error at all.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E& e) {
        return e.Message();
    } catch (...) {
    }
    return {};
}

} // namespace

// One file for each way of fetching: whole, by ranges and by chunks. Two servers share the work,
// so parts can arrive in any order and from either server, and the batches must still come out
// complete and ordered by key.
TEST(DownloadFilesPipelineTests, DownloadsWholeRangedAndChunkedFilesIntoBatches)
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "small.txt", .Size = 200'000, .Seed = 1},
                           ClientFile{.Path = "big/data.bin", .Size = 25'000'000, .Seed = 2},
                           ClientFile{.Path = "pak/chunked.pak", .Size = 3'000'000, .Seed = 3, .ChunkCount = 3}});
    FileServerFixture fixture(release, 2, "root");
    TempDir dir;
    LogCapture log;
    ProgressLog progress;

    // A part is fetched on one thread from start to end, so the percentages a thread reports for a
    // file are those of its parts one after another.
    std::mutex percentagesMutex;
    // Keyed by file and thread, because parts of one file running on different threads mix their
    // percentages. The handler can run on several transfer threads at once, so the map is filled
    // under the lock.
    std::map<std::pair<std::string, std::thread::id>, std::vector<Decimal>> percentages;
    const auto perThread = [&](const ProgressEventArgs& args) {
        std::lock_guard lock(percentagesMutex);
        percentages[{args.FileName, std::this_thread::get_id()}].push_back(args.ProgressPercentage);
    };

    std::vector<PatchFile> files;
    for (const auto& file : release.Files(1))
        files.push_back(EntryFor(file));
    const DownloadRun run = RunDownload(ConfigurationFor(fixture), dir.Path(), files, &progress, {}, perThread);

    EXPECT_FALSE(run.Error);
    EXPECT_FALSE(run.Stages.Input);
    EXPECT_FALSE(run.Stages.Downloader);
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
    ASSERT_EQ(run.Batches.size(), 3u);
    ASSERT_EQ(run.Finished.size(), 1u);
    EXPECT_EQ(run.Finished[0].FilesCount, 3);
    // 28,200,000 in all: the total adds up the installed sizes, while the progress checked further
    // down counts downloaded bytes.
    EXPECT_EQ(run.Finished[0].TotalSize, 200'000 + 25'000'000 + 3'000'000); // Size, not DownloadSize

    // Ranges are cut by the download's size, so big/data.bin gets keys 0 to 2 as long as its gzip
    // data is longer than 20,971,520 bytes and no longer than 31,457,280.
    const std::map<std::string, std::vector<std::int32_t>> expectedKeys = {
        {"small.txt", {0}}, {"big/data.bin", {0, 1, 2}}, {"pak/chunked.pak", {0, 1, 2}}};
    for (const auto& generated : release.Files(1)) {
        const auto* batch = FindBatch(run, generated.Path);
        ASSERT_NE(batch, nullptr) << generated.Path;
        EXPECT_EQ(KeysOf(*batch), expectedKeys.at(generated.Path));
        EXPECT_TRUE(JoinedParts(*batch) == *generated.Download) << generated.Path;
        // Progress counts the gzip bytes received, so a repeated or skipped block would show in
        // this sum.
        EXPECT_EQ(progress.ProcessedFor(generated.Path), static_cast<std::int64_t>(generated.Download->size()));
    }

    const auto& big = **FindBatch(run, "big/data.bin");
    // A split file turns its .gz path into a folder with one numbered .part file per item, while a
    // file fetched whole uses the .gz path as the part itself. make_preferred is needed because
    // the pipeline's paths use the platform's separators.
    EXPECT_EQ(big.Chunks->at(2)->TargetPath(), (dir / ".updater/big/data.bin.gz/2.part").make_preferred().string());
    EXPECT_EQ((**FindBatch(run, "small.txt")).Chunks->at(0)->TargetPath(), (dir / ".updater/small.txt.gz").make_preferred().string());

    // Each range asked for by its own bytes, whichever server served it.
    std::set<std::string> ranges;
    // A request without a Range header goes into the set as "none", so fetching the whole file
    // even once would fail the comparison below.
    for (std::size_t i = 0; i < fixture.ServerCount(); ++i)
        for (const auto& request : fixture.Server(i).RequestsFor(fixture.ServedPath("files/1/big/data.bin.gz")))
            ranges.insert(request.Header("Range").value_or("none"));
    // Range ends are inclusive: the first 10,485,760 bytes are 0 to 10485759, and the last range
    // ends at the size minus one.
    const std::int64_t last = static_cast<std::int64_t>(release.File(1, "big/data.bin").Download->size()) - 1;
    EXPECT_EQ(ranges, (std::set<std::string>{"bytes=0-10485759", "bytes=10485760-20971519",
                                             "bytes=20971520-" + std::to_string(last)}));

    // No percentage passes 100.
    for (const auto& event : progress.Events())
        EXPECT_LE(event.ProgressPercentage, 100);
    // Each part's values rise and its last one is exactly 100; the next part of the file on that
    // thread starts after it.
    std::map<std::string, int> partsAtHundred;
    for (const auto& [key, values] : percentages) {
        SCOPED_TRACE(key.first);
        ASSERT_FALSE(values.empty());
        EXPECT_TRUE(values.front() > 0) << values.front().ToString();
        for (std::size_t i = 1; i < values.size(); ++i) {
            // A drop is allowed just after a 100, where the next part begins. The values 40, 100,
            // 30, 100 pass as two parts, while 40, 30 fails.
            if (values[i - 1] != 100) {
                EXPECT_TRUE(values[i] > values[i - 1]) << values[i - 1].ToString() << " then " << values[i].ToString();
            }
        }
        // The last value on a thread must be 100 too, as otherwise a part would have ended without
        // reporting its completion.
        EXPECT_TRUE(values.back() == 100) << values.back().ToString();
        // Counting the hundreds over all threads gives the number of finished parts. A part that
        // reported 100 twice would raise the count above the expected one, which the rising check
        // alone would miss.
        partsAtHundred[key.first] += static_cast<int>(std::count(values.begin(), values.end(), Decimal(100)));
    }
    EXPECT_EQ(partsAtHundred, (std::map<std::string, int>{{"small.txt", 1}, {"big/data.bin", 3}, {"pak/chunked.pak", 3}}));
}

TEST(DownloadFilesPipelineTests, SplitsFilesIntoItems)
{
    TempDir dir;
    // The blanks around the second address are deliberate input: RangeServers() has to return the
    // text unchanged, as the configuration gave it.
    auto ranged = std::make_shared<StaticConfiguration>(std::vector<std::string>{"http://a/", " http://b/ "},
                                                        std::set<std::string>{" http://b/ "});
    auto plain = std::make_shared<StaticConfiguration>(std::vector<std::string>{"http://a/"}, std::set<std::string>{});
    DownloadFilesPipeline withRanges(ranged, dir.Path().string());
    DownloadFilesPipeline withoutRanges(plain, dir.Path().string());
    EXPECT_EQ(withRanges.RangeServers(), std::vector<std::string>{" http://b/ "});

    // Sets just the fields that splitting needs here. No server is contacted in this test, so the
    // addresses need not answer.
    const auto file = [](std::int64_t downloadSize) {
        PatchFile f;
        f.Path = "data/file.bin";
        f.DownloadUrl = "files/file.bin.gz";
        f.DownloadSize = downloadSize;
        return f;
    };
    // The rows sit on the edges of the split. One byte over the limit gives a second range of a
    // single byte. 3 GiB + 5 is 307.2 ranges, rounded up to 308, and its last start of
    // 3,219,128,320 no longer fits 32 bits. The largest accepted size still has to split without
    // overflow, into 104,858 ranges.
    const struct {
        std::int64_t downloadSize;
        bool rangeServers;
        std::int64_t ranges; // 0: one whole item
        std::int64_t lastStart;
    } cases[] = {
        {MiB10, true, 0, 0},
        {MiB10 + 1, true, 2, MiB10},
        {25'000'000, true, 3, 20'971'520},
        {3LL * 1024 * 1024 * 1024 + 5, true, 308, 307 * MiB10},
        {25'000'000, false, 0, 0},
        {Updater::Core::Extensions::SizeGuard::MaxSize, true, 104'858, 104'857 * MiB10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.downloadSize);
        auto& pipeline = c.rangeServers ? withRanges : withoutRanges;
        const auto items = DownloadFilesPipelineTestPeer::PrepareDownloadChunks(pipeline, file(c.downloadSize));
        if (c.ranges == 0) {
            ASSERT_EQ(items.size(), 1u);
            ASSERT_NE(dynamic_cast<const DownloadDto*>(items[0].get()), nullptr);
            EXPECT_EQ(items[0]->Index(), 0);
            EXPECT_EQ(items[0]->TargetPath(), (dir / ".updater/data/file.bin.gz").make_preferred().string());
            // A whole item has no range fields, and the server comparison at the end of the loop
            // needs two items.
            continue;
        }
        ASSERT_EQ(static_cast<std::int64_t>(items.size()), c.ranges);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto* range = dynamic_cast<const DownloadRangeDto*>(items[i].get());
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(range->Index(), static_cast<std::int32_t>(i));
            EXPECT_EQ(range->RangesCount(), c.ranges);
            EXPECT_EQ(range->Start(), static_cast<std::int64_t>(i) * MiB10);
            // The end is inclusive and cut at the file's size. For 25,000,000 bytes the third
            // range starts at 20,971,520 and ends at 24,999,999, not at 31,457,279.
            EXPECT_EQ(range->End(), std::min(range->Start() + MiB10, c.downloadSize) - 1);
            EXPECT_EQ(range->TargetPath(), (dir / ".updater/data/file.bin.gz" / (std::to_string(i) + ".part")).make_preferred().string());
        }
        EXPECT_EQ(dynamic_cast<const DownloadRangeDto&>(*items.back()).Start(), c.lastStart);
        // Every item takes the next server of the rotation, whatever its range support.
        EXPECT_NE(items[0]->Server(), items[1]->Server());
    }

    // Chunks: part files by position, part keys by Id.
    PatchFile chunked = file(100);
    // Listed chunks win over the size: 100 bytes would otherwise be one whole item. The Ids 5 and
    // 7 leave a gap on purpose, so the second chunk has Index 7 but is written to 1.part, and
    // mixing up Id and position would show.
    chunked.Chunks = std::vector<FileChunk>{{.Id = 5, .Hash = "1", .Size = 60}, {.Id = 7, .Hash = "2", .Size = 40}};
    const auto items = DownloadFilesPipelineTestPeer::PrepareDownloadChunks(withRanges, chunked);
    ASSERT_EQ(items.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& chunk = dynamic_cast<const DownloadChunkDto&>(*items[i]);
        EXPECT_EQ(chunk.Index(), i == 0 ? 5 : 7);
        EXPECT_EQ(chunk.ChunksCount(), 2);
        EXPECT_EQ(chunk.TargetPath(), (dir / ".updater/data/file.bin.gz" / (std::to_string(i) + ".part")).make_preferred().string());
    }
    // The folder for the parts is made while the items are prepared; no transfer has run in this
    // test.
    EXPECT_TRUE(fs::is_directory(dir / ".updater/data/file.bin.gz"));
}

// Sizes that cannot be real (negative, or beyond what the range arithmetic is made for) are refused
// file by file: logged, no item and no request for the file, and the other files of the run are
// downloaded and counted as usual.
TEST(DownloadFilesPipelineTests, ImpossibleSizesAreRefusedFileByFile)
{
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t Limit = Updater::Core::Extensions::SizeGuard::MaxSize;
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "good.bin", .Size = 30'000'000, .Seed = 1},
                           ClientFile{.Path = "after.bin", .Size = 200'000, .Seed = 2}});
    FileServerFixture fixture(release);
    const PatchFile good = EntryFor(release.File(1, "good.bin"));
    const PatchFile after = EntryFor(release.File(1, "after.bin"));
    // Size, DownloadSize and the chunk sizes are each checked. The chunk rows cover more than
    // single values: Limit and 1 are acceptable apart but exceed the limit together, three times
    // Max would overflow a plain sum, and 10 and -1 add up to a plausible 9 although one is
    // negative. Limit itself is accepted, as the split test shows.
    const struct {
        std::int64_t size;
        std::int64_t downloadSize;
        std::vector<std::int64_t> chunks;
    } cases[] = {
        {1, Max, {}},
        {1, Max - 1, {}},
        {1, Limit + 1, {}},
        {1, -1, {}},
        {1, Min, {}},
        {Max, 1000, {}},
        {-1, 1000, {}},
        {Min, 1000, {}},
        {1, 1000, {Max}},
        {1, 1000, {Limit, 1}},
        {1, 1000, {Max, Max, Max}},
        {1, 1000, {10, -1}},
    };
    // The refused entries stand between two good ones, so a refusal that ended the input would
    // lose after.bin.
    std::vector<PatchFile> files{good};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Starts from the good entry, so apart from its name just the sizes under test differ and
        // nothing else can cause the refusal.
        PatchFile file = good;
        file.Path = "bad" + std::to_string(i) + ".bin";
        file.Size = cases[i].size;
        file.DownloadSize = cases[i].downloadSize;
        if (!cases[i].chunks.empty()) {
            file.Chunks.emplace();
            // The Id is taken from the list's length before the push, which numbers the chunks 0,
            // 1, 2.
            for (const std::int64_t size : cases[i].chunks)
                file.Chunks->push_back(FileChunk{.Id = static_cast<std::int32_t>(file.Chunks->size()), .Hash = "1", .Size = size});
        }
        files.push_back(file);
    }
    files.push_back(after);
    TempDir dir;
    LogCapture log;

    const DownloadRun run = RunDownload(ConfigurationFor(fixture), dir.Path(), files);

    EXPECT_FALSE(run.Error);
    // A multiset ignores the order of the lines but keeps duplicates, so a file refused twice
    // would fail the comparison.
    std::multiset<std::string> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        expected.insert("Impossible size refused for file bad" + std::to_string(i) + ".bin");
    const auto errors = log.Messages(LogLevel::Error);
    EXPECT_EQ(std::multiset<std::string>(errors.begin(), errors.end()), expected);
    std::set<std::string> batches;
    for (const auto& batch : run.Batches)
        batches.insert(*batch->File->Path);
    EXPECT_EQ(batches, (std::set<std::string>{"good.bin", "after.bin"}));
    ASSERT_EQ(run.Finished.size(), 1u);
    EXPECT_EQ(run.Finished[0].FilesCount, 2);
    // 30,200,000 in all: the refused sizes must not enter the sum, where a single Max would
    // overflow it.
    EXPECT_EQ(run.Finished[0].TotalSize, good.Size + after.Size);
    // The refused entries name the same download: only the good file's three ranges were asked for.
    EXPECT_EQ(RequestsFor(fixture, "files/1/good.bin.gz"), 3u);
}

// The server cuts the first reply after 100,000 bytes and answers normally from then on. The
// second try has to begin the part afresh: bytes kept from the first try would make it longer than
// the download.
TEST(DownloadFilesPipelineTests, RetriesADroppedBody)
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "a.bin", .Size = 500'000, .Seed = 4}});
    FileServerFixture fixture(release, 1);
    ServerBehaviour drop;
    drop.DropAfter = 100'000;
    drop.Times = 1;
    fixture.Server(0).SetBehaviour(fixture.ServedPath("files/1/a.bin.gz"), drop);
    TempDir dir;
    LogCapture log;

    const DownloadRun run = RunDownload(ConfigurationFor(fixture), dir.Path(), {EntryFor(release.File(1, "a.bin"))});

    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{"Failed to download file a.bin, attempt 1/3"});
    // One request for the dropped reply and one for the retry. With a single server, both are
    // counted in the same place.
    EXPECT_EQ(RequestsFor(fixture, "files/1/a.bin.gz"), 2u);
    ASSERT_EQ(run.Batches.size(), 1u);
    EXPECT_TRUE(JoinedParts(run.Batches[0]) == *release.File(1, "a.bin").Download);
    ASSERT_EQ(run.Finished.size(), 1u);
    EXPECT_EQ(run.Finished[0].FilesCount, 1);
}

// A file whose parts did not all arrive is not handed on to decompression: one Error line names
// the file and its failed parts, and the attempt lines name the chunk or range that failed.
TEST(DownloadFilesPipelineTests, GivesUpAfterThreeTriesAndHandsOnOnlyCompleteFiles)
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "good.bin", .Size = 1000, .Seed = 5},
                           ClientFile{.Path = "badhash.bin", .Size = 1000, .Seed = 6},
                           ClientFile{.Path = "missing.bin", .Size = 1000, .Seed = 7},
                           ClientFile{.Path = "chunked.bin", .Size = 30'000, .Seed = 8, .ChunkCount = 3},
                           ClientFile{.Path = "nochunk.bin", .Size = 30'000, .Seed = 11, .ChunkCount = 3},
                           ClientFile{.Path = "ranged.bin", .Size = MiB10 + 1000, .Seed = 12}});
    FileServerFixture fixture(release, 1);
    fixture.Server(0).RemoveFile(fixture.ServedPath("files/1/missing.bin.gz"));
    fixture.Server(0).RemoveFile(fixture.ServedPath("files/1/nochunk.bin.gz/2.chunk"));
    fixture.Server(0).SetBehaviour(fixture.ServedPath("files/1/ranged.bin.gz"), ServerBehaviour::Fail(500));
    TempDir dir;
    LogCapture log;

    PatchFile badHash = EntryFor(release.File(1, "badhash.bin"));
    // The server still delivers the right bytes; just the expected checksum is changed, so each
    // try receives a full body and is then rejected.
    badHash.DownloadHash = "1234ABCD";
    PatchFile badChunk = EntryFor(release.File(1, "chunked.bin"));
    (*badChunk.Chunks)[1].Hash = "1234ABCD";
    const DownloadRun run = RunDownload(ConfigurationFor(fixture), dir.Path(),
                                        {EntryFor(release.File(1, "good.bin")), badHash,
                                         EntryFor(release.File(1, "missing.bin")), badChunk,
                                         EntryFor(release.File(1, "nochunk.bin")), EntryFor(release.File(1, "ranged.bin"))});

    EXPECT_FALSE(run.Error);
    // A checksum mismatch uses up a try like a failed transfer does, hence one line for each of
    // the three tries.
    EXPECT_EQ(log.Count(LogLevel::Error, "Checksum mismatch for file badhash.bin"), 3);
    EXPECT_EQ(log.Count(LogLevel::Error, "Checksum mismatch for file chunked.bin"), 3);
    const std::string rangedEnd = std::to_string(release.File(1, "ranged.bin").Download->size() - 1);
    // Each try is logged under its own number. A part of a split file adds its chunk Id or byte
    // range, while a whole download adds nothing.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::string of = ", attempt " + std::to_string(attempt) + "/3";
        EXPECT_EQ(log.Count(LogLevel::Error, "Failed to download file missing.bin" + of), 1);
        EXPECT_EQ(log.Count(LogLevel::Error, "Failed to download file nochunk.bin (chunk 2)" + of), 1);
        EXPECT_EQ(log.Count(LogLevel::Error, "Failed to download file ranged.bin (range 0-10485759)" + of), 1);
        EXPECT_EQ(log.Count(LogLevel::Error, "Failed to download file ranged.bin (range 10485760-" + rangedEnd + ")" + of), 1);
    }
    const std::string incomplete = " is incomplete and is not decompressed; failed: ";
    EXPECT_EQ(log.Count(LogLevel::Error, "File badhash.bin" + incomplete + "the whole download"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "File missing.bin" + incomplete + "the whole download"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "File chunked.bin" + incomplete + "chunk 1"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "File nochunk.bin" + incomplete + "chunk 2"), 1);
    // Both ranges failed, yet the file gets a single line that lists them in order. The first
    // range's failure did not keep the second from being tried.
    EXPECT_EQ(log.Count(LogLevel::Error, "File ranged.bin" + incomplete + "range 0-10485759, range 10485760-" + rangedEnd), 1);
    EXPECT_EQ(RequestsFor(fixture, "files/1/badhash.bin.gz"), 3u);
    EXPECT_EQ(RequestsFor(fixture, "files/1/missing.bin.gz"), 3u);
    // Retries are made per item, so the one bad chunk is asked for three times by itself.
    EXPECT_EQ(RequestsFor(fixture, "files/1/chunked.bin.gz/1.chunk"), 3u);

    // Only the good file is handed on and counted.
    ASSERT_EQ(run.Batches.size(), 1u);
    // A file with even one failed part is held back as a whole: chunked.bin and nochunk.bin each
    // had just one bad chunk and still give no batch.
    EXPECT_EQ(run.Batches[0]->File->Path, "good.bin");
    ASSERT_EQ(run.Finished.size(), 1u);
    EXPECT_EQ(run.Finished[0].FilesCount, 1);
    EXPECT_EQ(run.Finished[0].TotalSize, 1000);
}

// The server answers a range request with the whole file. A part must stop at its range's length
// even then, because the reply has more bytes than were asked for.
TEST(DownloadFilesPipelineTests, ServerIgnoringRangeNeverMakesAPartLongerThanItsRange)
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "big.bin", .Size = 12'000'000, .Seed = 9}});
    FileServerFixture fixture(release, 1);
    ServerBehaviour ignoreRange;
    ignoreRange.IgnoreRange = true;
    fixture.Server(0).SetDefaultBehaviour(ignoreRange);
    TempDir dir;
    LogCapture log;

    const DownloadRun run = RunDownload(ConfigurationFor(fixture), dir.Path(), {EntryFor(release.File(1, "big.bin"))});

    const std::string& download = *release.File(1, "big.bin").Download;
    ASSERT_EQ(run.Batches.size(), 1u);
    // Two parts although each reply carried the full body: the split is decided from the listed
    // size before a server answers.
    ASSERT_EQ(KeysOf(run.Batches[0]), (std::vector<std::int32_t>{0, 1}));
    // Each part holds the first bytes of the whole reply, cut at its range's length.
    EXPECT_TRUE(ReadAll(run.Batches[0]->Chunks->at(0)->TargetPath()) == download.substr(0, MiB10));
    // The second part is as long as the rest after the first 10,485,760 bytes. A download of
    // 12,000,000 bytes, for example, would give it 1,514,240.
    EXPECT_TRUE(ReadAll(run.Batches[0]->Chunks->at(1)->TargetPath()) ==
                download.substr(0, download.size() - static_cast<std::size_t>(MiB10)));
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
}

// Wires both pipelines by hand with one shared stop token. The stop comes from the first progress
// event, well before 4,000,000 bytes have arrived, so the file is still incomplete and must reach
// neither the count nor the target.
TEST(DownloadFilesPipelineTests, CancellationEndsTheRunCancelledWithoutATarget)
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "game/big.bin", .Size = 4'000'000, .Seed = 10}});
    FileServerFixture fixture(release, 1);
    TempDir dir;
    std::stop_source stop;

    DownloadFilesPipeline download(ConfigurationFor(fixture), dir.Path().string(), stop.get_token());
    DecompressPipeline decompress(dir.Path().string(), stop.get_token());
    // Linked before anything is posted, so that the cancelled end of the download also reaches the
    // decompression stage.
    download.LinkTo(decompress.Input());
    auto subscription = download.ProgressChanged.Subscribe(
        [&](const void*, const Updater::Core::Events::ProgressEventArgs&) { stop.request_stop(); });

    Updater::Core::Dataflow::DataflowBlock::Post<DownloadFilesPipeline::InputFile>(
        *download.Input(), EntryFor(release.File(1, "game/big.bin")));
    download.Input()->Complete();

    EXPECT_TRUE(Holds<OperationCanceledException>(ErrorOf(download.WaitComplete())));
    EXPECT_TRUE(Holds<OperationCanceledException>(ErrorOf(decompress.Completion())));
    // WaitComplete can end while a transfer is still inside its step. Waiting for the stages first
    // keeps the checks below from racing with it, and keeps the handler from running after the
    // locals it refers to are gone.
    DownloadFilesPipelineTestPeer::WaitForStages(download);
    EXPECT_EQ(download.DownloadedFiles(), 0);
    EXPECT_FALSE(fs::exists(dir / "game/big.bin"));
    EXPECT_FALSE(fs::exists(dir / ".updater/game/big.bin.tmp"));
}

TEST(DownloadFilesPipelineTests, ArgumentsMissingServersAndEmptyInput)
{
    TempDir dir;
    auto none = std::make_shared<StaticConfiguration>(std::vector<std::string>{}, std::set<std::string>{});
    // Runs the call and returns the parameter name of the ArgumentException, or "no error" when
    // nothing is thrown.
    const auto paramOf = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const ArgumentException& e) {
            return e.ParamName();
        }
        return "no error";
    };
    EXPECT_EQ(paramOf([&] { DownloadFilesPipeline(nullptr, dir.Path().string()); }), "configuration");
    EXPECT_EQ(paramOf([&] { DownloadFilesPipeline(none, std::nullopt); }), "directory");
    // An empty directory is refused like a missing one. The next line shows that an empty server
    // list is accepted by the constructor; it matters only once there is a file to download.
    EXPECT_EQ(paramOf([&] { DownloadFilesPipeline(none, std::string()); }), "directory");
    EXPECT_EQ(paramOf([&] { DownloadFilesPipeline(none, dir.Path().string()).LinkTo(nullptr); }), "target");

    LogCapture log;
    PatchFile file;
    file.Path = "a.txt";
    file.DownloadUrl = "files/a.txt.gz";
    file.DownloadSize = 10;
    // With files to fetch but no server configured, the run gives one warning and ends normally.
    // It raises no finished event, so a caller cannot rely on that event to learn that the run is
    // over.
    const DownloadRun noServers = RunDownload(none, dir.Path(), {file});
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"WRN No file servers available"});
    EXPECT_TRUE(noServers.Batches.empty());
    EXPECT_TRUE(noServers.Finished.empty());
    EXPECT_FALSE(noServers.Error);

    // Nothing to download: every stage completes, the target too, and no event is raised.
    const DownloadRun empty = RunDownload(none, dir.Path(), {});
    EXPECT_FALSE(empty.Error);
    EXPECT_TRUE(empty.Finished.empty());

    // No server left in the rotation: Input ends with the error (and passes it to the Downloader),
    // yet the pipeline ends normally.
    auto broken = std::make_shared<StaticConfiguration>(std::vector<std::string>{"http://127.0.0.1:1/"},
                                                        std::set<std::string>{});
    // The configuration does list a server, so this is not the empty list above: the failure comes
    // when an item asks the rotation for its server and gets none.
    broken->AllBroken = true;
    const DownloadRun noRotation = RunDownload(broken, dir.Path(), {file});
    EXPECT_EQ(MessageOf<InvalidOperationException>(noRotation.Stages.Input), "No servers available");
    EXPECT_EQ(MessageOf<InvalidOperationException>(noRotation.Stages.Downloader), "No servers available");
    // The error stays with the two stages. A caller that looks just at the pipeline's own result
    // sees a normal end with no batches.
    EXPECT_FALSE(noRotation.Error);
    EXPECT_TRUE(noRotation.Batches.empty());
    EXPECT_TRUE(noRotation.Finished.empty());
}

// After a stop request the Batcher ends at once, while a transfer may still be inside its step:
// WhenStopped ends only once that transfer has left.
TEST(DownloadFilesPipelineTests, WhenStoppedWaitsForTheTransferUnderWay)
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "big.bin", .Size = 4'000'000, .Seed = 13}});
    FileServerFixture fixture(release, 1);
    TempDir dir;
    std::stop_source stop;
    TestSupport::Gates gates({0});

    // stop and gates are declared before the pipeline because the handler uses both by reference
    // from a transfer thread.
    DownloadFilesPipeline download(ConfigurationFor(fixture), dir.Path().string(), stop.get_token());
    Collector<DownloadFilesPipeline::BatchPtr> collector;
    download.LinkTo(collector.Block());
    auto subscription = download.ProgressChanged.Subscribe([&](const void*, const Updater::Core::Events::ProgressEventArgs&) {
        // The first event requests the stop and then waits at the gate, which holds its transfer
        // inside the step. Later events return at once, so the gate is entered a single time.
        if (stop.stop_requested())
            return;
        stop.request_stop();
        gates.Enter(0);
    });
    Updater::Core::Dataflow::DataflowBlock::Post<DownloadFilesPipeline::InputFile>(*download.Input(),
                                                                                    EntryFor(release.File(1, "big.bin")));
    download.Input()->Complete();

    // Waits until the handler is at the gate. From here on the stop has been requested and the
    // transfer is certain to be under way, so the checks below do not depend on timing.
    gates.WaitStarted({0});
    EXPECT_TRUE(Holds<OperationCanceledException>(ErrorOf(download.WaitComplete())));
    const QFuture<void> stopped = download.WhenStopped();
    // The run has already ended as cancelled, but the transfer is still held at the gate, so
    // WhenStopped cannot have finished.
    EXPECT_FALSE(stopped.isFinished());
    // The gate has to open before the future is waited for; in the other order the test would
    // never end. WhenStopped then finishes without an error, although the run itself was
    // cancelled.
    gates.Open(0);
    EXPECT_FALSE(ErrorOf(stopped));
}

TEST(DownloadFilesPipelineTests, WritesAOneBlockBodyWithoutAPoolTaskAndLongerBodiesInOrder)
{
    // The last block of a body has no read left to overlap its write, so a body of one block takes
    // no task of the pool; a longer body writes its blocks in order, each beside the next read.
    struct Case {
        const char* name;
        int files;
        std::int64_t size;
        // Chooses the bound on started tasks: about one per block when true, fewer than the number
        // of files when false.
        bool overlapped;
    };
    for (const Case& c : {Case{"one block", 24, 20'000, false}, Case{"many blocks", 1, 600'000, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<ClientFile> clientFiles;
        // The cast is needed because a braced initialiser does not allow narrowing an int variable
        // to an unsigned type.
        for (int i = 0; i < c.files; ++i)
            clientFiles.push_back(ClientFile{.Path = "f" + std::to_string(i) + ".bin", .Size = c.size, .Seed = static_cast<std::uint64_t>(i)});
        TestRelease release;
        release.AddVersion(1, clientFiles);
        FileServerFixture fixture(release, 1);
        TempDir dir;
        LogCapture log;
        std::vector<PatchFile> files;
        for (const auto& file : release.Files(1))
            files.push_back(EntryFor(file));

        // Read after the servers are up, so just the run is measured. RunDownload builds its
        // pipeline inside this span, so tasks started for that count as well.
        const std::uint64_t tasksBefore = Updater::Core::Common::Tasks::StartedCount();
        const DownloadRun run = RunDownload(ConfigurationFor(fixture), dir.Path(), files);
        const std::uint64_t tasks = Updater::Core::Common::Tasks::StartedCount() - tasksBefore;

        EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
        ASSERT_EQ(run.Batches.size(), static_cast<std::size_t>(c.files));
        for (const auto& file : release.Files(1)) {
            const auto* batch = FindBatch(run, file.Path);
            ASSERT_NE(batch, nullptr) << file.Path;
            // Blocks written in the wrong order would leave the length right but the content
            // wrong, so the bytes are compared and not just the size.
            EXPECT_TRUE(JoinedParts(*batch) == *file.Download) << file.Path;
        }
        const std::size_t downloadSize = release.Files(1).front().Download->size();
        if (c.overlapped) {
            // Checks the premise of the row: with more than three buffers of data, the bound below
            // asks for at least two tasks.
            ASSERT_GT(downloadSize, 3 * DownloadFilesPipeline::TransferBufferSize);
            // The last block needs no task, hence the - 1: a body of exactly four buffers asks for
            // at least three tasks.
            EXPECT_GE(tasks, downloadSize / DownloadFilesPipeline::TransferBufferSize - 1);
        } else {
            // Again the premise first: a body that filled the buffer could need a second read, and
            // the row would no longer test a single block.
            ASSERT_LT(downloadSize, DownloadFilesPipeline::TransferBufferSize);
            // One write task per file would already reach 24. Staying below that leaves some room
            // for tasks the run needs for other work.
            EXPECT_LT(tasks, static_cast<std::uint64_t>(c.files));
        }
    }
}
