#include "Updater.Core/Pipelines/DecompressPipeline.h"

#include "Updater.Core/Common/ByteArrayPool.h"
#include "Updater.Core/Common/ConcurrentSet.h"
#include "Updater.Core/Common/Cancellation.h"
#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Decimal.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Dataflow/ActionBlock.h"
#include "Updater.Core/Dataflow/BufferBlock.h"
#include "Updater.Core/Dataflow/DataflowBlock.h"
#include "Updater.Core/Dto/Pipelines/DownloadChunkDto.h"
#include "Updater.Core/Dto/Pipelines/DownloadDto.h"
#include "Updater.Core/Dto/Pipelines/DownloadRangeDto.h"
#include "Updater.Core/Extensions/PathGuard.h"
#include "Updater.Core/Extensions/SizeGuard.h"
#include "Updater.Core/Extensions/StreamExtensions.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Pipelines/PipelineOptions.h"
#include "Updater.Core/Pipelines/WorkFolder.h"
#include "Updater.Core/Streams/ChunkedStream.h"
#include "Updater.Core/Streams/FileStream.h"
#include "Updater.Core/Streams/GZipDecoder.h"
#include "Updater.Core/Streams/OutputFileStream.h"
#include "Updater.Core/Platform/Utf8.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace Updater::Core::Pipelines {

namespace fs = std::filesystem;
using Dto::Pipelines::BatchedChunksDto;
using Dto::Pipelines::DownloadChunkDto;
using Dto::Pipelines::DownloadRangeDto;
using Dto::Pipelines::IDownloadDto;
using Logging::Log;
using Streams::StreamChunk;

// The directory and token are set in the constructor and only read afterwards, so worker threads
// need no lock for them. The sender is passed along with events and never dereferenced here, since
// it may outlive the pipeline it points to.
struct DecompressPipeline::State {
    const void* sender = nullptr;
    std::string directory;
    std::stop_token token;
    Common::Event<Events::ProgressEventArgs> progressChanged;
    Common::ConcurrentSet<std::string> installed;
};

namespace {

// Buffer of the part and output files.
constexpr std::int32_t FileBufferSize = 4096;

// Takes the size from the most specific kind of item. A range includes both its ends, so Start 0
// and End 1023 give 1024 bytes; an item that is neither range nor chunk stands for the whole
// download.
StreamChunk ToStreamChunk(const IDownloadDto& item)
{
    std::int64_t size = item.File().DownloadSize;
    if (const auto* range = dynamic_cast<const DownloadRangeDto*>(&item))
        size = range->End() - range->Start() + 1;
    else if (const auto* chunk = dynamic_cast<const DownloadChunkDto*>(&item))
        size = chunk->Chunk().Size;
    return StreamChunk{.Id = 0, .FilePath = item.TargetPath(), .ChunkSize = size, .ChunkHash = 0};
}

// Part files are written by the download pipeline below "<directory>/.updater"; nothing else is
// read or deleted here.
bool PartsInside(const std::string& directory, const std::vector<StreamChunk>& parts)
{
    const fs::path updater = Platform::Utf8::ToPath(directory) / ".updater";
    return std::all_of(parts.begin(), parts.end(), [&](const StreamChunk& part) {
        const fs::path file = Platform::Utf8::ToPath(part.FilePath);
        return file.is_absolute() == updater.is_absolute() && Extensions::PathGuard::IsInside(updater, file) &&
               file.lexically_normal() != updater.lexically_normal();
    });
}

} // namespace

// ProgressChanged is a reference into the State, so state_ has to stay declared before it: members
// are initialised in the order of their declaration.
DecompressPipeline::DecompressPipeline(std::optional<std::string> directory, std::stop_token cancellationToken)
    : state_(std::make_shared<State>()), ProgressChanged(state_->progressChanged)
{
    if (!directory)
        throw Common::ArgumentNullException("directory");
    State& s = *state_;
    s.sender = this;
    s.directory = std::move(*directory);
    s.token = std::move(cancellationToken);

    input_ = std::make_shared<Dataflow::BufferBlock<BatchPtr>>();

    worker_ = std::make_shared<Dataflow::ActionBlock<BatchPtr>>(
        [state = state_](BatchPtr dto) {
            // An exception for a missing batch, File or Chunks leaves this call and goes to the
            // stage.
            DeflateFiles(*state, dto);
        },
        PipelineOptions::Worker(s.token));
    input_->LinkTo(worker_, Dataflow::DataflowLinkOptions{.PropagateCompletion = true});
}

// Does not wait for running batches, which go on with their own share of the State; WhenStopped
// tells when they have ended.
DecompressPipeline::~DecompressPipeline() = default;

std::shared_ptr<Dataflow::ITargetBlock<DecompressPipeline::BatchPtr>> DecompressPipeline::Input() const
{
    return input_;
}

QFuture<void> DecompressPipeline::Completion() const
{
    return worker_->Completion();
}

QFuture<void> DecompressPipeline::WhenStopped() const
{
    return Dataflow::DataflowBlock::WhenAllCompleted({worker_});
}

std::unordered_set<std::string> DecompressPipeline::InstalledFiles() const
{
    return state_->installed.Snapshot();
}

bool DecompressPipeline::IsInstalled(const std::string& path) const
{
    return state_->installed.Contains(path);
}

// The reference points into the State and is valid only as long as that is alive.
const std::string& DecompressPipeline::Directory() const
{
    return state_->directory;
}

// Does the worker's job on the calling thread, without passing through the stages.
QFuture<void> DecompressPipeline::DeflateFiles(BatchPtr dto)
{
    return Common::Tasks::RunSynchronously([state = state_, dto = std::move(dto)] { DeflateFiles(*state, dto); });
}

void DecompressPipeline::MoveFileToTarget(const std::filesystem::path& tempPath, const std::string& relativePath)
{
    MoveFileToTarget(*state_, tempPath, relativePath);
}

void DecompressPipeline::ReportDecompressProgress(const std::string& fileName, std::int64_t bytesRead,
                                                  std::int64_t totalRead, std::int64_t fileSize)
{
    ReportDecompressProgress(*state_, fileName, bytesRead, totalRead, fileSize);
}

void DecompressPipeline::DeflateFiles(State& s, const BatchPtr& dto)
{
    if (!dto)
        throw Common::ArgumentNullException("dto");
    if (!dto->File)
        throw Common::ArgumentNullException("File");
    if (!dto->Chunks)
        throw Common::ArgumentNullException("Chunks");
    const Models::Patches::PatchFile& file = *dto->File;

    std::vector<StreamChunk> parts;
    parts.reserve(dto->Chunks->size());
    for (const auto& [key, item] : *dto->Chunks)  // ascending keys
        if (item)
            parts.push_back(ToStreamChunk(*item));
    if (!Extensions::PathGuard::CheckPatchFile(file, false) || !Extensions::SizeGuard::CheckPatchFile(file))
        return;
    if (!PartsInside(s.directory, parts)) {
        Extensions::PathGuard::LogRefused(file.Path);
        return;
    }

    const fs::path relative = Extensions::PathGuard::ToLocalPath(*file.Path);
    const fs::path directory = Platform::Utf8::ToPath(s.directory);
    const fs::path workFolder = directory / ".updater" / relative.parent_path();
    fs::path tempPath = workFolder / relative.filename();
    tempPath += ".tmp";
    WorkFolder::EnsureFolder(directory, workFolder);

    if (parts.empty()) {
        Log::Error("No chunks available for file {File}", file.Path);
        return;
    }

    std::unique_ptr<Streams::OutputFileStream> output;
    std::unique_ptr<Streams::GZipDecoder> decoder;
    QFuture<void> pendingWrite;
    bool writePending = false;
    bool verified = false; // the temporary file holds the checked content: it is kept if the move fails
    const auto awaitWrite = [&] {
        if (writePending) {
            writePending = false;
            Common::Tasks::Await(pendingWrite);
        }
    };

    try {
        std::unique_ptr<Streams::Stream> source;
        if (parts.size() == 1)
            source = std::make_unique<Streams::FileStream>(Platform::Utf8::ToPath(parts.front().FilePath), FileBufferSize);
        else
            source = std::make_unique<Streams::ChunkedStream>(parts);
        WorkFolder::PrepareFile(directory, tempPath);
        output = std::make_unique<Streams::OutputFileStream>(tempPath, FileBufferSize);
        decoder = std::make_unique<Streams::GZipDecoder>(std::move(source), InputBufferSize);

        auto& pool = Common::ByteArrayPool::Shared();
        std::uint32_t crc = 0;
        std::int64_t total = 0;
        for (;;) {
            Common::ThrowIfCancellationRequested(s.token);
            std::vector<std::byte> buffer = pool.Rent(BufferSize);
            // This read decodes while the previous pass's write runs.
            const std::int32_t n = decoder->Read(buffer, 0, static_cast<std::int32_t>(BufferSize));
            awaitWrite();
            if (n <= 0) {
                pool.Return(std::move(buffer));
                break;
            }
            // The listed size bounds the output: data that decodes to more is refused before any
            // byte beyond that size is written (total never exceeds Size here).
            if (n > file.Size - total) {
                pool.Return(std::move(buffer));
                throw Common::IOException("The data decompresses to more than the listed size of " +
                                          std::to_string(file.Size) + " bytes.");
            }
            total += n;
            crc = Common::Crc32::Compute(buffer.data(), static_cast<std::size_t>(n), crc);
            // A block that reaches the listed size is the last one (a further read that gives data
            // fails the file), so no read could overlap its write: it is written here.
            if (total == file.Size) {
                Extensions::StreamExtensions::WriteAndRelease(*output, std::move(buffer), 0, n, s.token);
            } else {
                pendingWrite =
                    Extensions::StreamExtensions::WriteAndReleaseAsync(*output, std::move(buffer), 0, n, s.token);
                writePending = true;
            }
            ReportDecompressProgress(s, file.Path.value_or(std::string()), n, total, file.Size);
        }
        Common::ThrowIfCancellationRequested(s.token);
        output->Flush();
        output->Dispose();
        decoder->Dispose();
        output.reset();
        decoder.reset();

        if (crc == Common::Crc32::ParseHash(file.Hash)) {
            verified = true;
            MoveFileToTarget(s, tempPath, *file.Path);
            s.installed.Add(*file.Path);
            for (const StreamChunk& part : parts) {
                try {
                    if (const fs::path file = Platform::Utf8::ToPath(part.FilePath); fs::exists(file))
                        fs::remove(file);
                } catch (...) {
                    Log::Warning(std::current_exception(), "Failed to delete chunk file {File}",
                                 Platform::Utf8::ToPath(part.FilePath));
                }
            }
        } else {
            Log::Error("CRC32 checksum mismatch for file {File}", file.Path);
            CleanupTempFiles(tempPath, parts);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A write still in flight owns its buffer and the output; let it end first.
        if (writePending) {
            writePending = false;
            try {
                Common::Tasks::Await(pendingWrite);
            } catch (...) {
            }
        }
        output.reset();
        decoder.reset();
        Log::Error(error, "Failed to decompress file {File}", file.Path);
        if (verified)
            return;
        try {
            if (fs::exists(tempPath))
                fs::remove(tempPath);
        } catch (...) {
            Log::Warning(std::current_exception(), "Failed to delete temporary file {TempFile}", tempPath);
        }
    }
}

void DecompressPipeline::MoveFileToTarget(const State& s, const fs::path& tempPath, const std::string& relativePath)
{
    try {
        if (!Extensions::PathGuard::IsSafeRelativePath(relativePath))
            throw Common::ArgumentException("The path leads outside the client folder.", "relativePath");
        const fs::path target = Platform::Utf8::ToPath(s.directory) / Extensions::PathGuard::ToLocalPath(relativePath);
        if (const fs::path folder = target.parent_path(); !folder.empty() && !fs::exists(folder))
            fs::create_directories(folder);
        // One rename replaces the target atomically, so it holds either the old or the new
        // content. Across file systems (a client subfolder linked elsewhere) the verified file is
        // copied next to the target first, and that copy is renamed over it.
        std::error_code error;
        fs::rename(tempPath, target, error);
        if (error == std::errc::cross_device_link) {
            fs::path copyName(".");
            copyName += target.filename();
            copyName += ".updating";
            const fs::path copy = target.parent_path() / copyName;
            try {
                fs::copy_file(tempPath, copy, fs::copy_options::overwrite_existing);
                fs::rename(copy, target);
            } catch (...) {
                std::error_code ignored;
                fs::remove(copy, ignored);
                throw;
            }
            fs::remove(tempPath, error);
            return;
        }
        if (error)
            throw fs::filesystem_error("cannot move file into place", tempPath, target, error);
    } catch (...) {
        Log::Error(std::current_exception(), "Failed to move file to target location");
        throw;
    }
}

void DecompressPipeline::CleanupTempFiles(const std::filesystem::path& tempPath, const std::vector<StreamChunk>& parts)
{
    try {
        if (fs::exists(tempPath))
            fs::remove(tempPath);
        for (const StreamChunk& part : parts)
            if (const fs::path file = Platform::Utf8::ToPath(part.FilePath); fs::exists(file))
                fs::remove(file);
    } catch (...) {
        Log::Warning(std::current_exception(), "Error cleaning up temporary files");
    }
}

void DecompressPipeline::ReportDecompressProgress(State& s, const std::string& fileName, std::int64_t bytesRead,
                                                  std::int64_t totalRead, std::int64_t fileSize)
{
    if (!s.progressChanged.HasListeners())
        return;
    // Measured in decoded bytes: 10485760 of 26214400 give 40. A listed size of 0 gives 0 instead
    // of a division by zero, and the value is not capped at 100.
    const Common::Decimal percentage =
        fileSize > 0 ? Common::Decimal(totalRead) / Common::Decimal(fileSize) * Common::Decimal(100) : Common::Decimal(0);
    s.progressChanged.Invoke(s.sender, {.FileName = fileName,
                                        .FileProcessedSize = totalRead,
                                        .ProcessedSize = bytesRead,
                                        .ProgressPercentage = percentage});
}

} // namespace Updater::Core::Pipelines
