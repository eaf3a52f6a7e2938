#pragma once

// Helpers of the download and decompress pipeline tests: a configuration service that only knows
// its file servers, patch-list entries for generated files, and runs of either pipeline that
// collect what comes out.

#include "Support/Outcome.h"
#include "Support/TestRelease.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Dataflow/ActionBlock.h"
#include "Updater.Core/Dataflow/DataflowBlock.h"
#include "Updater.Core/Dto/Pipelines/DownloadChunkDto.h"
#include "Updater.Core/Dto/Pipelines/DownloadDto.h"
#include "Updater.Core/Dto/Pipelines/DownloadRangeDto.h"
#include "Updater.Core/Events/PatchPipelineFinishEventArgs.h"
#include "Updater.Core/Events/ProgressEventArgs.h"
#include "Updater.Core/Pipelines/DecompressPipeline.h"
#include "Updater.Core/Pipelines/DownloadFilesPipeline.h"
#include "Updater.Core/Services/IConfigurationService.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

namespace Updater::Core::Pipelines {

// Reaches the pipeline's private steps and stages.
struct DownloadFilesPipelineTestPeer {
    static std::vector<DownloadFilesPipeline::ItemPtr> PrepareDownloadChunks(DownloadFilesPipeline& pipeline,
                                                                             DownloadFilesPipeline::InputFile file)
    {
        return DownloadFilesPipeline::PrepareDownloadChunks(pipeline.state_, std::move(file));
    }

    // How Input and Downloader ended (empty: normally).
    struct StageErrors {
        std::exception_ptr Input;
        std::exception_ptr Downloader;
    };

    // Waits until Input and Downloader have ended (after a cancellation the Batcher ends first)
    // and gives the errors they ended with.
    static StageErrors WaitForStages(DownloadFilesPipeline& pipeline)
    {
        StageErrors errors;
        errors.Input = TestSupport::ErrorOf(pipeline.input_->Completion());
        errors.Downloader = TestSupport::ErrorOf(pipeline.downloader_->Completion());
        return errors;
    }
};

} // namespace Updater::Core::Pipelines

namespace PipelineTests {

using Updater::Core::Models::Patches::FileChunk;
using Updater::Core::Models::Patches::PatchFile;
using TestSupport::ErrorOf;
using TestSupport::Holds;

// Serves the file servers given, in rotation from server 1 like the real service; CanRange is true
// for the entries listed as range servers.
class StaticConfiguration final : public Updater::Core::Services::IConfigurationService {
public:
    StaticConfiguration(std::vector<std::string> servers, std::set<std::string> rangeServers)
        : rangeServers_(std::move(rangeServers))
    {
        // The optional has to hold a value before its members can be set. GetNextServer relies on
        // FileServers being filled here.
        configuration_.emplace();
        configuration_->FileServers = std::move(servers);
    }

    const std::optional<Updater::Core::Models::UpdaterConfiguration>& Configuration() const override
    {
        return configuration_;
    }
    // Stays empty, like patchLists_: nothing in this class fills either.
    const std::optional<Updater::Core::Models::Versions::VersionsList>& VersionsList() const override
    {
        return versionsList_;
    }
    const std::map<std::int32_t, Updater::Core::Models::Versions::PatchVersion>& PatchLists() const override
    {
        return patchLists_;
    }
    QFuture<bool> InitializeAsync(std::optional<std::string>) override
    {
        return Updater::Core::Common::Tasks::FromResult(true);
    }
    std::string GetNextServer(std::int32_t& index) override
    {
        const auto& servers = *configuration_->FileServers;
        // An empty list has to be caught before the modulo below, which would divide by zero.
        // AllBroken is read on each call, so a test can set it while a run is under way.
        if (servers.empty() || AllBroken)
            throw Updater::Core::Common::InvalidOperationException("No servers available");
        // The value passed in index is ignored and replaced. The counter is raised before use:
        // with three servers the calls give 1, 2, 0, 1, and a single server always gives 0. Being
        // atomic, it hands concurrent callers different counts.
        index = static_cast<std::int32_t>(++counter_ % static_cast<int>(servers.size()));
        return servers[static_cast<std::size_t>(index)];
    }
    bool CanRange(std::optional<std::string_view> serverUrl) const override
    {
        // The match is on the exact text, so a range server has to be spelled just like the URL
        // asked about, trailing slash included. No URL means no ranges.
        return serverUrl && rangeServers_.contains(std::string(*serverUrl));
    }
    std::vector<PatchFile> CreateStartupCheckList() const override { return {}; }
    std::vector<QRegularExpression> CreateSoftCheckRegexes() const override { return {}; }
    Updater::Core::Models::StartupArgs GetStartupArgs() const override { return {}; }
    std::optional<std::string> GetUpdaterUrl() override { return std::nullopt; }

    // Every server marked broken: GetNextServer fails.
    std::atomic<bool> AllBroken{false};

private:
    std::optional<Updater::Core::Models::UpdaterConfiguration> configuration_;
    std::optional<Updater::Core::Models::Versions::VersionsList> versionsList_;
    std::map<std::int32_t, Updater::Core::Models::Versions::PatchVersion> patchLists_;
    std::set<std::string> rangeServers_;
    std::atomic<int> counter_{0};
};

// The patch-list entry of a generated file.
inline PatchFile EntryFor(const TestSupport::GeneratedFile& file)
{
    PatchFile entry;
    entry.Path = file.Path;
    entry.DownloadUrl = file.DownloadUrl;
    entry.Hash = TestSupport::TestRelease::HashText(file.Hash);
    entry.DownloadHash = TestSupport::TestRelease::HashText(file.DownloadHash);
    // Size counts the unpacked bytes and DownloadSize the bytes that are transferred. Contents and
    // Download are dereferenced, so the generated file must have both.
    entry.Size = static_cast<std::int64_t>(file.Contents->size());
    entry.DownloadSize = static_cast<std::int64_t>(file.Download->size());
    // A file without chunks leaves entry.Chunks unset instead of giving it an empty list.
    if (!file.Chunks.empty()) {
        entry.Chunks.emplace();
        for (const auto& chunk : file.Chunks)
            entry.Chunks->push_back(FileChunk{.Id = chunk.Id,
                                              .Hash = TestSupport::TestRelease::HashText(chunk.Crc),
                                              .Size = static_cast<std::int64_t>(chunk.Bytes.size())});
    }
    return entry;
}

// A missing file gives "" just like an empty one, so a test that cares has to check existence as
// well. Binary mode keeps line ends as they are on Windows.
inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates missing parent folders and replaces an existing file. The stream closes on return, so
// the file can be read right after.
inline void WriteAll(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Collects every message that reaches it.
template <class T>
class Collector {
public:
    // The block's action holds a bare pointer to this collector, so the collector must outlive any
    // work still in the block.
    Collector()
        : block_(std::make_shared<Updater::Core::Dataflow::ActionBlock<T>>([this](T value) {
              std::lock_guard lock(mutex_);
              values_.push_back(std::move(value));
          }))
    {
    }

    const std::shared_ptr<Updater::Core::Dataflow::ActionBlock<T>>& Block() const { return block_; }
    // A copy taken under the lock; it is complete only once the block's completion has been
    // awaited.
    std::vector<T> Values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> values_;
    // Declared last, so that mutex_ and values_ exist before the block can call into them.
    std::shared_ptr<Updater::Core::Dataflow::ActionBlock<T>> block_;
};

// Progress events, gathered from whichever threads raise them.
class ProgressLog {
public:
    void Add(const Updater::Core::Events::ProgressEventArgs& args)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(args);
    }
    std::vector<Updater::Core::Events::ProgressEventArgs> Events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Adds up the events as increments: 100 and then 50 for one file give 150. A name without
    // events gives 0.
    std::int64_t ProcessedFor(const std::string& fileName) const
    {
        std::lock_guard lock(mutex_);
        std::int64_t sum = 0;
        for (const auto& e : events_)
            if (e.FileName == fileName)
                sum += e.ProcessedSize;
        return sum;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Updater::Core::Events::ProgressEventArgs> events_;
};

struct DownloadRun {
    std::vector<Updater::Core::Pipelines::DownloadFilesPipeline::BatchPtr> Batches;
    std::vector<Updater::Core::Events::PatchPipelineFinishEventArgs> Finished;
    std::exception_ptr Error; // WaitComplete's
    Updater::Core::Pipelines::DownloadFilesPipelineTestPeer::StageErrors Stages;
};

// Feeds the files to a download pipeline, completes its input and waits for everything to drain.
// onProgress, when given, also sees every progress event (on the transfer threads).
inline DownloadRun RunDownload(std::shared_ptr<Updater::Core::Services::IConfigurationService> configuration,
                               const std::filesystem::path& directory, const std::vector<PatchFile>& files,
                               ProgressLog* progress = nullptr, std::stop_token token = {},
                               std::function<void(const Updater::Core::Events::ProgressEventArgs&)> onProgress = {})
{
    using Updater::Core::Pipelines::DownloadFilesPipeline;
    DownloadFilesPipeline pipeline(std::move(configuration), directory.string(), token);
    Collector<DownloadFilesPipeline::BatchPtr> collector;
    pipeline.LinkTo(collector.Block());

    std::mutex mutex;
    DownloadRun run;
    auto finished = pipeline.PipelineFinished.Subscribe(
        [&](const void*, const Updater::Core::Events::PatchPipelineFinishEventArgs& args) {
            std::lock_guard lock(mutex);
            run.Finished.push_back(args);
        });
    auto progressed = pipeline.ProgressChanged.Subscribe(
        [&](const void*, const Updater::Core::Events::ProgressEventArgs& args) {
            if (progress)
                progress->Add(args);
            if (onProgress)
                onProgress(args);
        });

    for (const auto& file : files)
        Updater::Core::Dataflow::DataflowBlock::Post<DownloadFilesPipeline::InputFile>(*pipeline.Input(), file);
    pipeline.Input()->Complete();
    run.Error = ErrorOf(pipeline.WaitComplete());
    ErrorOf(collector.Block()->Completion());
    run.Stages = Updater::Core::Pipelines::DownloadFilesPipelineTestPeer::WaitForStages(pipeline);
    run.Batches = collector.Values();
    return run;
}

// A batch as the download pipeline hands it on: the download of the file written as part files
// below "<directory>/.updater". partSize 0 gives one whole-file part; otherwise byte ranges of
// partSize bytes (or listed chunks, with chunks set), keyed 0, 1, 2, ...
inline std::shared_ptr<Updater::Core::Dto::Pipelines::BatchedChunksDto>
MakeBatch(const std::filesystem::path& directory, const PatchFile& entry, const std::string& download,
          std::size_t partSize = 0, bool chunks = false)
{
    using namespace Updater::Core::Dto::Pipelines;
    auto file = std::make_shared<const PatchFile>(entry);
    auto batch = std::make_shared<BatchedChunksDto>();
    batch->File = file;
    batch->Chunks = std::make_shared<BatchedChunksDto::ChunkMap>();
    // Path gives the folder and DownloadUrl the file name, so both must be set: "bin/a.dll" with
    // "files/1/bin/a.dll.gz" becomes ".updater/bin/a.dll.gz".
    const std::filesystem::path rel = std::filesystem::path(*entry.Path).parent_path();
    const std::filesystem::path name = std::filesystem::path(*entry.DownloadUrl).filename();
    const std::filesystem::path updater = directory / ".updater";
    if (partSize == 0) {
        const auto target = (rel.empty() ? updater : updater / rel) / name;
        WriteAll(target, download);
        batch->Chunks->emplace(0, std::make_shared<const DownloadDto>("server", file, target.string()));
        return batch;
    }
    // For a split download the same path is a folder holding 0.part, 1.part and so on, so one
    // directory cannot hold both forms of an entry.
    const auto folder = (rel.empty() ? updater : updater / rel) / name;
    // Rounded up: 10 bytes in parts of 4 give (10 + 3) / 4 = 3 parts, of 4, 4 and 2 bytes. An
    // empty download gives no parts and an empty map.
    const auto count = static_cast<std::int32_t>((download.size() + partSize - 1) / partSize);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t start = static_cast<std::size_t>(i) * partSize;
        const std::string bytes = download.substr(start, partSize);
        const auto target = folder / (std::to_string(i) + ".part");
        WriteAll(target, bytes);
        if (chunks) {
            batch->Chunks->emplace(i, std::make_shared<const DownloadChunkDto>(
                                          "server", file, target.string(),
                                          FileChunk{.Id = i, .Hash = {}, .Size = static_cast<std::int64_t>(bytes.size())}));
        } else {
            // The end of a range is inclusive: the three parts of the 10-byte example cover 0 to
            // 3, 4 to 7 and 8 to 9.
            batch->Chunks->emplace(i, std::make_shared<const DownloadRangeDto>(
                                          "server", file, target.string(), static_cast<std::int64_t>(start),
                                          static_cast<std::int64_t>(start + bytes.size()) - 1, i, count));
        }
    }
    return batch;
}

// Posts the batches to a decompress pipeline, completes its input and gives Completion's error.
inline std::exception_ptr RunDecompress(Updater::Core::Pipelines::DecompressPipeline& pipeline,
                                        const std::vector<Updater::Core::Pipelines::DecompressPipeline::BatchPtr>& batches)
{
    using Updater::Core::Pipelines::DecompressPipeline;
    for (const auto& batch : batches)
        Updater::Core::Dataflow::DataflowBlock::Post<DecompressPipeline::BatchPtr>(*pipeline.Input(), batch);
    pipeline.Input()->Complete();
    // Null means that the pipeline ended without an error. A batch refused for its path is logged
    // and does not show up here.
    return ErrorOf(pipeline.Completion());
}

} // namespace PipelineTests
