#include "Support/Deadline.h"
#include "Support/LogCapture.h"
#include "Support/RecordingTarget.h"
#include "Support/TempDir.h"
#include "Support/Unprivileged.h"

#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Pipelines/CheckFilesPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Updater::Core;
using Events::PatchPipelineFinishEventArgs;
using Events::PatchPipelineStartEventArgs;
using Events::ProgressEventArgs;
using Logging::LogLevel;
using Models::Patches::PatchFile;
using Pipelines::CheckFilesPipeline;

namespace {

// Upper-case digits without leading zeros, so a checksum of 0xAB is listed as "AB" and the
// pipeline has to compare values of such shortened texts.
std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Repeatable bytes: the same seed and size give the same data, and another seed shifts each byte.
// So 'c' and 'd' at equal size differ only in checksum, not in length.
std::string Content(std::size_t size, char seed)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(seed + i * 31 + i / 7);
    return data;
}

// Everything the events say, collected from any thread.
struct Recorder {
    // Guards the fields the handlers fill, since events can arrive on several threads at once.
    // Tests that read the fields directly do so after awaiting the pipeline.
    std::mutex mutex;
    std::optional<PatchPipelineStartEventArgs> start;
    std::vector<PatchPipelineFinishEventArgs> finishes;
    std::vector<ProgressEventArgs> progress;
    // Once true it stays true: it records that at least one progress event arrived while no start
    // had been stored.
    bool progressBeforeStart = false;

    // The handlers capture this, so the recorder must stay in place and outlive the events of the
    // pipeline.
    void Listen(CheckFilesPipeline& pipeline)
    {
        subscriptions.push_back(pipeline.PipelineStarted.Subscribe([this](const void*, const PatchPipelineStartEventArgs& e) {
            std::lock_guard lock(mutex);
            start = e;
        }));
        subscriptions.push_back(pipeline.PipelineFinished.Subscribe([this](const void*, const PatchPipelineFinishEventArgs& e) {
            std::lock_guard lock(mutex);
            finishes.push_back(e);
        }));
        subscriptions.push_back(pipeline.ProgressChanged.Subscribe([this](const void*, const ProgressEventArgs& e) {
            std::lock_guard lock(mutex);
            progressBeforeStart |= !start.has_value();
            progress.push_back(e);
        }));
    }

    // Adds ProcessedSize, the bytes new in each event, and not the running FileProcessedSize. For
    // big.bin that is 40960 + 40960 + 7 = 81927.
    std::int64_t ProcessedTotal()
    {
        std::lock_guard lock(mutex);
        std::int64_t total = 0;
        for (const auto& e : progress)
            total += e.ProcessedSize;
        return total;
    }

    std::vector<ProgressEventArgs> ProgressOf(const std::string& name)
    {
        std::lock_guard lock(mutex);
        std::vector<ProgressEventArgs> out;
        for (const auto& e : progress)
            if (e.FileName == name)
                out.push_back(e);
        return out;
    }

    // Holds the subscription handles. As the last member it is destroyed first, while the mutex
    // and lists used by the handlers still exist.
    std::vector<Common::Subscription> subscriptions;
};

class CheckFilesPipelineTest : public ::testing::Test {
protected:
    // A local file with `content` and its patch-list entry; the entry's size and hash describe
    // `listed` (the content itself by default). A null content leaves the file missing.
    PatchFile Entry(const std::string& path, const std::optional<std::string>& content,
                    const std::optional<std::string>& listed = std::nullopt, std::int64_t downloadSize = 1000)
    {
        if (content) {
            const auto full = client_ / path;
            std::filesystem::create_directories(full.parent_path());
            // The unnamed stream closes at the end of this statement, so the data is complete on
            // disk before the pipeline reads it.
            std::ofstream(full, std::ios::binary) << *content;
        }
        // Picks the listed content, else the local one, else 777 bytes of filler, which is why a
        // missing file has a listed size of 777. The reference extends the life of the temporary
        // string.
        const std::string& described = listed ? *listed : content ? *content : std::string(777, 'x');
        PatchFile file;
        file.Path = path;
        file.Size = static_cast<std::int64_t>(described.size());
        file.Hash = Hex(Common::Crc32::Compute(described));
        file.DownloadSize = downloadSize;
        file.DownloadUrl = path + ".gz";
        return file;
    }

    // Runs the pipeline over the files and gives the files it hands on.
    std::vector<PatchFile> Run(CheckFilesPipeline& pipeline, const std::vector<PatchFile>& files,
                               std::stop_token token = {})
    {
        auto sink = std::make_shared<TestSupport::RecordingTarget<std::optional<PatchFile>>>();
        pipeline.LinkTo(sink);
        TestSupport::Await(pipeline.CheckDirectory(client_.Path().string(), files, token));
        TestSupport::Await(pipeline.WaitComplete());
        std::vector<PatchFile> fetched;
        for (const auto& file : sink->Messages())
            fetched.push_back(file.value());
        return fetched;
    }

    // An empty list means no soft checks. It differs from std::nullopt, which the constructor
    // refuses.
    static std::vector<QRegularExpression> NoSoftCheck() { return {}; }

    static std::vector<QRegularExpression> SoftCheck()
    {
        // A file matching this path pattern only has to exist: config/user.cfg has 10 bytes
        // against 20 listed and is kept, while config/absent.cfg is missing and is fetched.
        return {QRegularExpression("^config/.*\\.cfg$", QRegularExpression::CaseInsensitiveOption)};
    }

    TestSupport::TempDir client_;
};

} // namespace

// Current, missing, resized, wrong-checksum, soft-check, zero-length and multi-read files, and a
// hash text that is not hexadecimal: the progress adds up to the start total, and the files to fetch
// leave in list order.
TEST_F(CheckFilesPipelineTest, ProgressAddsUpToTheStartTotal)
{
    TestSupport::LogCapture log;
    const std::vector<PatchFile> files = {
        Entry("current.bin", Content(100000, 'a')),
        Entry("missing.bin", std::nullopt, std::nullopt, 11),
        Entry("sub/resized.bin", Content(300, 'b'), Content(400, 'b'), 22),
        Entry("sub/wrong.bin", Content(50000, 'c'), Content(50000, 'd'), 33),
        Entry("config/user.cfg", Content(10, 'e'), Content(20, 'e')),
        Entry("config/absent.cfg", std::nullopt, std::nullopt, 44),
        Entry("empty.bin", std::string()),
        Entry("big.bin", Content(2 * 40960 + 7, 'f')),
        [&] {
            auto file = Entry("badhash.bin", Content(1000, 'g'), std::nullopt, 55);
            // Not hexadecimal, so the comparison fails with an error although the local content is
            // what the entry was built from. The file is then fetched like a wrong one.
            file.Hash = "zz";
            return file;
        }(),
    };
    Recorder events;
    CheckFilesPipeline pipeline(SoftCheck(), {});
    events.Listen(pipeline);

    const auto fetched = Run(pipeline, files);

    std::vector<std::string> names;
    for (const auto& file : fetched)
        names.push_back(*file.Path);
    // List order must hold even though the files are validated in parallel with the start totals
    // and differ greatly in size.
    EXPECT_EQ(names, (std::vector<std::string>{"missing.bin", "sub/resized.bin", "sub/wrong.bin", "config/absent.cfg",
                                               "badhash.bin"}));
    EXPECT_EQ(fetched[0], files[1]);

    ASSERT_TRUE(events.start.has_value());
    // An existing file counts with its size on disk, so resized.bin adds 300 and not the listed
    // 400, and user.cfg adds 10 and not 20. Each of the two missing files adds its listed 777.
    const std::int64_t localTotal = 100000 + 777 + 300 + 50000 + 10 + 777 + 0 + (2 * 40960 + 7) + 1000;
    EXPECT_EQ(events.start->TotalSize, localTotal);
    EXPECT_EQ(events.start->FilesCount, 9);
    EXPECT_EQ(events.ProcessedTotal(), localTotal);
    ASSERT_EQ(events.finishes.size(), 1u);
    // The finish event sums the download sizes of the five fetched files, 11 + 22 + 33 + 44 + 55 =
    // 165, and not their sizes on disk.
    EXPECT_EQ(events.finishes[0], (PatchPipelineFinishEventArgs{11 + 22 + 33 + 44 + 55, 5}));

    // Files settled without reading their content report once: the full size as both new and
    // running amount, at 100 percent.
    const auto one = [](const std::string& name, std::int64_t size) {
        return std::vector<ProgressEventArgs>{{name, size, size, 100}};
    };
    EXPECT_EQ(events.ProgressOf("missing.bin"), one("missing.bin", 777));
    EXPECT_EQ(events.ProgressOf("sub/resized.bin"), one("sub/resized.bin", 300));
    EXPECT_EQ(events.ProgressOf("config/user.cfg"), one("config/user.cfg", 10));
    EXPECT_EQ(events.ProgressOf("config/absent.cfg"), one("config/absent.cfg", 777));
    // With zero bytes there is nothing to report, and no percentage of zero has to be worked out.
    EXPECT_TRUE(events.ProgressOf("empty.bin").empty());

    const auto big = events.ProgressOf("big.bin");
    // Content is read in blocks of 40960 bytes, so 81927 bytes give two full blocks and a rest of
    // 7, with the percentage rising to exactly 100.
    ASSERT_EQ(big.size(), 3u);
    EXPECT_EQ(big[0].FileProcessedSize, 40960);
    EXPECT_EQ(big[0].ProcessedSize, 40960);
    EXPECT_EQ(big[2].ProcessedSize, 7);
    EXPECT_GT(big[0].ProgressPercentage, Common::Decimal(0));
    EXPECT_LT(big[0].ProgressPercentage, big[1].ProgressPercentage);
    EXPECT_EQ(big[2].ProgressPercentage, Common::Decimal(100));

    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{"Error while validating CRC32 for file badhash.bin"});
    EXPECT_TRUE(log.Events()[0].Exception);
}

TEST_F(CheckFilesPipelineTest, UnreadableFileIsFetchedAndCountedInFull)
{
    RUN_BODY_AS_UNPRIVILEGED_USER();
    TestSupport::LogCapture log;
    const auto file = Entry("locked.bin", Content(5000, 'h'), std::nullopt, 66);
#ifdef _WIN32
    // Held open with no sharing: every other opening of the file fails.
    const HANDLE exclusive = CreateFileW((client_ / "locked.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{exclusive};
#else
    ::chmod((client_ / "locked.bin").c_str(), 0);
    if (std::ifstream(client_ / "locked.bin"))
        GTEST_SKIP() << "this user reads files without read permission";
#endif
    Recorder events;
    CheckFilesPipeline pipeline(NoSoftCheck(), {});
    events.Listen(pipeline);

    EXPECT_EQ(Run(pipeline, {file}), std::vector<PatchFile>{file});
    EXPECT_EQ(events.ProgressOf("locked.bin"), (std::vector<ProgressEventArgs>{{"locked.bin", 5000, 5000, 100}}));
    EXPECT_EQ(events.start->TotalSize, 5000);
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{"Error while validating CRC32 for file locked.bin"});
}

TEST_F(CheckFilesPipelineTest, FinishEventWithNothingToFetch)
{
    Recorder events;
    CheckFilesPipeline pipeline(SoftCheck(), {});
    events.Listen(pipeline);
    EXPECT_TRUE(Run(pipeline, {Entry("a.bin", Content(10, 'a')), Entry("b/c.bin", Content(50000, 'b'))}).empty());
    // The finish event comes even when there is nothing to download, with zero bytes and zero
    // files.
    EXPECT_EQ(events.finishes, (std::vector<PatchPipelineFinishEventArgs>{{0, 0}}));
    EXPECT_EQ(events.ProcessedTotal(), 50010);
}

// The start event is held until a progress event has been delivered: validation runs while the
// start totals are being computed, and nothing depends on the order.
TEST_F(CheckFilesPipelineTest, ProgressMayComeBeforeTheStart)
{
    Recorder events;
    CheckFilesPipeline pipeline(NoSoftCheck(), {});
    std::mutex mutex;
    std::condition_variable progressed;
    bool anyProgress = false;
    bool progressWhileHeld = false;
    // A pipeline that validated nothing before its start event would keep the hold waiting: it
    // gives up after a while, and the test fails.
    auto holdStart = pipeline.PipelineStarted.Subscribe([&](const void*, const PatchPipelineStartEventArgs&) {
        std::unique_lock lock(mutex);
        progressWhileHeld = progressed.wait_for(lock, std::chrono::seconds(30), [&] { return anyProgress; });
    });
    events.Listen(pipeline); // after the hold, so the start is recorded once it is let go
    auto onProgress = pipeline.ProgressChanged.Subscribe([&](const void*, const ProgressEventArgs&) {
        std::lock_guard lock(mutex);
        anyProgress = true;
        progressed.notify_all();
    });

    const std::vector<PatchFile> files = {Entry("a.bin", Content(1000, 'a')), Entry("b.bin", std::nullopt)};
    EXPECT_EQ(Run(pipeline, files).size(), 1u);
    EXPECT_TRUE(progressWhileHeld) << "no progress event came while the start event was held";
    EXPECT_TRUE(events.progressBeforeStart);
    ASSERT_TRUE(events.start.has_value());
    EXPECT_EQ(events.ProcessedTotal(), events.start->TotalSize);
}

TEST_F(CheckFilesPipelineTest, CancellationEndsWaitCompleteWithTheCancellationError)
{
    std::stop_source cancel;
    std::vector<PatchFile> files;
    // Right sizes, wrong bytes: every file is read to its end, and each would be fetched if its
    // validation went on after the stop.
    for (int i = 0; i < 8; ++i)
        files.push_back(Entry("f" + std::to_string(i) + ".bin", Content(200000, static_cast<char>('a' + i)),
                              Content(200000, static_cast<char>('A' + i))));
    Recorder events; // outlives the pipeline, whose destructor waits for the validations
    CheckFilesPipeline pipeline(NoSoftCheck(), cancel.get_token());
    events.Listen(pipeline);
    auto stopOnFirst = pipeline.ProgressChanged.Subscribe([&](const void*, const ProgressEventArgs&) { cancel.request_stop(); });

    auto sink = std::make_shared<TestSupport::RecordingTarget<std::optional<PatchFile>>>();
    pipeline.LinkTo(sink);
    TestSupport::Await(pipeline.CheckDirectory(client_.Path().string(), files, cancel.get_token()));
    EXPECT_THROW(TestSupport::Await(pipeline.WaitComplete()), Common::OperationCanceledException);
    EXPECT_TRUE(sink->Messages().empty());
    EXPECT_TRUE(events.finishes.empty());
    EXPECT_LT(events.ProcessedTotal(), events.start->TotalSize);
}

TEST_F(CheckFilesPipelineTest, ArgumentsAndAnEmptyList)
{
    try {
        CheckFilesPipeline missing(std::nullopt, {});
        ADD_FAILURE();
    } catch (const Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "softCheckRegexes");
    }

    Recorder events;
    CheckFilesPipeline pipeline(NoSoftCheck(), {});
    events.Listen(pipeline);
    try {
        pipeline.LinkTo(nullptr);
        ADD_FAILURE();
    } catch (const Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "target");
    }
    try {
        TestSupport::Await(pipeline.CheckDirectory(std::nullopt, std::vector{Entry("a.bin", "x")}, {}));
        ADD_FAILURE();
    } catch (const Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "directory");
    }
    TestSupport::Await(pipeline.CheckDirectory(std::nullopt, std::vector<PatchFile>{}, {}));
    TestSupport::Await(pipeline.CheckDirectory(client_.Path().string(), std::nullopt, {}));
    EXPECT_FALSE(events.start.has_value());
    EXPECT_FALSE(pipeline.WaitComplete().isFinished()); // nothing was posted, nothing completed
}

// A path that would leave the client folder is refused with a log line and not fetched; the run
// goes on and its progress still adds up.
TEST_F(CheckFilesPipelineTest, PathOutsideTheClientFolderIsRefused)
{
    for (const std::string path : {"../outside.bin", "sub\\..\\..\\outside.bin", "/etc/passwd"}) {
        SCOPED_TRACE(path);
        TestSupport::LogCapture log;
        CheckFilesPipeline pipeline(NoSoftCheck(), {});
        auto file = Entry("inside.bin", Content(10, 'a'));
        file.Path = path;
        std::mutex mutex;
        std::int64_t processed = 0;
        auto progress = pipeline.ProgressChanged.Subscribe([&](const void*, const Events::ProgressEventArgs& e) {
            std::lock_guard lock(mutex);
            processed += e.ProcessedSize;
        });
        auto sink = std::make_shared<TestSupport::RecordingTarget<std::optional<PatchFile>>>();
        pipeline.LinkTo(sink);
        TestSupport::Await(pipeline.CheckDirectory(client_.Path().string(), std::vector{file}, {}));
        TestSupport::Await(pipeline.WaitComplete());
        EXPECT_TRUE(sink->Messages().empty());
        EXPECT_EQ(processed, 10);
        EXPECT_EQ(log.Count(Logging::LogLevel::Error, "Unsafe path refused for file " + path), 1);
    }
}

// Sizes that cannot be real are refused like unsafe paths: neither read nor fetched, logged, and
// counted with the local file's length (or nothing), so the progress still adds up to the start
// total and no sum overflows.
TEST_F(CheckFilesPipelineTest, ImpossibleSizesAreRefused)
{
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    using Models::Patches::FileChunk;
    TestSupport::LogCapture log;
    const auto changed = [](PatchFile file, const std::function<void(PatchFile&)>& change) {
        change(file);
        return file;
    };
    const std::vector<PatchFile> files = {
        changed(Entry("missing-huge.bin", std::nullopt), [](PatchFile& f) { f.Size = Max; }),
        changed(Entry("missing-negative.bin", std::nullopt), [](PatchFile& f) { f.Size = -1; }),
        changed(Entry("huge-download.bin", std::nullopt), [](PatchFile& f) { f.DownloadSize = Max; }),
        changed(Entry("present-huge.bin", Content(123, 'a')), [](PatchFile& f) { f.Size = f.DownloadSize = Max; }),
        changed(Entry("chunks.bin", std::nullopt),
                [](PatchFile& f) {
                    f.Chunks = std::vector<FileChunk>{{.Id = 0, .Hash = "1", .Size = Max}, {.Id = 1, .Hash = "2", .Size = Max}};
                }),
        changed(Entry("up.bin", std::nullopt), [](PatchFile& f) { f.Path = "../up.bin", f.Size = Max; }),
        Entry("missing.bin", std::nullopt),
    };
    Recorder events;
    CheckFilesPipeline pipeline(NoSoftCheck(), {});
    events.Listen(pipeline);

    const auto fetched = Run(pipeline, files);

    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0], files.back());
    ASSERT_TRUE(events.start.has_value());
    EXPECT_EQ(events.start->TotalSize, 123 + 777);
    EXPECT_EQ(events.ProcessedTotal(), 123 + 777);
    ASSERT_EQ(events.finishes.size(), 1u);
    EXPECT_EQ(events.finishes[0], (PatchPipelineFinishEventArgs{1000, 1}));
    EXPECT_EQ(events.ProgressOf("present-huge.bin"), (std::vector<ProgressEventArgs>{{"present-huge.bin", 123, 123, 100}}));

    auto errors = log.Messages(LogLevel::Error);
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{"Impossible size refused for file chunks.bin",
                                                "Impossible size refused for file huge-download.bin",
                                                "Impossible size refused for file missing-huge.bin",
                                                "Impossible size refused for file missing-negative.bin",
                                                "Impossible size refused for file present-huge.bin",
                                                "Unsafe path refused for file ../up.bin"}));
    EXPECT_EQ(pipeline.OutdatedFiles().size(), files.size());
    std::ifstream present(client_ / "present-huge.bin", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(present), {}) == Content(123, 'a'));
}
