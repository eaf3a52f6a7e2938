#include "Updater.Core/Streams/ChunkedStream.h"

#include "Updater.Core/Common/ByteArrayPool.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/SaturatingMath.h"
#include "Updater.Core/Platform/Utf8.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>

namespace Updater::Core::Streams {

namespace {

// Runs in the constructor's initialiser list, so an absent list throws before the stream exists.
// An empty list is accepted and reads as end of stream.
std::vector<StreamChunk> Required(std::optional<std::vector<StreamChunk>>&& chunks)
{
    if (!chunks)
        throw Common::ArgumentNullException("chunks");
    return std::move(*chunks);
}

// Gives the pooled array back however the read ends.
class PooledBuffer {
public:
    explicit PooledBuffer(std::size_t size) : array_(Common::ByteArrayPool::Shared().Rent(size)) {}
    ~PooledBuffer() { Common::ByteArrayPool::Shared().Return(std::move(array_)); }
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    std::span<std::byte> Span() { return array_; }

private:
    std::vector<std::byte> array_;
};

} // namespace

ChunkedStream::ChunkedStream(std::optional<std::vector<StreamChunk>> chunks) : Chunks(Required(std::move(chunks))) {}

std::int64_t ChunkedStream::Length()
{
    if (!CachedLength) {
        std::int64_t length = 0;
        for (const auto& chunk : Chunks)
            length = Common::SaturatingMath::Add(length, chunk.ChunkSize);
        CachedLength = length;
    }
    return *CachedLength;
}

std::int64_t ChunkedStream::Position()
{
    return Common::SaturatingMath::Add(CurrentChunkStart, CurrentStream ? CurrentStream->Position() : 0);
}

void ChunkedStream::Close()
{
    if (CurrentStream)
        CurrentStream->Close();
    Stream::Close();
}

void ChunkedStream::Dispose(bool disposing)
{
    if (Disposed)
        return;
    if (disposing && CurrentStream)
        CurrentStream->Close();
    Disposed = true;
}

void ChunkedStream::Flush()
{
    if (CurrentStream)
        CurrentStream->Flush();
}

bool ChunkedStream::HasNextChunk() const
{
    return static_cast<std::size_t>(CurrentChunkIndex) + 1 < Chunks.size();
}

const StreamChunk& ChunkedStream::CurrentChunk() const
{
    return Chunks.at(static_cast<std::size_t>(CurrentChunkIndex));
}

void ChunkedStream::OpenCurrentChunk()
{
    const StreamChunk& chunk = CurrentChunk();
    try {
        std::error_code ignored;
        const std::filesystem::path file = Platform::Utf8::ToPath(chunk.FilePath);
        if (!std::filesystem::exists(file, ignored))
            throw Common::FileNotFoundException("Файл чанка не найден: " + chunk.FilePath, chunk.FilePath);
        if (CurrentStream) {
            CurrentStream->Flush();
            CurrentStream->Close();
        }
        CurrentStream = std::make_unique<FileStream>(file, 4096);
    } catch (const Common::IOException& e) {
        std::throw_with_nested(Common::IOException("Не удалось открыть чанк " + chunk.FilePath + ": " + e.Message()));
    }
}

void ChunkedStream::OpenNextChunk()
{
    CurrentChunkStart = Common::SaturatingMath::Add(CurrentChunkStart, CurrentChunk().ChunkSize);
    CurrentChunkIndex += 1;
    OpenCurrentChunk();
}

std::int32_t ChunkedStream::Read(std::span<std::byte> buffer, std::int32_t offset, std::int32_t count)
{
    ValidateBufferArguments(buffer.size(), offset, count);
    if (Chunks.empty())
        return 0;
    if (!CurrentStream) {
        try {
            OpenCurrentChunk();
        } catch (const Common::IOException&) {
            std::throw_with_nested(Common::IOException("Ошибка при открытии первого чанка для чтения"));
        }
    }

    // One request may run across any number of parts (empty ones among them): it moves from part
    // to part in a loop, through one temporary buffer.
    PooledBuffer temporary(static_cast<std::size_t>(count));
    std::int32_t total = 0;
    for (;;) {
        const std::int32_t wanted = count - total;
        const std::int64_t remaining = std::min<std::int64_t>(CurrentStream->Length() - CurrentStream->Position(),
                                                              std::numeric_limits<std::int32_t>::max());
        const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(remaining, 0, wanted));
        // A file stream may give fewer bytes than asked (what is left in its buffer): read on until
        // the part has given n bytes or ends, so that nothing of it is skipped.
        std::int32_t read = 0;
        while (read < n) {
            const std::int32_t r = CurrentStream->Read(temporary.Span(), read, n - read);
            if (r <= 0)
                break;
            read += r;
        }
        if (read > 0)
            std::memcpy(buffer.data() + offset + total, temporary.Span().data(), static_cast<std::size_t>(read));
        total += read;

        if (remaining >= wanted || !HasNextChunk())
            return total;
        try {
            OpenNextChunk();
        } catch (const Common::IOException&) {
            std::throw_with_nested(Common::IOException("Ошибка при переходе к следующему чанку"));
        }
    }
}

std::int64_t ChunkedStream::Seek(std::int64_t offset, SeekOrigin origin)
{
    const auto base = OriginPosition(origin);
    if (!base)
        throw Common::ArgumentOutOfRangeException("origin");
    std::int64_t target = 0;
    if (__builtin_add_overflow(*base, offset, &target) || target < 0 || target > Length())
        throw Common::IOException("Некорректная позиция");

    std::int64_t lo = 0;
    std::int64_t hi = static_cast<std::int64_t>(Chunks.size()) - 1;
    while (lo <= hi) {
        const std::int64_t mid = (lo + hi) / 2;
        std::int64_t start = 0;
        for (std::int64_t i = 0; i < mid; ++i)
            start = Common::SaturatingMath::Add(start, Chunks[static_cast<std::size_t>(i)].ChunkSize);
        if (target < start) {
            hi = mid - 1;
        } else if (target < Common::SaturatingMath::Add(start, Chunks[static_cast<std::size_t>(mid)].ChunkSize)) {
            CurrentChunkIndex = static_cast<std::int32_t>(mid);
            CurrentChunkStart = start;
            OpenCurrentChunk();
            CurrentStream->SetPosition(target - start);
            return Position();
        } else {
            lo = mid + 1;
        }
    }
    throw Common::IOException("Не удалось найти чанк для указанной позиции");
}

void ChunkedStream::SetLength(std::int64_t)
{
    throw Common::NotSupportedException("Невозможно изменить длину в режиме чтения");
}

void ChunkedStream::Write(std::span<const std::byte>, std::int32_t, std::int32_t)
{
    throw Common::NotSupportedException("Поток открыт только для чтения");
}

} // namespace Updater::Core::Streams
