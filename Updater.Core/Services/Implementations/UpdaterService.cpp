#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Events/PatchPipelineFinishEventArgs.h"
#include "Updater.Core/Events/PatchPipelineStartEventArgs.h"
#include "Updater.Core/Events/ProgressEventArgs.h"
#include "Updater.Core/Extensions/PatchesExtensions.h"
#include "Updater.Core/Pipelines/CheckFilesPipeline.h"
#include "Updater.Core/Pipelines/DecompressPipeline.h"
#include "Updater.Core/Pipelines/DownloadFilesPipeline.h"

#include <QString>

#include <filesystem>
#include <system_error>
#include <utility>

namespace Updater::Core::Services::Implementations {

using Common::Subject;
using Events::PatchPipelineFinishEventArgs;
using Events::PatchPipelineStartEventArgs;
using Events::ProgressEventArgs;
using Models::PipelineType;
using Models::UpdaterEvent;
using Models::UpdaterEventType;
using Models::Patches::PatchFile;
using Pipelines::CheckFilesPipeline;
using Pipelines::DecompressPipeline;
using Pipelines::DownloadFilesPipeline;

namespace {

// A start or finish event: both carry the step's total size and file count.
template <class Args>
UpdaterEvent Totals(UpdaterEventType type, PipelineType pipeline, const Args& args)
{
    UpdaterEvent event;
    event.EventType = type;
    event.PipelineType = pipeline;
    event.TotalSize = args.TotalSize;
    event.FilesCount = args.FilesCount;
    return event;
}

// ProcessedSize is the bytes of this step; the per-file running total is not carried.
UpdaterEvent Progress(PipelineType pipeline, const ProgressEventArgs& args)
{
    UpdaterEvent event;
    event.EventType = UpdaterEventType::PipelineProgress;
    event.PipelineType = pipeline;
    event.FileName = args.FileName;
    event.ProcessedSize = args.ProcessedSize;
    event.ProgressPercentage = args.ProgressPercentage;
    return event;
}

} // namespace

UpdaterService::UpdaterService(std::shared_ptr<IConfigurationService> configurationService)
    : configurationService_(std::move(configurationService))
{
}

void UpdaterService::CheckDirectory(const std::optional<std::string>& directory)
{
    if (!directory || QString::fromStdString(*directory).trimmed().isEmpty())
        throw Common::ArgumentException("Directory cannot be null or empty.", "directory");
    const std::filesystem::path path(std::u8string(directory->begin(), directory->end()));
    std::error_code error;
    if (!std::filesystem::is_directory(path, error))
        throw Common::DirectoryNotFoundException("The directory '" + *directory + "' does not exist.");
}

IConfigurationService& UpdaterService::RequireConfigurationService() const
{
    // The constructor keeps what it is given; a run without a service fails instead of crashing.
    if (!configurationService_)
        throw Common::InvalidOperationException("No configuration service was given.");
    return *configurationService_;
}

QFuture<void> UpdaterService::ExecuteStartupCheck(std::optional<std::string> directory, std::stop_token token)
{
    CheckDirectory(directory);
    auto files = RequireConfigurationService().CreateStartupCheckList();
    return ExecuteUpdateInternal(std::move(*directory), std::move(files), std::move(token));
}

QFuture<void> UpdaterService::ExecuteUpdate(std::optional<std::string> directory, std::int32_t fromVersion,
                                            std::stop_token token)
{
    CheckDirectory(directory);
    if (fromVersion < 0)
        throw Common::ArgumentOutOfRangeException("fromVersion", "From version must be a non-negative integer.");
    const auto& patchLists = RequireConfigurationService().PatchLists();
    auto files = Extensions::PatchesExtensions::CreatePatchList(patchLists, fromVersion);
    return ExecuteUpdateInternal(std::move(*directory), std::move(files), std::move(token));
}

QFuture<void> UpdaterService::ExecuteUpdateInternal(std::string directory, std::vector<PatchFile> files,
                                                    std::stop_token token)
{
    if (files.empty())
        return Common::Tasks::CompletedTask();

    // Everything up to the posting of the list runs on the calling thread, so the check's start
    // event is on the stream before the task is handed back. A failure here ends the task, not
    // the call.
    try {
        auto check = std::make_shared<CheckFilesPipeline>(configurationService_->CreateSoftCheckRegexes(), token);
        auto download = std::make_shared<DownloadFilesPipeline>(configurationService_, directory, token);
        auto decompress = std::make_shared<DecompressPipeline>(directory, token);

        check->LinkTo(download->Input());
        download->LinkTo(decompress->Input());

        // A copy of the subject shares its subscribers and keeps them reachable for the run.
        const Subject<UpdaterEvent> events = events_;
        check->PipelineStarted.Add([events](const void*, const PatchPipelineStartEventArgs& args) {
            events.OnNext(Totals(UpdaterEventType::PipelineStart, PipelineType::Check, args));
        });
        check->PipelineFinished.Add([events](const void*, const PatchPipelineFinishEventArgs& args) {
            events.OnNext(Totals(UpdaterEventType::PipelineFinish, PipelineType::Check, args));
        });
        download->PipelineFinished.Add([events](const void*, const PatchPipelineFinishEventArgs& args) {
            events.OnNext(Totals(UpdaterEventType::PipelineFinish, PipelineType::Download, args));
        });
        check->ProgressChanged.Add([events](const void*, const ProgressEventArgs& args) {
            events.OnNext(Progress(PipelineType::Check, args));
        });
        download->ProgressChanged.Add([events](const void*, const ProgressEventArgs& args) {
            events.OnNext(Progress(PipelineType::Download, args));
        });
        decompress->ProgressChanged.Add([events](const void*, const ProgressEventArgs& args) {
            events.OnNext(Progress(PipelineType::Decompress, args));
        });

        QFuture<void> checking = check->CheckDirectory(directory, std::move(files), token);

        // The pipelines live until the chain has drained and are dropped with the run.
        return Common::Tasks::Run([check, download, decompress, checking]() mutable {
            Common::Tasks::Await(std::move(checking));
            Common::Tasks::Await(check->WaitComplete());
            Common::Tasks::Await(download->WaitComplete());
            Common::Tasks::Await(decompress->Completion());
        });
    } catch (...) {
        return Common::Tasks::FromException(std::current_exception());
    }
}

} // namespace Updater::Core::Services::Implementations
