#pragma once

// The first stage of an update run: compares every file of the patch list with the local file under
// the client folder and hands on, in list order, the files that must be fetched.
//
//   Input (fan-out: the list to its files) -> Validator (ValidateCrc32, several files at once)
//     -> a discarding target for the files that are current, and Output for the rest
//
// Events are raised on the threads that do the work, several at once; progress events of the first
// files may come before the start event.

#include "Updater.Core/Common/ConcurrentSet.h"
#include "Updater.Core/Common/Decimal.h"
#include "Updater.Core/Common/Event.h"
#include "Updater.Core/Dataflow/BufferBlock.h"
#include "Updater.Core/Dataflow/DataflowLink.h"
#include "Updater.Core/Dataflow/ITargetBlock.h"
#include "Updater.Core/Dataflow/TransformBlock.h"
#include "Updater.Core/Dataflow/TransformManyBlock.h"
#include "Updater.Core/Events/PatchPipelineFinishEventArgs.h"
#include "Updater.Core/Events/PatchPipelineStartEventArgs.h"
#include "Updater.Core/Events/ProgressEventArgs.h"
#include "Updater.Core/Models/Patches/PatchFile.h"

#include <QFuture>
#include <QRegularExpression>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

namespace Updater::Core::Pipelines {

class CheckFilesPipeline {
public:
    using PatchFile = Models::Patches::PatchFile;
    // Output's messages: always a file (the empty results never reach Output).
    using Target = Dataflow::ITargetBlock<std::optional<PatchFile>>;

    // The soft-check expressions must be given (ArgumentNullException "softCheckRegexes"); they
    // are copied. Validator and Output carry the token.
    CheckFilesPipeline(std::optional<std::vector<QRegularExpression>> softCheckRegexes,
                       std::stop_token cancellationToken);
    // Waits for validations under way to end (they stop at their next read once the token is
    // stopped); validations that start later give nothing and raise nothing. Must not be called
    // from one of the pipeline's own event handlers.
    ~CheckFilesPipeline();
    CheckFilesPipeline(const CheckFilesPipeline&) = delete;
    CheckFilesPipeline& operator=(const CheckFilesPipeline&) = delete;

    // Output to target, with completion propagation. A missing target: ArgumentNullException "target".
    Dataflow::DataflowLink LinkTo(std::shared_ptr<Target> target);
    // Feeds the run; runs on the calling thread and gives a finished future. Without files it does
    // nothing; without a directory it fails with ArgumentNullException "directory". The list moves
    // into the pipeline: pass it as an rvalue to spare a copy.
    QFuture<void> CheckDirectory(const std::optional<std::string>& directory, std::optional<std::vector<PatchFile>> files,
                                 std::stop_token cancellationToken);
    // Ends when Output has completed (in the way it completed), then raises PipelineFinished.
    QFuture<void> WaitComplete();
    // Asks the three stages to complete, without waiting.
    void Dispose();
    // Ends normally once the Validator has completed in any way: no file is examined any more.
    QFuture<void> WhenStopped() const;
    // The Path of every file found not current so far: handed on to be fetched, or refused.
    std::unordered_set<std::string> OutdatedFiles() const;
    // Whether the file of this Path is among them (no copy of the set).
    bool IsOutdated(const std::string& path) const;

    Common::Event<Events::PatchPipelineStartEventArgs> PipelineStarted;
    Common::Event<Events::PatchPipelineFinishEventArgs> PipelineFinished;
    Common::Event<Events::ProgressEventArgs> ProgressChanged;

private:
    class Gate;

    // Gives the file back (moved, not copied) when it must be fetched.
    std::optional<PatchFile> ValidateCrc32(PatchFile file);
    void ReportProgress(const std::string& fileName, std::int64_t fileProcessedSize, std::int64_t processedSize,
                        const Common::Decimal& percentage);
    void FoundFile(std::int64_t downloadSize);
    // The file's place in the client folder; none when its path would lead outside it.
    std::optional<std::filesystem::path> LocalPath(const PatchFile& file) const;
    std::optional<std::filesystem::path> LocalPath(std::string_view path) const;

    const std::vector<QRegularExpression> SoftCheckRegexes;
    std::string Directory;
    std::stop_token CancellationToken;
    std::atomic<std::int64_t> FoundSize = 0;
    std::atomic<std::int32_t> FoundCount = 0;
    Common::ConcurrentSet<std::string> Outdated;
    std::shared_ptr<Gate> gate_;
    std::shared_ptr<Dataflow::TransformManyBlock<std::optional<std::vector<PatchFile>>, PatchFile>> Input;
    std::shared_ptr<Dataflow::TransformBlock<PatchFile, std::optional<PatchFile>>> Validator;
    std::shared_ptr<Dataflow::BufferBlock<std::optional<PatchFile>>> Output;
};

} // namespace Updater::Core::Pipelines
