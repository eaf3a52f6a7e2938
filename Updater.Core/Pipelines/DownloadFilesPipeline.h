#pragma once

// The middle stage of an update run: splits each client file to fetch into download items (its
// listed chunks, 10 MiB byte ranges of a large download, or the whole download), downloads the
// items in parallel into part files under "<client folder>/.updater", and gathers the parts of
// each file into one BatchedChunksDto for the decompress pipeline.
//
//   Input (fan-out, PrepareDownloadChunks) -> Downloader (transform, DownloadChunk)
//     -> Batcher (gathering action stage + BatchOutput buffer) -> LinkTo target
//
// Input and Downloader run up to max(1, processor count / 2) messages at once on pool threads;
// results leave in input order. The gathering step runs one result at a time. ProgressChanged is
// raised on the transfer threads, concurrently; PipelineFinished on the thread that resumes after
// the Batcher has completed. The stages' delegates hold the pipeline's state by shared pointer, so
// the pipeline object may go away while they still run.

#include "Updater.Core/Common/Event.h"
#include "Updater.Core/Dataflow/DataflowLink.h"
#include "Updater.Core/Dataflow/IPropagatorBlock.h"
#include "Updater.Core/Dataflow/ITargetBlock.h"
#include "Updater.Core/Dto/Pipelines/BatchedChunksDto.h"
#include "Updater.Core/Dto/Pipelines/IDownloadDto.h"
#include "Updater.Core/Events/PatchPipelineFinishEventArgs.h"
#include "Updater.Core/Events/ProgressEventArgs.h"
#include "Updater.Core/Models/Patches/PatchFile.h"
#include "Updater.Core/Services/IConfigurationService.h"

#include <QFuture>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Updater::Core::Pipelines {

class DownloadFilesPipeline {
public:
    struct State;

private:
    // Data shared with the stages' delegates; holds no stage that holds it.
    std::shared_ptr<State> state_;

public:
    using ItemPtr = std::shared_ptr<const Dto::Pipelines::IDownloadDto>;  // null: no item
    using BatchPtr = std::shared_ptr<const Dto::Pipelines::BatchedChunksDto>;
    // What the check pipeline hands on; an empty value is a missing file.
    using InputFile = std::optional<Models::Patches::PatchFile>;

    // Download ranges and the split threshold: 10 MiB.
    static constexpr std::int64_t RangeSize = 10'485'760;
    // Smallest transfer buffer taken from the pool.
    static constexpr std::size_t TransferBufferSize = 81'920;
    static constexpr int MaxAttempts = 3;

    // A missing configuration: ArgumentNullException("configuration"); a missing directory:
    // ArgumentNullException("directory"), an empty one ArgumentException("directory"). A blank
    // file-server entry fails with the configuration service's argument error.
    DownloadFilesPipeline(std::shared_ptr<Services::IConfigurationService> configuration,
                          std::optional<std::string> directory, std::stop_token cancellationToken = {});
    ~DownloadFilesPipeline();
    DownloadFilesPipeline(const DownloadFilesPipeline&) = delete;
    DownloadFilesPipeline& operator=(const DownloadFilesPipeline&) = delete;

    // The stage that the check pipeline feeds with the files to fetch and completes.
    std::shared_ptr<Dataflow::ITargetBlock<InputFile>> Input() const;

    // Links the Batcher to the target with completion propagation. A missing target:
    // ArgumentNullException("target").
    Dataflow::DataflowLink LinkTo(std::shared_ptr<Dataflow::ITargetBlock<BatchPtr>> target);

    // Ends when the Batcher has completed, the way it completed; after a normal completion it
    // first raises PipelineFinished when at least one file had all its parts.
    QFuture<void> WaitComplete();

    // Ends normally once Input, Downloader and the gathering step have completed in any way: no
    // transfer of the pipeline runs any more.
    QFuture<void> WhenStopped() const;

    // Completes Input and Downloader and waits for all three stages; logs any error, never fails.
    QFuture<void> DisposeAsync();

    // One report per block received, raised on the transfer threads.
    Common::Event<Events::ProgressEventArgs>& ProgressChanged;
    // Raised at most once, by WaitComplete.
    Common::Event<Events::PatchPipelineFinishEventArgs>& PipelineFinished;

    // The configuration's FileServers entries that serve byte ranges, in configuration order.
    const std::vector<std::string>& RangeServers() const;
    const std::string& Directory() const;
    std::int64_t DownloadedSize() const;
    std::int32_t DownloadedFiles() const;

private:
    friend struct DownloadFilesPipelineTestPeer;

    static std::vector<ItemPtr> PrepareDownloadChunks(const std::shared_ptr<State>& state, InputFile file);
    static ItemPtr DownloadChunk(const std::shared_ptr<State>& state, const ItemPtr& dto);
    static ItemPtr DownloadChunkInternal(const std::shared_ptr<State>& state, const ItemPtr& dto);
    std::shared_ptr<Dataflow::IPropagatorBlock<ItemPtr, BatchPtr>> BatchChunks();
    static void Gather(State& state, const ItemPtr& dto);
    static void Flush(State& state);

    std::shared_ptr<Dataflow::IPropagatorBlock<InputFile, ItemPtr>> input_;
    std::shared_ptr<Dataflow::IPropagatorBlock<ItemPtr, ItemPtr>> downloader_;
    std::shared_ptr<Dataflow::IPropagatorBlock<ItemPtr, BatchPtr>> batcher_;
    std::shared_ptr<Dataflow::IDataflowBlock> gatherer_;
};

} // namespace Updater::Core::Pipelines
