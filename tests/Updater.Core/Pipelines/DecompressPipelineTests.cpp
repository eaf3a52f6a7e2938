/*
 * Drives DecompressPipeline over gzip parts laid out in a temporary folder and checks what a run
 * leaves on disk, in the log and in the progress events. MakeBatch turns a generated download into
 * a batch with its parts, RunDecompress passes batches through the pipeline and gives back the
 * error it ended with, and two tests call DeflateFiles directly to watch a single batch step.
 * Decoded data goes to a .tmp file under .updater before it becomes the target, so the tests look
 * at the target, the .tmp file and the parts. A pipeline and its batches must share one directory.
 */
#include "PipelineTestSupport.h"

#include "Updater.Core/Platform/Utf8.h"

#include "Support/Deadline.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace PipelineTests;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::OperationCanceledException;
using Updater::Core::Logging::LogLevel;
using Updater::Core::Pipelines::DecompressPipeline;
using TestSupport::ClientFile;
using TestSupport::LogCapture;
using TestSupport::TempDir;
using TestSupport::TestRelease;

namespace fs = std::filesystem;

namespace {

// Text that compresses, so the gzip data holds real deflate blocks.
std::string Text(std::size_t size, int seed)
{
    std::string text;
    while (text.size() < size)
        text += "line " + std::to_string(seed) + " " + std::to_string(text.size() % 977) + "\n";
    text.resize(size);
    return text;
}

// Copies the paths out in the map's order, so an index into the result is the part's position. It
// reads the batch and not the disk, so it also works after a run has deleted the files.
std::vector<fs::path> PartPaths(const DecompressPipeline::BatchPtr& batch)
{
    std::vector<fs::path> paths;
    for (const auto& [key, item] : *batch->Chunks)
        paths.emplace_back(item->TargetPath());
    return paths;
}

} // namespace

// Four shapes of input go through one run: a file of three gzip members, one cut into parts of
// 1,310,720 bytes, one in parts of 70,000 bytes and one whose target already exists. Members are
// complete gzip streams laid end to end, so a decoder that stopped at the first trailer would
// write a file that is too short.
TEST(DecompressPipelineTests, JoinsPartsDecodesEveryMemberAndInstallsTheTargets)
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "bin/multi.dll", .Size = 2'500'000, .Seed = 1, .GzipMembers = 3},
                           ClientFile{.Path = "data/ranged.bin", .Contents = Text(12'000'000, 2), .GzipMembers = 2},
                           ClientFile{.Path = "chunked.pak", .Size = 300'000, .Seed = 3},
                           ClientFile{.Path = "existing.txt", .Contents = std::string("new contents")}});
    TempDir dir;
    // An older target is in place first, so the run has to replace a file and not merely create
    // one.
    WriteAll(dir / "existing.txt", "old");
    LogCapture log;
    ProgressLog progress;

    const auto& multi = release.File(1, "bin/multi.dll");
    const auto& ranged = release.File(1, "data/ranged.bin");
    const auto& chunked = release.File(1, "chunked.pak");
    const auto& existing = release.File(1, "existing.txt");
    const std::vector<DecompressPipeline::BatchPtr> batches = {
        MakeBatch(dir.Path(), EntryFor(multi), *multi.Download),
        MakeBatch(dir.Path(), EntryFor(ranged), *ranged.Download, 10'485'760 / 8),
        MakeBatch(dir.Path(), EntryFor(chunked), *chunked.Download, 70'000, true),
        MakeBatch(dir.Path(), EntryFor(existing), *existing.Download)};
    std::vector<fs::path> parts;
    for (const auto& batch : batches)
        for (const auto& part : PartPaths(batch))
            parts.push_back(part);

    DecompressPipeline pipeline(dir.Path().string());
    // The handler writes to progress by reference; progress is declared before the pipeline and is
    // therefore destroyed after it.
    auto subscription = pipeline.ProgressChanged.Subscribe(
        [&](const void*, const Updater::Core::Events::ProgressEventArgs& args) { progress.Add(args); });
    EXPECT_FALSE(RunDecompress(pipeline, batches));

    // No line of any level is allowed, so deleting the parts must not have raised a warning
    // either.
    EXPECT_TRUE(log.Lines().empty());
    for (const auto* file : {&multi, &ranged, &chunked, &existing}) {
        SCOPED_TRACE(file->Path);
        // Comparing inside EXPECT_TRUE keeps megabytes of content out of the failure message,
        // where EXPECT_EQ would print both sides.
        EXPECT_TRUE(ReadAll(dir / file->Path) == *file->Contents);
        // Progress counts decoded bytes here, so the sum is the size of the contents and not of
        // the gzip data.
        EXPECT_EQ(progress.ProcessedFor(file->Path), static_cast<std::int64_t>(file->Contents->size()));
        EXPECT_FALSE(fs::exists(dir / ".updater" / (file->Path + ".tmp")));
    }
    for (const auto& part : parts)
        EXPECT_FALSE(fs::exists(part)) << part;

    // One event per decoded buffer of up to 10 MiB; the percentage reaches 100.
    std::vector<Updater::Core::Events::ProgressEventArgs> rangedEvents;
    for (const auto& event : progress.Events())
        if (event.FileName == "data/ranged.bin")
            rangedEvents.push_back(event);
    // 12,000,000 bytes fill one buffer of 10,485,760 and leave 1,514,240 for a second.
    // ProcessedSize is the amount of one buffer and FileProcessedSize the running total, which is
    // why the second event shows 12,000,000. A wrong count has to stop the test here, because the
    // next lines index the vector.
    ASSERT_EQ(rangedEvents.size(), 2u);
    EXPECT_EQ(rangedEvents[0].ProcessedSize, 10'485'760);
    EXPECT_EQ(rangedEvents[1].FileProcessedSize, 12'000'000);
    EXPECT_EQ(rangedEvents[1].ProgressPercentage, 100);
}

// Three batches fail in different ways ahead of a good one. A failure costs its own file and one
// Error line, while the run itself ends without an error and after.bin is still installed.
TEST(DecompressPipelineTests, FailedFilesLeaveTheirTargetsAndTheNextBatchesAreHandled)
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "mismatch.bin", .Contents = Text(200'000, 1)},
                           ClientFile{.Path = "corrupt.bin", .Contents = Text(200'000, 2)},
                           ClientFile{.Path = "sub/empty.bin", .Contents = Text(10, 3)},
                           ClientFile{.Path = "after.bin", .Contents = Text(200'000, 4)}});
    TempDir dir;
    for (const char* name : {"mismatch.bin", "corrupt.bin"})
        WriteAll(dir / name, "previous");
    LogCapture log;

    PatchFile mismatch = EntryFor(release.File(1, "mismatch.bin"));
    // Just the expected checksum is replaced. The gzip data stays valid, so decoding works and the
    // checksum comparison is what rejects the file.
    mismatch.Hash = "0BADF00D";
    // Works on a copy, so the release's own data stays intact. The 64 bytes changed start a third
    // of the way in, away from the gzip header and trailer, and XOR with a non-zero value is
    // certain to alter each of them.
    std::string corrupt = *release.File(1, "corrupt.bin").Download;
    for (std::size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    // An empty map is not the same as a null one: Chunks is set but holds nothing, which gives an
    // Error line for this file, whereas a null Chunks throws ArgumentNullException. The part file
    // is removed before the map is cleared because its path is reached through the map entry.
    auto empty = MakeBatch(dir.Path(), EntryFor(release.File(1, "sub/empty.bin")), "x");
    std::filesystem::remove(empty->Chunks->at(0)->TargetPath());
    empty->Chunks->clear();

    const auto mismatchBatch = MakeBatch(dir.Path(), mismatch, *release.File(1, "mismatch.bin").Download, 50'000);
    const auto corruptBatch = MakeBatch(dir.Path(), EntryFor(release.File(1, "corrupt.bin")), corrupt, 50'000);
    const auto afterBatch = MakeBatch(dir.Path(), EntryFor(release.File(1, "after.bin")),
                                      *release.File(1, "after.bin").Download);

    DecompressPipeline pipeline(dir.Path().string());
    EXPECT_FALSE(RunDecompress(pipeline, {mismatchBatch, corruptBatch, empty, afterBatch}));

    EXPECT_EQ(log.Count(LogLevel::Error, "CRC32 checksum mismatch for file mismatch.bin"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Failed to decompress file corrupt.bin"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "No chunks available for file sub/empty.bin"), 1);
    // The three errors above are the whole log: neither the good file nor the clean-up adds a
    // line.
    EXPECT_EQ(log.Lines().size(), 3u);

    // Mismatch: temporary file and parts gone. Corrupt data: temporary file gone, parts kept.
    // Both targets as they were.
    EXPECT_EQ(ReadAll(dir / "mismatch.bin"), "previous");
    EXPECT_EQ(ReadAll(dir / "corrupt.bin"), "previous");
    for (const auto& part : PartPaths(mismatchBatch))
        EXPECT_FALSE(fs::exists(part));
    for (const auto& part : PartPaths(corruptBatch))
        EXPECT_TRUE(fs::exists(part));
    EXPECT_FALSE(fs::exists(dir / ".updater/mismatch.bin.tmp"));
    EXPECT_FALSE(fs::exists(dir / ".updater/corrupt.bin.tmp"));
    // The subfolder under .updater is left standing, but a file without parts must not get a
    // target, not even an empty one.
    EXPECT_TRUE(fs::is_directory(dir / ".updater/sub"));
    EXPECT_FALSE(fs::exists(dir / "sub/empty.bin"));
    EXPECT_TRUE(ReadAll(dir / "after.bin") == *release.File(1, "after.bin").Contents);
}

// Deleting the parts (after an install, or with the temporary file after a mismatch) can fail: a
// non-empty folder put where a part was read from stops the deletion, as root too. The failure is
// a warning and decides nothing: an installed target stays installed, a target the mismatch left
// alone stays as it was.
TEST(DecompressPipelineTests, CleanUpFailuresAreWarningsAndLeaveTheTarget)
{
    using Updater::Core::Platform::Utf8;
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "data/kept.bin", .Contents = Text(200'000, 6)}});
    const auto& kept = release.File(1, "data/kept.bin");
    // The rows differ in how deletion goes on after a failure. After an install, part 1 is blocked
    // and parts 0 and 2 are still deleted. After a mismatch, the first failure ends the clean-up:
    // part 0 is blocked, so parts 1 and 2 stay as well.
    const struct {
        const char* name;
        std::optional<std::string> hash;  // instead of the right one
        std::size_t blocked;              // the part that cannot be deleted
        const char* warning;
        bool namesPart;                   // the warning ends with the part's path
        bool installed;
        // Indexed by part. The blocked part counts as left, because the folder put in its place
        // satisfies fs::exists.
        std::vector<bool> partsLeft;
    } cases[] = {
        {"after the install", std::nullopt, 1, "Failed to delete chunk file ", true, true, {false, true, false}},
        {"after a checksum mismatch", std::string("0BADF00D"), 0, "Error cleaning up temporary files", false, false,
         {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteAll(dir / "data/kept.bin", "previous");
        PatchFile entry = EntryFor(kept);
        if (c.hash)
            entry.Hash = *c.hash;
        // The + 1 makes three parts enough: 100 bytes give parts of 34, 34 and 32, while a part
        // size of 33 would need a fourth.
        const auto batch = MakeBatch(dir.Path(), entry, *kept.Download, kept.Download->size() / 3 + 1);
        const std::vector<fs::path> parts = PartPaths(batch);
        ASSERT_EQ(parts.size(), 3u);
        const fs::path blocked = parts[c.blocked];
        LogCapture log;

        // The small file decodes in one read, so every part has been read to its end by the first
        // progress event.
        DecompressPipeline pipeline(dir.Path().string());
        bool swapped = false;
        auto subscription = pipeline.ProgressChanged.Subscribe(
            [&](const void*, const Updater::Core::Events::ProgressEventArgs&) {
                // Events after the first return here. A second pass would ask fs::remove to delete
                // the folder that now holds a file, and that throws.
                if (std::exchange(swapped, true))
                    return;
                fs::remove(blocked);
                WriteAll(blocked / "inside.txt", "x");
            });
        // Calls the batch step directly, so an exception escaping from the clean-up would surface
        // here and not as the error of a stage.
        EXPECT_NO_THROW(TestSupport::Await(pipeline.DeflateFiles(batch)));
        // Without a progress event nothing was blocked, and the checks below would say nothing
        // about failed deletions.
        ASSERT_TRUE(swapped);

        const std::string warning = c.warning + (c.namesPart ? Utf8::Display(Utf8::ToPath(blocked.string())) : "");
        EXPECT_EQ(log.Messages(LogLevel::Warning), std::vector<std::string>{warning});
        // The mismatch row logs its checksum Error besides the warning, hence two events. The last
        // event has to carry the text of the exception.
        ASSERT_EQ(log.Events().size(), c.installed ? 1u : 2u) << log.AllText();
        EXPECT_FALSE(log.Events().back().ExceptionText.empty());
        EXPECT_EQ(log.Count(LogLevel::Error, "CRC32 checksum mismatch for file data/kept.bin"), c.installed ? 0 : 1);
        EXPECT_TRUE(ReadAll(dir / "data/kept.bin") == (c.installed ? *kept.Contents : std::string("previous")));
        // The record of installed files must agree with the disk: a failed part deletion does not
        // take a file out of it, and a rejected file does not get in.
        EXPECT_EQ(pipeline.InstalledFiles().contains("data/kept.bin"), c.installed);
        EXPECT_FALSE(fs::exists(dir / ".updater/data/kept.bin.tmp"));
        for (std::size_t i = 0; i < parts.size(); ++i)
            EXPECT_EQ(fs::exists(parts[i]), c.partsLeft[i]) << parts[i];
        // The file inside the blocking folder survives, which shows that parts are not deleted
        // recursively.
        EXPECT_EQ(ReadAll(blocked / "inside.txt"), "x");
    }
}

// Data that decodes to more than the listed size is refused as it passes that size, even when
// its checksum is the listed one: nothing beyond the size is written, the temporary file goes,
// the parts stay and the target is as it was.
TEST(DecompressPipelineTests, OutputBeyondTheListedSizeIsRefused)
{
    constexpr std::int64_t Decoded = 64 * 1024 * 1024;
    TestRelease release;
    // A long run of zeros shrinks about a thousandfold, so 64 MiB of output comes from a small
    // download.
    release.AddVersion(1, {ClientFile{.Path = "bomb.bin", .Contents = std::string(Decoded, '\0'), .GzipMembers = 2}});
    const auto& bomb = release.File(1, "bomb.bin");
    // With buffers of 10,485,760 bytes the listed sizes are passed at different moments: 0 by the
    // first byte, 1 MiB inside the first buffer, 20,000,000 in the second (two full buffers reach
    // 20,971,520) and Decoded - 1 by the very last byte, in the seventh. The last row also spreads
    // the data over parts of 10,000 bytes.
    const struct {
        std::int64_t size;
        std::size_t partSize;
    } cases[] = {
        {0, 0},
        {1024 * 1024, 0},
        {Decoded - 1, 0},
        {20'000'000, 10'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        WriteAll(dir / "bomb.bin", "previous");
        LogCapture log;
        ProgressLog progress;
        PatchFile entry = EntryFor(bomb);
        // Hash still belongs to the full contents, so the refusal can come from the size alone.
        entry.Size = c.size;
        const auto batch = MakeBatch(dir.Path(), entry, *bomb.Download, c.partSize, c.partSize > 0);

        DecompressPipeline pipeline(dir.Path().string());
        auto subscription = pipeline.ProgressChanged.Subscribe(
            [&](const void*, const Updater::Core::Events::ProgressEventArgs& args) { progress.Add(args); });
        EXPECT_FALSE(RunDecompress(pipeline, {batch}));

        EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{"Failed to decompress file bomb.bin"});
        EXPECT_TRUE(ReadAll(dir / "bomb.bin") == "previous");
        EXPECT_FALSE(fs::exists(dir / ".updater/bomb.bin.tmp"));
        for (const auto& part : PartPaths(batch))
            EXPECT_TRUE(fs::exists(part));
        // The limit holds for the sum and for the running total in each event. With a listed size
        // of 0, no decoded byte may be reported at all.
        EXPECT_LE(progress.ProcessedFor("bomb.bin"), c.size);
        for (const auto& event : progress.Events())
            EXPECT_LE(event.FileProcessedSize, c.size);
    }
}

// 25,000,000 bytes take three buffers, so a stop requested from the first progress event arrives
// while there is still data to decode. The file has to notice it midway, remove its .tmp file and
// keep its part.
TEST(DecompressPipelineTests, CancellationDuringAFileRemovesItsTemporaryFile)
{
    TestRelease release;
    release.AddVersion(1, {ClientFile{.Path = "game/big.bin", .Contents = Text(25'000'000, 5)}});
    const auto& big = release.File(1, "game/big.bin");
    TempDir dir;
    LogCapture log;
    std::stop_source stop;
    const auto batch = MakeBatch(dir.Path(), EntryFor(big), *big.Download);

    DecompressPipeline pipeline(dir.Path().string(), stop.get_token());
    auto subscription = pipeline.ProgressChanged.Subscribe(
        [&](const void*, const Updater::Core::Events::ProgressEventArgs&) { stop.request_stop(); });
    EXPECT_TRUE(Holds<OperationCanceledException>(RunDecompress(pipeline, {batch})));

    // Cancellation ends the run with an error, unlike corrupt data, yet it logs the same Error
    // text for the file.
    EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{"Failed to decompress file game/big.bin"});
    EXPECT_FALSE(fs::exists(dir / "game/big.bin"));
    EXPECT_FALSE(fs::exists(dir / ".updater/game/big.bin.tmp"));
    EXPECT_TRUE(fs::exists(batch->Chunks->at(0)->TargetPath()));
}

TEST(DecompressPipelineTests, MissingArgumentsFailTheBatchAndTheStage)
{
    EXPECT_THROW(DecompressPipeline(std::nullopt), ArgumentNullException);

    TempDir dir;
    DecompressPipeline pipeline(dir.Path().string());
    // Returns the parameter name the exception carries, or "no error" when the step succeeds. It
    // calls the step directly, so these failures do not fault the pipeline, which is used again at
    // the end of the test.
    const auto paramOf = [&](DecompressPipeline::BatchPtr dto) -> std::string {
        try {
            TestSupport::Await(pipeline.DeflateFiles(std::move(dto)));
        } catch (const ArgumentNullException& e) {
            return e.ParamName();
        }
        return "no error";
    };
    // One batch lacks its File and the other its Chunks, so the reported name shows which check
    // refused it.
    auto noFile = std::make_shared<Updater::Core::Dto::Pipelines::BatchedChunksDto>();
    noFile->Chunks = std::make_shared<Updater::Core::Dto::Pipelines::BatchedChunksDto::ChunkMap>();
    auto noChunks = std::make_shared<Updater::Core::Dto::Pipelines::BatchedChunksDto>();
    noChunks->File = std::make_shared<const PatchFile>();
    EXPECT_EQ(paramOf(nullptr), "dto");
    EXPECT_EQ(paramOf(noFile), "File");
    EXPECT_EQ(paramOf(noChunks), "Chunks");

    // Such a batch faults the Worker, and Completion ends with the error.
    EXPECT_TRUE(Holds<ArgumentNullException>(RunDecompress(pipeline, {noFile})));
}

TEST(DecompressPipelineTests, WritesAFileOfOneBlockWithoutAPoolTaskAndLargerFilesInOrder)
{
    // A file that decodes into one buffer has no read left to overlap its write, so it takes no
    // task of the pool; a file of several buffers writes them in order, each beside the next read.
    struct Case {
        const char* name;
        int files;
        std::size_t size;
        // Chooses the bound on started tasks: at least two when true, fewer than the number of
        // files when false.
        bool oneTaskPerFile;
    };
    // 30,000 bytes fit one buffer; 22,000,000 take two full buffers of 10,485,760 and a third of
    // 1,028,480.
    for (const Case& c : {Case{"one block", 24, 30'000, false}, Case{"three blocks", 1, 22'000'000, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<ClientFile> clientFiles;
        for (int i = 0; i < c.files; ++i)
            clientFiles.push_back(ClientFile{.Path = "f" + std::to_string(i) + ".bin", .Contents = Text(c.size, i)});
        TestRelease release;
        release.AddVersion(1, clientFiles);
        TempDir dir;
        LogCapture log;
        std::vector<DecompressPipeline::BatchPtr> batches;
        for (const auto& file : release.Files(1))
            batches.push_back(MakeBatch(dir.Path(), EntryFor(file), *file.Download));

        DecompressPipeline pipeline(dir.Path().string());
        // The count covers more than this pipeline and keeps growing, so just the difference over
        // the run matters. It is read after the pipeline is built, which leaves out tasks the
        // constructor may start.
        const std::uint64_t tasksBefore = Updater::Core::Common::Tasks::StartedCount();
        EXPECT_FALSE(RunDecompress(pipeline, batches));
        const std::uint64_t tasks = Updater::Core::Common::Tasks::StartedCount() - tasksBefore;

        EXPECT_TRUE(log.Lines().empty());
        for (const auto& file : release.Files(1))
            EXPECT_TRUE(ReadAll(dir / file.Path) == *file.Contents) << file.Path;
        // These are bounds and not exact counts, which leaves room for tasks the run starts for
        // other work. One write task per small file would already give 24, so a count below the
        // number of files rules that out.
        if (c.oneTaskPerFile)
            EXPECT_GE(tasks, 2u); // the first two of three buffers
        else
            EXPECT_LT(tasks, static_cast<std::uint64_t>(c.files));
    }
}
