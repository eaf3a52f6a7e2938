/*
 * Compares a patch list with the files in a client folder and passes on the entries to download. A
 * list sent to Input is split into files, Validator runs ValidateCrc32 on them, and Output hands
 * the files to fetch to the linked target, while empty results are discarded. Validation runs on
 * pool threads, so the outdated set and the found totals are shared state, and a gate keeps the
 * object alive while that work uses it. Progress sizes are chosen by the same rules as the total
 * in the start event, so that progress can reach it.
 */
#include "Updater.Core/Pipelines/CheckFilesPipeline.h"

#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/SaturatingMath.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Dataflow/DataflowBlock.h"
#include "Updater.Core/Extensions/PathGuard.h"
#include "Updater.Core/Extensions/SizeGuard.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Pipelines/PipelineOptions.h"
#include "Updater.Core/Streams/FileStream.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QPromise>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

namespace Updater::Core::Pipelines {

using Models::Patches::PatchFile;

namespace {

constexpr std::int32_t ReadSize = 40960;

// Existence and length of a local file, from one look at it. Only a regular file exists.
struct LocalFileInfo {
    bool Exists = false;
    std::int64_t Length = 0;

    static LocalFileInfo Of(const std::filesystem::path& path)
    {
#ifdef _WIN32
        struct _stat64 info {};
        // A failed lookup, whatever its reason, counts as a missing file, and so does a folder.
        if (::_wstat64(path.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
            return {};
#else
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return {};
#endif
        return {true, static_cast<std::int64_t>(info.st_size)};
    }
};

// What the start event counts for an entry without a local file, and what its refusal reports:
// its Size, or nothing when its sizes are refused.
std::int64_t ListedSize(const PatchFile& file)
{
    return Extensions::SizeGuard::HasPlausibleSizes(file) ? file.Size : 0;
}

std::vector<QRegularExpression> Compiled(std::optional<std::vector<QRegularExpression>>&& regexes)
{
    if (!regexes)
        throw Common::ArgumentNullException("softCheckRegexes");
    for (const auto& regex : *regexes)
        regex.optimize(); // compiled here, so the validators only read it
    return std::move(*regexes);
}

} // namespace

// Keeps the pipeline alive for the work that runs on pool threads: the destructor closes the gate
// and waits until nobody is inside.
class CheckFilesPipeline::Gate {
public:
    // After Close nobody new gets in, so the count can only fall and the wait in Close has an end.
    bool Enter()
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        ++inside_;
        return true;
    }

    void Leave()
    {
        std::lock_guard lock(mutex_);
        if (--inside_ == 0)
            left_.notify_all();
    }

    void Close()
    {
        std::unique_lock lock(mutex_);
        closed_ = true;
        // Work already inside is finished first. A thread that is itself inside must not get here,
        // for instance by destroying the pipeline from a validation: it would wait for its own
        // Leave.
        left_.wait(lock, [&] { return inside_ == 0; });
    }

    class Scope {
    public:
        explicit Scope(Gate& gate) : gate_(gate), entered_(gate.Enter()) {}
        ~Scope()
        {
            // A refused entry was not counted, so a Leave for it would upset the count.
            if (entered_)
                gate_.Leave();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        explicit operator bool() const { return entered_; }

    private:
        Gate& gate_;
        const bool entered_;
    };

private:
    std::mutex mutex_;
    std::condition_variable left_;
    int inside_ = 0;
    bool closed_ = false;
};

CheckFilesPipeline::CheckFilesPipeline(std::optional<std::vector<QRegularExpression>> softCheckRegexes,
                                       std::stop_token cancellationToken)
    : SoftCheckRegexes(Compiled(std::move(softCheckRegexes))), CancellationToken(cancellationToken),
      gate_(std::make_shared<Gate>())
{
    Input = std::make_shared<Dataflow::TransformManyBlock<std::optional<std::vector<PatchFile>>, PatchFile>>(
        [](std::optional<std::vector<PatchFile>> files) {
            // A list that is none is treated as an empty one.
            return files ? std::move(*files) : std::vector<PatchFile>{};
        });

    auto validatorOptions = PipelineOptions::Worker(cancellationToken);
    // Results leave in the order of the list, even when a later file is validated sooner.
    validatorOptions.EnsureOrdered = true;
    Validator = std::make_shared<Dataflow::TransformBlock<PatchFile, std::optional<PatchFile>>>(
        [this, gate = gate_](PatchFile file) -> std::optional<PatchFile> {
            // The block may outlive the pipeline, so the callback owns a share of the gate and
            // touches `this` only once inside. Files still queued when the pipeline is destroyed
            // yield nothing.
            Gate::Scope scope(*gate);
            if (!scope)
                return std::nullopt;
            return ValidateCrc32(std::move(file));
        },
        validatorOptions);

    Dataflow::DataflowBlockOptions outputOptions;
    outputOptions.CancellationToken = cancellationToken;
    Output = std::make_shared<Dataflow::BufferBlock<std::optional<PatchFile>>>(outputOptions);

    const Dataflow::DataflowLinkOptions propagate{.PropagateCompletion = true};
    Input->LinkTo(Validator, propagate);
    // Linked ahead of Output so that empty results are taken out here; without a target for them
    // they would go on to the downloads.
    Validator->LinkTo(Dataflow::DataflowBlock::NullTarget<std::optional<PatchFile>>(), {},
                      [](const std::optional<PatchFile>& file) { return !file.has_value(); });
    Validator->LinkTo(Output, propagate);
}

CheckFilesPipeline::~CheckFilesPipeline()
{
    // Must come before the members are destroyed, since running validations still read them.
    gate_->Close();
}

Dataflow::DataflowLink CheckFilesPipeline::LinkTo(std::shared_ptr<Target> target)
{
    if (!target)
        throw Common::ArgumentNullException("target");
    return Output->LinkTo(std::move(target), {.PropagateCompletion = true});
}

QFuture<void> CheckFilesPipeline::CheckDirectory(const std::optional<std::string>& directory,
                                                 std::optional<std::vector<PatchFile>> files,
                                                 std::stop_token cancellationToken)
{
    return Common::Tasks::RunSynchronously([&] {
        // With nothing to check, no event is raised and the directory is not required.
        if (!files || files->empty())
            return;
        if (!directory)
            throw Common::ArgumentNullException("directory");
        // Both are set before the list is sent, because the validators read them on other threads
        // from then on.
        Directory = *directory;
        CancellationToken = cancellationToken;

        // The start event needs each file's path and size after the list has gone into the
        // pipeline; they are kept packed, not as a second copy of the list.
        const bool announce = PipelineStarted.HasListeners();
        std::string paths;
        struct Entry {
            // Marks where this path stops; it starts where the previous entry's stopped. "a.dll"
            // and "bin/b.dll" are kept as "a.dllbin/b.dll" with the ends 5 and 14. An entry
            // without a path repeats the previous end, so HasPath tells it from an empty path.
            std::size_t End = 0;  // of the path in `paths`
            std::int64_t Size = 0;
            bool HasPath = false;
        };
        std::vector<Entry> entries;
        if (announce) {
            std::size_t length = 0;
            for (const auto& file : *files)
                length += file.Path ? file.Path->size() : 0;
            paths.reserve(length);
            entries.reserve(files->size());
            for (const auto& file : *files) {
                if (file.Path)
                    paths += *file.Path;
                entries.push_back({paths.size(), ListedSize(file), file.Path.has_value()});
            }
        }

        // Validation of the first files starts now, on pool threads.
        Common::Tasks::Await(Dataflow::DataflowBlock::SendAsync<std::optional<std::vector<PatchFile>>>(
            *Input, std::move(files), cancellationToken));

        if (announce) {
            Events::PatchPipelineStartEventArgs args;
            std::size_t begin = 0;
            for (const Entry& entry : entries) {
                const std::string_view path = std::string_view(paths).substr(begin, entry.End - begin);
                begin = entry.End;
                const auto local = entry.HasPath ? LocalPath(path) : std::nullopt;
                const auto info = local ? LocalFileInfo::Of(*local) : LocalFileInfo{};
                // An existing file counts with its length on disk, a missing or refused one with
                // its listed size, as ValidateCrc32 later reports them. The sum saturates instead
                // of overflowing.
                args.TotalSize = Common::SaturatingMath::Add(args.TotalSize, info.Exists ? info.Length : entry.Size);
                ++args.FilesCount;
            }
            PipelineStarted.Invoke(this, args);
        }
        // Completion travels along the links to Validator and Output, so one instance checks one
        // non-empty list.
        Input->Complete();
    });
}

QFuture<void> CheckFilesPipeline::WaitComplete()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The finish event is raised before the future is finished, so whoever waits on the future
    // resumes after the listeners have run. It is skipped on an error or once the gate is closed,
    // but the future still ends. An exception from raising it becomes the future's own.
    Output->OnCompletion([this, gate = gate_, promise](const std::exception_ptr& error) {
        std::exception_ptr outcome = error;
        if (!outcome) {
            Gate::Scope scope(*gate);
            try {
                if (scope && PipelineFinished.HasListeners())
                    PipelineFinished.Invoke(this, {FoundSize.load(), FoundCount.load()});
            } catch (...) {
                outcome = std::current_exception();
            }
        }
        Common::Tasks::MarkOutcome();
        if (outcome)
            promise->setException(outcome);
        promise->finish();
    });
    return future;
}

// Stops further intake at every stage without waiting for validations under way; WhenStopped gives
// a future for those.
void CheckFilesPipeline::Dispose()
{
    Input->Complete();
    Validator->Complete();
    Output->Complete();
}

QFuture<void> CheckFilesPipeline::WhenStopped() const
{
    return Dataflow::DataflowBlock::WhenAllCompleted({Validator});
}

std::unordered_set<std::string> CheckFilesPipeline::OutdatedFiles() const
{
    return Outdated.Snapshot();
}

bool CheckFilesPipeline::IsOutdated(const std::string& path) const
{
    return Outdated.Contains(path);
}

std::optional<std::filesystem::path> CheckFilesPipeline::LocalPath(const PatchFile& file) const
{
    if (!file.Path)
        return std::nullopt;
    return LocalPath(*file.Path);
}

std::optional<std::filesystem::path> CheckFilesPipeline::LocalPath(std::string_view path) const
{
    if (!Extensions::PathGuard::IsSafeRelativePath(path))
        return std::nullopt;
    return Platform::Utf8::ToPath(Directory) / Extensions::PathGuard::ToLocalPath(path);
}

std::optional<PatchFile> CheckFilesPipeline::ValidateCrc32(PatchFile file)
{
    // A path that would leave the client folder is refused: neither read nor fetched.
    const auto localPath = LocalPath(file);
    if (!localPath) {
        Extensions::PathGuard::LogRefused(file.Path);
        // A refused entry is listed as outdated but stays out of the found totals, since nothing
        // is downloaded for it.
        Outdated.Add(file.Path.value_or(std::string()));
        const std::int64_t size = ListedSize(file);
        ReportProgress(file.Path.value_or(std::string()), size, size, 100);
        return std::nullopt;
    }
    const auto& path = *localPath;
    // The path is known to be present, as LocalPath gives no result without one.
    const std::string& name = *file.Path;
    const auto info = LocalFileInfo::Of(path);

    // Sizes that cannot be real are refused the same way: the local file stays as it is.
    if (!Extensions::SizeGuard::CheckPatchFile(file)) {
        Outdated.Add(name);
        const std::int64_t size = info.Exists ? info.Length : 0;
        ReportProgress(name, size, size, 100);
        return std::nullopt;
    }

    // An existing file that matches a soft-check pattern is accepted without comparing size or
    // checksum. A missing one falls through and is fetched like any other.
    if (info.Exists) {
        const QString subject = QString::fromStdString(name);
        const bool soft = std::any_of(SoftCheckRegexes.begin(), SoftCheckRegexes.end(),
                                      [&](const QRegularExpression& regex) { return regex.match(subject).hasMatch(); });
        if (soft) {
            ReportProgress(name, info.Length, info.Length, 100);
            return std::nullopt;
        }
    }

    // A different length already proves the file differs, so it is not read. Its whole size is
    // reported at once to keep the progress sum complete.
    if (!info.Exists || info.Length != file.Size) {
        const std::int64_t size = info.Exists ? info.Length : file.Size;
        ReportProgress(name, size, size, 100);
        FoundFile(file.DownloadSize);
        Outdated.Add(name);
        return file;
    }

    std::uint32_t crc = 0;
    std::int64_t read = 0;
    bool fetch = false;
    try {
        Streams::FileStream stream(path, 4096);
        const std::int64_t length = stream.Length();
        std::vector<std::byte> buffer(ReadSize);
        do {
            if (CancellationToken.stop_requested())
                break;
            // The last read asks only for what is left: a file of 100000 bytes is read as 40960,
            // 40960 and 18080. An empty file passes the loop once with 0 wanted and keeps the
            // checksum 0.
            const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(ReadSize, length - read));
            const std::int32_t n = stream.Read(buffer, 0, wanted);
            if (n > 0) {
                read += n;
                // The previous result is passed back in, so the checksum runs over the whole file
                // and not just this block.
                crc = Common::Crc32::Compute(buffer.data(), static_cast<std::size_t>(n), crc);
                if (ProgressChanged.HasListeners())
                    ReportProgress(name, read, n, Common::Decimal(read) / Common::Decimal(length) * 100);
            } else if (wanted > 0) {
                break; // the file is shorter than it was when opened
            }
        } while (read < length);

        // After a cancellation the checksum may cover only part of the file, so it must not be
        // used to call the file outdated.
        if (!CancellationToken.stop_requested() && crc != Common::Crc32::ParseHash(file.Hash)) {
            FoundFile(file.DownloadSize);
            Outdated.Add(name);
            fetch = true;
        }
    } catch (const Common::OperationCanceledException&) {
        // Cancellation is passed on; the handler below would otherwise count it as a damaged file.
        throw;
    } catch (...) {
        Logging::Log::Error(std::current_exception(), "Error while validating CRC32 for file {File}", name);
        // A file that cannot be checked is fetched again, as if its checksum were wrong.
        FoundFile(file.DownloadSize);
        Outdated.Add(name);
        fetch = true;
    }

    // Reports the bytes that were not read because the file shrank or reading failed. If 40960 of
    // 100000 bytes were read, the remaining 59040 are added here, and the file still contributes
    // its full length.
    if (!CancellationToken.stop_requested() && read < info.Length)
        ReportProgress(name, file.Size, info.Length - read, 100);
    if (!fetch)
        return std::nullopt;
    return file;
}

void CheckFilesPipeline::ReportProgress(const std::string& fileName, std::int64_t fileProcessedSize,
                                        std::int64_t processedSize, const Common::Decimal& percentage)
{
    if (!ProgressChanged.HasListeners())
        return;
    ProgressChanged.Invoke(this, Events::ProgressEventArgs{fileName, fileProcessedSize, processedSize, percentage});
}

void CheckFilesPipeline::FoundFile(std::int64_t downloadSize)
{
    // Validators may call this at the same time, so both totals are updated atomically; the size
    // saturates instead of wrapping.
    FoundCount.fetch_add(1);
    Common::SaturatingMath::AddTo(FoundSize, downloadSize);
}

} // namespace Updater::Core::Pipelines
