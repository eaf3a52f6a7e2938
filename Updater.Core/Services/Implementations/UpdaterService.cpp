#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Updater.Core/Common/Cancellation.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/HeapAllocator.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Events/PatchPipelineFinishEventArgs.h"
#include "Updater.Core/Events/PatchPipelineStartEventArgs.h"
#include "Updater.Core/Events/ProgressEventArgs.h"
#include "Updater.Core/Extensions/PatchesExtensions.h"
#include "Updater.Core/Extensions/StringsExtensions.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Pipelines/CheckFilesPipeline.h"
#include "Updater.Core/Pipelines/DecompressPipeline.h"
#include "Updater.Core/Pipelines/DownloadFilesPipeline.h"

#include <filesystem>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <utility>

namespace Updater::Core::Services::Implementations {

using Common::Subject;
using Logging::Log;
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

// One run's own stop: requested by the caller's token, or by the run itself when a stage of the
// chain has failed, so that every stage winds down. The first such failure is kept.
class RunStop {
public:
    explicit RunStop(const std::stop_token& caller)
        : caller_(caller), forward_(caller, Forward{&source_})
    {
    }

    std::stop_token Token() const { return source_.get_token(); }
    bool CancelledByCaller() const { return caller_.stop_requested(); }

    void Fail(const std::exception_ptr& error)
    {
        {
            std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = error;
        }
        source_.request_stop();
    }
    void Stop() { source_.request_stop(); }

    std::exception_ptr Failure() const
    {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    struct Forward {
        std::stop_source* source;
        void operator()() const { source->request_stop(); }
    };

    std::stop_token caller_;
    std::stop_source source_;
    std::stop_callback<Forward> forward_;
    mutable std::mutex mutex_;
    std::exception_ptr failure_;
};

// How many files of the run were not brought current, and the first few of them.
constexpr std::size_t ListedPaths = 5;

std::string NotCurrentText(const std::vector<std::string>& paths)
{
    std::string text = std::to_string(paths.size()) + " (";
    for (std::size_t i = 0; i < paths.size() && i < ListedPaths; ++i)
        text += (i == 0 ? "" : ", ") + paths[i];
    if (paths.size() > ListedPaths)
        text += ", ...";
    return text + ")";
}

} // namespace

UpdaterService::UpdaterService(std::shared_ptr<IConfigurationService> configurationService)
    : configurationService_(std::move(configurationService))
{
}

void UpdaterService::CheckDirectory(const std::optional<std::string>& directory)
{
    if (!directory || Extensions::StringsExtensions::IsWhiteSpace(*directory))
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
        auto run = std::make_shared<RunStop>(token);
        const std::stop_token runToken = run->Token();
        auto check = std::make_shared<CheckFilesPipeline>(configurationService_->CreateSoftCheckRegexes(), runToken);
        auto download = std::make_shared<DownloadFilesPipeline>(configurationService_, directory, runToken);
        auto decompress = std::make_shared<DecompressPipeline>(directory, runToken);

        check->LinkTo(download->Input());
        download->LinkTo(decompress->Input());
        // A download input that fails takes nothing more: the check's output could never drain.
        // The run stops every stage instead and ends with that error.
        download->Input()->OnCompletion([weak = std::weak_ptr<RunStop>(run)](const std::exception_ptr& error) {
            if (error && !Common::IsCancellation(error))
                if (const auto stop = weak.lock())
                    stop->Fail(error);
        });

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

        std::vector<std::string> paths;
        paths.reserve(files.size());
        for (const PatchFile& file : files)
            paths.push_back(file.Path.value_or(std::string()));
        QFuture<void> checking = check->CheckDirectory(directory, std::move(files), runToken);

        // The pipelines live until every stage has stopped and are dropped with the run.
        return Common::Tasks::Run([run, check, download, decompress, checking, paths = std::move(paths)]() mutable {
            // The list has moved into the pipeline; the merge's and the caller's leftovers go
            // back to the system before the transfers take their buffers.
            Common::HeapAllocator::ReleaseFreeMemory();
            std::exception_ptr error;
            try {
                Common::Tasks::Await(std::move(checking));
                Common::Tasks::Await(check->WaitComplete());
                Common::Tasks::Await(download->WaitComplete());
                Common::Tasks::Await(decompress->Completion());
            } catch (...) {
                error = std::current_exception();
                run->Stop();
            }
            // The task ends only once nothing of the run works on the client folder any more.
            Common::Tasks::Await(check->WhenStopped());
            Common::Tasks::Await(download->WhenStopped());
            Common::Tasks::Await(decompress->WhenStopped());

            // A stop request that came after everything had drained changes nothing.
            if (error && run->CancelledByCaller())
                throw Common::OperationCanceledException();
            if (const auto failure = run->Failure())
                error = failure;
            if (error) {
                Log::Error(error, "Update run failed in {Directory}", decompress->Directory());
                std::rethrow_exception(error);
            }

            // Single files fail without ending the run; the run as a whole then did not succeed.
            // The sets are asked path by path: copies of them would add to the run's peak memory.
            std::vector<std::string> notCurrent;
            for (const std::string& path : paths)
                if (check->IsOutdated(path) && !decompress->IsInstalled(path))
                    notCurrent.push_back(path);
            if (!notCurrent.empty()) {
                const std::string text = NotCurrentText(notCurrent);
                Log::Error("Files not brought up to date: {Files}", text);
                throw Common::IOException("Files not brought up to date: " + text);
            }
        });
    } catch (...) {
        return Common::Tasks::FromException(std::current_exception());
    }
}

} // namespace Updater::Core::Services::Implementations
