#pragma once

// The last stage of an update run: for each batch of download parts it joins the parts in key
// order, decodes the gzip data into "<client folder>/.updater/<rel>/<name>.tmp", checks the
// CRC-32 of the result, moves it to its place in the client folder and deletes the parts.
//
//   Input (buffer) -> Worker (action stage, DeflateFiles, up to max(1, processor count / 2) at once)
//
// ProgressChanged is raised on the worker threads, concurrently. The stages' delegates hold the
// pipeline's state by shared pointer, so the pipeline object may go away while they still run.

#include "Updater.Core/Common/Event.h"
#include "Updater.Core/Dataflow/IPropagatorBlock.h"
#include "Updater.Core/Dataflow/ITargetBlock.h"
#include "Updater.Core/Dto/Pipelines/BatchedChunksDto.h"
#include "Updater.Core/Events/ProgressEventArgs.h"
#include "Updater.Core/Streams/StreamChunk.h"

#include <QFuture>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace Updater::Core::Pipelines {

class DecompressPipeline {
public:
    struct State;

private:
    // Data shared with the Worker's delegate; holds no stage that holds it.
    std::shared_ptr<State> state_;

public:
    using BatchPtr = std::shared_ptr<const Dto::Pipelines::BatchedChunksDto>;

    // Decoded bytes are read in buffers of this size.
    static constexpr std::size_t BufferSize = 10'485'760;
    // Compressed bytes are read from the parts in blocks of this size.
    static constexpr std::size_t InputBufferSize = 131'072;

    // A missing directory: ArgumentNullException("directory").
    explicit DecompressPipeline(std::optional<std::string> directory, std::stop_token cancellationToken = {});
    ~DecompressPipeline();
    DecompressPipeline(const DecompressPipeline&) = delete;
    DecompressPipeline& operator=(const DecompressPipeline&) = delete;

    // The stage the download pipeline links its batches to.
    std::shared_ptr<Dataflow::ITargetBlock<BatchPtr>> Input() const;
    // The Worker's completion: every batch handled, or the stage faulted or cancelled.
    QFuture<void> Completion() const;
    // Ends normally once the Worker has completed in any way: no file is decoded or moved any more.
    QFuture<void> WhenStopped() const;
    // The Path of every file installed so far (moved into place after its CRC matched).
    std::unordered_set<std::string> InstalledFiles() const;
    // Whether the file of this Path is among them (no copy of the set).
    bool IsInstalled(const std::string& path) const;

    // One report per decoded buffer, raised on the worker threads.
    Common::Event<Events::ProgressEventArgs>& ProgressChanged;
    const std::string& Directory() const;

    // Decompresses and installs one file; the errors of one file are logged and the task ends
    // normally. A missing dto, File or Chunks fails the task with ArgumentNullException.
    QFuture<void> DeflateFiles(BatchPtr dto);
    // Replaces "<directory>/<relative path>" by the temporary file with one rename over it; across
    // file systems the temporary file is first copied next to the target. The target is never
    // deleted beforehand, and the temporary file stays when the move fails.
    void MoveFileToTarget(const std::filesystem::path& tempPath, const std::string& relativePath);
    // Deletes the temporary file and the part files; the first failure is logged and ends it.
    static void CleanupTempFiles(const std::filesystem::path& tempPath, const std::vector<Streams::StreamChunk>& parts);
    void ReportDecompressProgress(const std::string& fileName, std::int64_t bytesRead, std::int64_t totalRead,
                                  std::int64_t fileSize);

private:
    static void DeflateFiles(State& state, const BatchPtr& dto);
    static void MoveFileToTarget(const State& state, const std::filesystem::path& tempPath, const std::string& relativePath);
    static void ReportDecompressProgress(State& state, const std::string& fileName, std::int64_t bytesRead,
                                         std::int64_t totalRead, std::int64_t fileSize);

    std::shared_ptr<Dataflow::IPropagatorBlock<BatchPtr, BatchPtr>> input_;
    std::shared_ptr<Dataflow::ITargetBlock<BatchPtr>> worker_;
};

} // namespace Updater::Core::Pipelines
