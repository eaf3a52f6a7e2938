#include "Updater.Core/Pipelines/DownloadFilesPipeline.h"

#include "Updater.Core/Common/ByteArrayPool.h"
#include "Updater.Core/Common/Cancellation.h"
#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Decimal.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/SaturatingMath.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/CoreSerializerContext.h"
#include "Updater.Core/Dataflow/ActionBlock.h"
#include "Updater.Core/Dataflow/BufferBlock.h"
#include "Updater.Core/Dataflow/DataflowBlock.h"
#include "Updater.Core/Dataflow/TransformBlock.h"
#include "Updater.Core/Dataflow/TransformManyBlock.h"
#include "Updater.Core/Dto/Pipelines/DownloadChunkDto.h"
#include "Updater.Core/Dto/Pipelines/DownloadDto.h"
#include "Updater.Core/Dto/Pipelines/DownloadRangeDto.h"
#include "Updater.Core/Extensions/FlurlExtensions.h"
#include "Updater.Core/Extensions/PathGuard.h"
#include "Updater.Core/Extensions/SizeGuard.h"
#include "Updater.Core/Extensions/StreamExtensions.h"
#include "Updater.Core/Extensions/StringsExtensions.h"
#include "Updater.Core/Http/FlurlRequest.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Pipelines/PipelineOptions.h"
#include "Updater.Core/Pipelines/WorkFolder.h"
#include "Updater.Core/Streams/OutputFileStream.h"
#include "Updater.Core/Platform/Utf8.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>

namespace Updater::Core::Pipelines {

namespace fs = std::filesystem;
using Dto::Pipelines::BatchedChunksDto;
using Dto::Pipelines::DownloadChunkDto;
using Dto::Pipelines::DownloadDto;
using Dto::Pipelines::DownloadRangeDto;
using Dto::Pipelines::IDownloadDto;
using Logging::Log;
using Models::Patches::PatchFile;

// The stage delegates hold this struct by shared pointer, so everything they touch has to live
// here and not in the pipeline object. The fields from sender to rangeServers are set before the
// first stage is created and only read afterwards, which is why they have no lock.
struct DownloadFilesPipeline::State {
    // The pipeline's address, handed to event listeners as the source of an event; nothing here
    // dereferences it.
    const void* sender = nullptr;
    std::shared_ptr<Services::IConfigurationService> configuration;
    std::string directory;
    std::stop_token token;
    std::vector<std::string> rangeServers;

    Common::Event<Events::ProgressEventArgs> progressChanged;
    Common::Event<Events::PatchPipelineFinishEventArgs> pipelineFinished;

    // Sum of PatchFile::Size over the files whose parts were all gathered, not a count of bytes
    // transferred. Gather adds to both counters while other threads may read them, hence the
    // atomics.
    std::atomic<std::int64_t> downloadedSize{0};
    std::atomic<std::int32_t> downloadedFiles{0};

    // Touched only by the gathering step and, after it has ended, by the flush.
    std::map<std::string, std::shared_ptr<BatchedChunksDto>> batches;
    // Items that gave nothing after their tries, for the flush's report.
    std::mutex failedMutex;
    // Filled by DownloadChunk calls that run in parallel. Items dropped because of a stop request
    // are not entered when the attempt itself was cancelled, so a cancelled transfer is not
    // reported as a failure.
    std::vector<ItemPtr> failedItems;
    // Kept here because both Gather, which posts batches, and Flush, which completes the block,
    // are static and see only the state.
    std::shared_ptr<Dataflow::BufferBlock<BatchPtr>> batchOutput;
};

namespace {

// Every accepted download size has its range count, range numbers and range ends well inside
// 32 and 64 bits.
static_assert(Extensions::SizeGuard::MaxSize / DownloadFilesPipeline::RangeSize < std::numeric_limits<std::int32_t>::max());

// folder / a / b ..., skipping empty parts.
fs::path Combine(fs::path folder, std::initializer_list<fs::path> parts)
{
    // Appending an empty path would leave a trailing separator. A file at the top of the client
    // folder has an empty rel, so ".updater" with {"", "a.bin"} gives ".updater/a.bin", and with
    // {"data", "a.bin"} it gives ".updater/data/a.bin".
    for (const auto& part : parts)
        if (!part.empty())
            folder /= part;
    return folder;
}

const std::vector<std::string>& FileServersOf(const Services::IConfigurationService& configuration)
{
    // The function returns a reference, so the empty result needs an object that outlives the
    // call.
    static const std::vector<std::string> none;
    const auto& loaded = configuration.Configuration();
    if (!loaded || !loaded->FileServers)
        return none;
    return *loaded->FileServers;
}

// The part key of an item and the number of parts its file expects (0: the first part completes it).
std::int32_t ExpectedParts(const IDownloadDto& item)
{
    if (const auto* chunk = dynamic_cast<const DownloadChunkDto*>(&item))
        return chunk->ChunksCount();
    if (const auto* range = dynamic_cast<const DownloadRangeDto*>(&item))
        return range->RangesCount();
    return 0;
}

// How log lines name a part of a file: "chunk <Id>", "range <Start>-<End>"; empty for a whole download.
std::string PartName(const IDownloadDto& item)
{
    if (const auto* chunk = dynamic_cast<const DownloadChunkDto*>(&item))
        return "chunk " + std::to_string(chunk->Chunk().Id);
    if (const auto* range = dynamic_cast<const DownloadRangeDto*>(&item))
        return "range " + std::to_string(range->Start()) + "-" + std::to_string(range->End());
    return {};
}

// Waits for the time or a stop request, whichever comes first; a stop request throws.
void Delay(std::chrono::milliseconds delay, const std::stop_token& token)
{
    // The mutex and the condition variable are local and nobody notifies them; they exist because
    // this form of wait_for can be woken by a stop token. The predicate stays false, so a spurious
    // wake-up does not shorten the delay.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, token, delay, [] { return false; });
    // wait_for returns false after a timeout and after a stop request alike, so the token has to
    // be asked which of them it was.
    Common::ThrowIfCancellationRequested(token);
}

// Thrown from the body callback to end a transfer that has everything it expects.
struct BodyComplete {};

} // namespace

// The public event references bind to members of State, so state_ must be initialised before them.
// Members are initialised in the order of their declaration in the class, whatever the order
// written here; moving state_ below the events in the header would bind them through an empty
// pointer.
DownloadFilesPipeline::DownloadFilesPipeline(std::shared_ptr<Services::IConfigurationService> configuration,
                                             std::optional<std::string> directory, std::stop_token cancellationToken)
    : state_(std::make_shared<State>()), ProgressChanged(state_->progressChanged),
      PipelineFinished(state_->pipelineFinished)
{
    if (!configuration)
        throw Common::ArgumentNullException("configuration");
    if (!directory)
        throw Common::ArgumentNullException("directory");
    if (directory->empty())
        throw Common::ArgumentException("The value cannot be an empty string.", "directory");

    // The state is completed before any stage is built, since the delegates and
    // PipelineOptions::Worker read from it.
    State& s = *state_;
    s.sender = this;
    s.configuration = std::move(configuration);
    s.directory = std::move(*directory);
    s.token = std::move(cancellationToken);
    for (const auto& server : FileServersOf(*s.configuration))
        if (s.configuration->CanRange(server))
            s.rangeServers.push_back(server);

    const auto options = PipelineOptions::Worker(s.token);

    // The delegates capture this copy of the shared pointer and not the pipeline itself, so work
    // still running keeps its data after the pipeline is gone.
    auto state = state_;
    input_ = std::make_shared<Dataflow::TransformManyBlock<InputFile, ItemPtr>>(
        [state](InputFile file) { return PrepareDownloadChunks(state, std::move(file)); }, options);
    downloader_ = std::make_shared<Dataflow::TransformBlock<ItemPtr, ItemPtr>>(
        [state](ItemPtr item) { return DownloadChunk(state, item); }, options);
    // BatchChunks also sets gatherer_, which the fault handlers below and WhenStopped use, so it
    // has to run before them.
    batcher_ = BatchChunks();

    // Completing Input is enough to end the run: completion passes to Downloader and from there to
    // the Batcher.
    const Dataflow::DataflowLinkOptions propagate{.PropagateCompletion = true};
    input_->LinkTo(downloader_, propagate);
    downloader_->LinkTo(batcher_, propagate);

    // A fault further on also ends Input, so the stage that feeds the pipeline learns that nothing
    // is taken any more (Input's completion shows every fault of the pipeline).
    for (const auto& stage : {std::shared_ptr<Dataflow::IDataflowBlock>(downloader_), gatherer_}) {
        // The weak pointer keeps the later stages from owning Input. Cancellation is not
        // forwarded, because Input was given the same stop token and ends by itself.
        stage->OnCompletion([weakInput = std::weak_ptr<Dataflow::IDataflowBlock>(input_)](const std::exception_ptr& error) {
            if (!error || Common::IsCancellation(error))
                return;
            if (const auto input = weakInput.lock())
                input->Fault(error);
        });
    }
}

DownloadFilesPipeline::~DownloadFilesPipeline() = default;

std::shared_ptr<Dataflow::ITargetBlock<DownloadFilesPipeline::InputFile>> DownloadFilesPipeline::Input() const
{
    return input_;
}

Dataflow::DataflowLink DownloadFilesPipeline::LinkTo(std::shared_ptr<Dataflow::ITargetBlock<BatchPtr>> target)
{
    if (!target)
        throw Common::ArgumentNullException("target");
    return batcher_->LinkTo(std::move(target), Dataflow::DataflowLinkOptions{.PropagateCompletion = true});
}

// The future takes over an error of the Batcher or an exception thrown by a PipelineFinished
// listener. A run that completed no file ends normally without raising the event.
QFuture<void> DownloadFilesPipeline::WaitComplete()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // Resumes on the thread that completes the Batcher; no thread waits meanwhile.
    batcher_->OnCompletion([state = state_, promise](const std::exception_ptr& error) {
        try {
            if (error)
                std::rethrow_exception(error);
            // Gather runs before the Batcher completes, so both totals are final when they are
            // read here.
            const std::int32_t files = state->downloadedFiles.load();
            if (files > 0 && state->pipelineFinished.HasListeners())
                state->pipelineFinished.Invoke(state->sender,
                                               {.TotalSize = state->downloadedSize.load(), .FilesCount = files});
        } catch (...) {
            promise->setException(std::current_exception());
        }
        Common::Tasks::MarkOutcome();
        promise->finish();
    });
    return future;
}

// Waits for the gathering step and not for the batch output behind it, so batches that the target
// has yet to take are not part of what is awaited.
QFuture<void> DownloadFilesPipeline::WhenStopped() const
{
    return Dataflow::DataflowBlock::WhenAllCompleted({input_, downloader_, gatherer_});
}

QFuture<void> DownloadFilesPipeline::DisposeAsync()
{
    // The stages are captured by shared pointer and not through this, so the pipeline may be
    // destroyed before the task ends.
    return Common::Tasks::Run([input = input_, downloader = downloader_, batcher = batcher_] {
        try {
            input->Complete();
            downloader->Complete();
            // Each completion is awaited even when an earlier one failed, so that no stage is left
            // unawaited. The error kept for the log is the first in the order Input, Downloader,
            // Batcher, which need not be the first that occurred.
            std::exception_ptr first;
            for (const QFuture<void>& completion : {input->Completion(), downloader->Completion(), batcher->Completion()}) {
                try {
                    Common::Tasks::Await(completion);
                } catch (...) {
                    if (!first)
                        first = std::current_exception();
                }
            }
            if (first)
                std::rethrow_exception(first);
        } catch (...) {
            Log::Error(std::current_exception(), "Error disposing DownloadFilesPipeline");
        }
    });
}

const std::vector<std::string>& DownloadFilesPipeline::RangeServers() const
{
    return state_->rangeServers;
}

const std::string& DownloadFilesPipeline::Directory() const
{
    return state_->directory;
}

std::int64_t DownloadFilesPipeline::DownloadedSize() const
{
    return state_->downloadedSize.load();
}

std::int32_t DownloadFilesPipeline::DownloadedFiles() const
{
    return state_->downloadedFiles.load();
}

std::vector<DownloadFilesPipeline::ItemPtr> DownloadFilesPipeline::PrepareDownloadChunks(
    const std::shared_ptr<State>& state, InputFile file)
{
    if (!file)
        throw Common::ArgumentNullException("file");
    State& s = *state;
    std::vector<ItemPtr> items;

    if (!Extensions::PathGuard::CheckPatchFile(*file, true) || !Extensions::SizeGuard::CheckPatchFile(*file))
        return items;

    const std::vector<std::string> servers = FileServersOf(*s.configuration);
    if (servers.empty()) {
        Log::Warning("No file servers available");
        return items;
    }

    const auto shared = std::make_shared<const PatchFile>(std::move(*file));
    const PatchFile& f = *shared;
    const fs::path rel = Extensions::PathGuard::ToLocalPath(*f.Path).parent_path();
    const fs::path name = Extensions::PathGuard::ToLocalPath(*f.DownloadUrl).filename();
    const fs::path updater = Platform::Utf8::ToPath(s.directory) / ".updater";
    const auto nextServer = [&s] {
        std::int32_t index = 0;
        return s.configuration->GetNextServer(index);
    };

    if (f.Chunked()) {
        const fs::path folder = Combine(updater, {rel, name});
        const auto& chunks = *f.Chunks;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            WorkFolder::EnsureFolder(Platform::Utf8::ToPath(s.directory), folder);
            items.push_back(std::make_shared<const DownloadChunkDto>(
                nextServer(), shared, Platform::Utf8::FromPath(folder / (std::to_string(i) + ".part")), chunks[i]));
        }
    } else if (!s.rangeServers.empty() && f.DownloadSize > RangeSize) {
        const auto count = static_cast<std::int32_t>(
            std::ceil(static_cast<double>(f.DownloadSize) / static_cast<double>(RangeSize)));
        const fs::path folder = Combine(updater, {rel, name});
        WorkFolder::EnsureFolder(Platform::Utf8::ToPath(s.directory), folder);
        items.reserve(static_cast<std::size_t>(count));
        for (std::int64_t i = 0;; ++i) {
            const std::int64_t start = i * RangeSize;
            const std::int64_t end = std::min((i + 1) * RangeSize, f.DownloadSize);
            items.push_back(std::make_shared<const DownloadRangeDto>(
                nextServer(), shared, Platform::Utf8::FromPath(folder / (std::to_string(i) + ".part")), start, end - 1,
                static_cast<std::int32_t>(i), count));
            if (end == f.DownloadSize)
                break;
        }
    } else {
        const fs::path folder = Combine(updater, {rel});
        WorkFolder::EnsureFolder(Platform::Utf8::ToPath(s.directory), folder);
        items.push_back(std::make_shared<const DownloadDto>(nextServer(), shared, Platform::Utf8::FromPath(folder / name)));
    }
    return items;
}

// Returns the item once its part file is complete, or null when it is given up or cancelled.
// Checksum mismatches and exceptions share one counter, so one mismatch and two errors use up the
// three attempts. Exceptions are caught so that one bad download does not fault the stage and end
// the whole run.
DownloadFilesPipeline::ItemPtr DownloadFilesPipeline::DownloadChunk(const std::shared_ptr<State>& state,
                                                                    const ItemPtr& item)
{
    if (!item)
        throw Common::ArgumentNullException("dto");
    // Records the item for Flush; the null result tells Gather to ignore it.
    const auto giveUp = [&]() -> ItemPtr {
        std::lock_guard lock(state->failedMutex);
        state->failedItems.push_back(item);
        return nullptr;
    };
    const std::string part = PartName(*item);
    int attempt = 0;
    for (;;) {
        try {
            if (ItemPtr result = DownloadChunkInternal(state, item))
                return result;
            // A null result means a checksum mismatch, already logged by DownloadChunkInternal. It
            // is tried again at once, without the delay used after an exception.
            if (++attempt >= MaxAttempts)
                return giveUp();
            continue;
        } catch (const Common::OperationCanceledException&) {
            // A stop request is no failure of the item, so it is neither logged nor entered in
            // failedItems.
            return nullptr;
        } catch (...) {
            ++attempt;
            if (part.empty())
                Log::Error(std::current_exception(), "Failed to download file {File}, attempt {Attempt}/{MaxAttempts}",
                           item->File().Path, attempt, MaxAttempts);
            else
                Log::Error(std::current_exception(),
                           "Failed to download file {File} ({Part}), attempt {Attempt}/{MaxAttempts}",
                           item->File().Path, part, attempt, MaxAttempts);
            // Checked before the delay, so the last failure is not followed by a pointless wait.
            if (attempt >= MaxAttempts)
                return giveUp();
        }
        // 200 ms after the first failure, 400 ms after the second; a stop request ends the wait
        // and drops the item.
        Delay(std::chrono::milliseconds(100 << attempt), state->token);
    }
}

DownloadFilesPipeline::ItemPtr DownloadFilesPipeline::DownloadChunkInternal(const std::shared_ptr<State>& state,
                                                                            const ItemPtr& dto)
{
    State& s = *state;
    const IDownloadDto& item = *dto;
    const PatchFile& file = item.File();

    const fs::path target = Platform::Utf8::ToPath(item.TargetPath());
    WorkFolder::PrepareFile(Platform::Utf8::ToPath(s.directory), target);

    std::int64_t expected = file.DownloadSize;
    std::uint32_t expectedCrc = Common::Crc32::ParseHash(file.DownloadHash);
    std::uint32_t crc = 0;

    std::string url = Extensions::FlurlExtensions::AppendPathSegment(Extensions::StringsExtensions::Trim(item.Server()),
                                                                      file.DownloadUrl.value_or(std::string()));
    std::optional<std::string> range;
    if (const auto* chunk = dynamic_cast<const DownloadChunkDto*>(&item)) {
        url = Extensions::FlurlExtensions::AppendPathSegment(url, std::to_string(chunk->Chunk().Id) + ".chunk");
        expected = chunk->Chunk().Size;
        expectedCrc = Common::Crc32::ParseHash(chunk->Chunk().Hash);
    } else if (const auto* part = dynamic_cast<const DownloadRangeDto*>(&item)) {
        range = "bytes=" + std::to_string(part->Start()) + "-" + std::to_string(part->End());
        expected = part->End() - part->Start() + 1;
        expectedCrc = 0;
    }

    Http::FlurlRequest request(url);
    Extensions::FlurlExtensions::WithSerializerContext(request, CoreSerializerContext::Default());
    if (range)
        request.WithHeader("Range", *range);

    auto& pool = Common::ByteArrayPool::Shared();
    std::int64_t received = 0;
    std::vector<std::byte> buffer = pool.Rent(TransferBufferSize);
    std::size_t filled = 0;  // bytes of the read under way that have arrived
    std::unique_ptr<Streams::OutputFileStream> output;
    QFuture<void> pendingWrite;
    bool writePending = false;

    const auto awaitWrite = [&] {
        if (writePending) {
            writePending = false;
            Common::Tasks::Await(pendingWrite);
        }
    };
    // The read under way asks for this many bytes.
    const auto wanted = [&] {
        return static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), expected - received));
    };
    // A read has ended with `filled` bytes: account for them and hand them to the writer. The last
    // block is written here: no read follows that its write could overlap.
    const auto completeRead = [&](bool last) {
        Common::ThrowIfCancellationRequested(s.token);
        const std::size_t n = filled;
        if (expectedCrc != 0)
            crc = Common::Crc32::Compute(buffer.data(), n, crc);
        received += static_cast<std::int64_t>(n);
        std::vector<std::byte> next = pool.Rent(TransferBufferSize);
        if (s.progressChanged.HasListeners()) {
            s.progressChanged.Invoke(s.sender, {.FileName = file.Path.value_or(std::string()),
                                                .FileProcessedSize = received,
                                                .ProcessedSize = static_cast<std::int64_t>(n),
                                                .ProgressPercentage = Common::Decimal(received) / Common::Decimal(expected) *
                                                                      Common::Decimal(100)});
        }
        awaitWrite();
        if (last || received >= expected) {
            Extensions::StreamExtensions::WriteAndRelease(*output, std::move(buffer), 0, static_cast<std::int32_t>(n),
                                                          s.token);
        } else {
            pendingWrite = Extensions::StreamExtensions::WriteAndReleaseAsync(*output, std::move(buffer), 0,
                                                                               static_cast<std::int32_t>(n), s.token);
            writePending = true;
        }
        buffer = std::move(next);
        filled = 0;
    };

    const auto onHeaders = [&](const Http::FlurlResponse&) {
        output.reset();
        output = std::make_unique<Streams::OutputFileStream>(target, static_cast<std::int32_t>(TransferBufferSize));
    };
    const auto onData = [&](const char* data, std::size_t size) {
        while (size > 0) {
            if (received >= expected)
                throw BodyComplete{};
            const std::size_t take = std::min(size, wanted() - filled);
            std::memcpy(buffer.data() + filled, data, take);
            filled += take;
            data += take;
            size -= take;
            if (filled == wanted())
                completeRead(false);
        }
    };

    const auto settle = [&] {
        // A write still in flight owns its buffer and the file; let it end before closing.
        if (writePending) {
            writePending = false;
            try {
                Common::Tasks::Await(pendingWrite);
            } catch (...) {
            }
        }
        if (output)
            output->Dispose();
    };

    try {
        try {
            if (expected > 0)
                request.GetStreamed(onHeaders, onData, s.token);
            else
                request.GetStreamed(onHeaders, [](const char*, std::size_t) { throw BodyComplete{}; }, s.token);
        } catch (const BodyComplete&) {
            // The body holds more than expected; the rest is not read.
        }
        if (filled > 0)
            completeRead(true);
        awaitWrite();
        if (!output)
            throw Common::IOException("The response ended before its headers were seen.");
        output->Flush();
        Common::ThrowIfCancellationRequested(s.token);
    } catch (...) {
        settle();
        throw;
    }
    settle();

    if (expectedCrc != 0 && crc != expectedCrc) {
        Log::Error("Checksum mismatch for file {File}", file.Path);
        return nullptr;
    }
    return dto;
}

// Joins the gathering step and the output buffer into one block. No link runs between the two:
// Gather posts finished batches itself, and the buffer is completed by Flush.
std::shared_ptr<Dataflow::IPropagatorBlock<DownloadFilesPipeline::ItemPtr, DownloadFilesPipeline::BatchPtr>>
DownloadFilesPipeline::BatchChunks()
{
    State& s = *state_;
    s.batches.clear();

    Dataflow::DataflowBlockOptions outputOptions;
    outputOptions.CancellationToken = s.token;
    s.batchOutput = std::make_shared<Dataflow::BufferBlock<BatchPtr>>(outputOptions);

    Dataflow::ExecutionDataflowBlockOptions gatherOptions;
    gatherOptions.CancellationToken = s.token;
    auto state = state_;
    auto gatherer = std::make_shared<Dataflow::ActionBlock<ItemPtr>>(
        [state](ItemPtr item) { Gather(*state, item); }, gatherOptions);

    gatherer_ = gatherer;
    // Runs when no further item can arrive, so Flush has the batches to itself. After a stop
    // request there is nothing to report, and the buffer ends through its own token.
    gatherer->OnCompletion([state](const std::exception_ptr&) {
        if (state->token.stop_requested())
            return;
        Flush(*state);
    });
    return Dataflow::DataflowBlock::Encapsulate<ItemPtr, BatchPtr>(gatherer, s.batchOutput);
}

void DownloadFilesPipeline::Gather(State& s, const ItemPtr& item)
{
    if (!item)
        return;
    const PatchFile& file = item->File();
    const std::int32_t index = item->Index();
    try {
        const std::string key = *file.Path;
        std::shared_ptr<BatchedChunksDto>& batch = s.batches[key];
        if (!batch) {
            batch = std::make_shared<BatchedChunksDto>();
            batch->File = item->FilePtr();
            batch->Chunks = std::make_shared<BatchedChunksDto::ChunkMap>();
            batch->Chunks->emplace(index, item);
        } else if (!batch->Chunks->emplace(index, item).second) {
            Log::Error("Failed to add chunk {Index} for file {File}", index, file.Path);
        }
        if (static_cast<std::int64_t>(batch->Chunks->size()) >= ExpectedParts(*item)) {
            s.downloadedFiles.fetch_add(1);
            Common::SaturatingMath::AddTo(s.downloadedSize, file.Size);
            Dataflow::DataflowBlock::Post<BatchPtr>(*s.batchOutput, batch);
            s.batches.erase(key);
        }
    } catch (...) {
        Log::Error(std::current_exception(), "Error processing chunk {Index} for file {File}", index, file.Path);
    }
}

void DownloadFilesPipeline::Flush(State& s)
{
    // A file whose parts did not all arrive is not handed on: decoding it could only fail, with
    // an error about the data instead of the cause. One line names the file and its failed parts.
    try {
        std::vector<ItemPtr> failed;
        {
            std::lock_guard lock(s.failedMutex);
            failed = s.failedItems;
        }
        std::map<std::string, std::map<std::int32_t, std::string>> parts;  // by Path, then part key
        for (const auto& item : failed) {
            const std::string name = PartName(*item);
            parts[*item->File().Path][item->Index()] = name.empty() ? "the whole download" : name;
        }
        // Indexing creates an empty entry for a file that has a partial batch but no failed item,
        // and leaves names already collected as they are. A file whose parts all failed has no
        // batch and is known only from the failed items.
        for (const auto& [key, batch] : s.batches)
            parts[key];
        for (const auto& [path, names] : parts) {
            std::string text;
            for (const auto& [index, name] : names)
                text += (text.empty() ? "" : ", ") + name;
            // Only the loop over batches creates entries without names, so at(path) finds its
            // batch, and that batch holds at least one part. The text reads, for example, "2 of 3
            // parts gathered".
            if (text.empty()) {
                const auto& batch = *s.batches.at(path);
                text = std::to_string(batch.Chunks->size()) + " of " +
                       std::to_string(ExpectedParts(*batch.Chunks->begin()->second)) + " parts gathered";
            }
            Log::Error("File {File} is incomplete and is not decompressed; failed: {Parts}", path, text);
        }
        s.batches.clear();
    } catch (...) {
        Log::Error(std::current_exception(), "Error processing remaining chunks after completion");
    }
    // Outside the try block, so the buffer is completed even if the report fails; otherwise the
    // linked target would wait for an end that never comes.
    s.batchOutput->Complete();
}

} // namespace Updater::Core::Pipelines
