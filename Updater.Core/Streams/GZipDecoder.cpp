/*
 * Inflates gzip data on demand from a source stream it owns. Read drives the work: it refills the
 * input array when zlib has used it up, inflates straight into the caller's buffer and carries on
 * across members until the request is full or the source ends. The flags in State remember between
 * calls where in the data decoding stopped, so a request may end in mid-member. Dispose and the
 * destructor both go through Release, after which CanRead is false and Read throws.
 */
#include "Updater.Core/Streams/GZipDecoder.h"

#include "Updater.Core/Common/ByteArrayPool.h"
#include "Updater.Core/Common/Exceptions.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace Updater::Core::Streams {

namespace {

// 15-bit window, gzip framing only.
constexpr int GzipWindowBits = 15 + 16;

// zlib does not set a message for every error; without one the text carries the code, as in "The
// gzip data is invalid (zlib error -5)."
[[noreturn]] void ThrowZlib(const z_stream& stream, int code)
{
    std::string text = "The gzip data is invalid";
    if (stream.msg != nullptr)
        text += std::string(": ") + stream.msg;
    else
        text += " (zlib error " + std::to_string(code) + ")";
    text += ".";
    throw Common::IOException(text);
}

} // namespace

struct GZipDecoder::State {
    std::unique_ptr<Stream> source;
    std::vector<std::byte> input;
    std::size_t inputSize = 0;
    z_stream stream{};
    bool initialized = false;
    bool memberEnded = false; // inflate reported the end of a member
    bool inMember = false;    // bytes of a member were given to inflate since its start
    bool finished = false;
    std::int64_t position = 0;

    // Each resource is checked and then cleared, so a second call does nothing. That matters
    // because the destructor calls this again after Dispose.
    void Release()
    {
        if (initialized) {
            inflateEnd(&stream);
            initialized = false;
        }
        if (source) {
            source->Dispose();
            source.reset();
        }
        if (!input.empty())
            Common::ByteArrayPool::Shared().Return(std::move(input));
        // A moved-from vector need not be empty, and a leftover one would be returned to the pool
        // twice.
        input = {};
    }

    // False at the end of the source.
    bool Refill()
    {
        // Call this only when avail_in is 0: the new bytes overwrite the array from its start, and
        // unread input would be lost.
        const std::int32_t n = source->Read(input, 0, static_cast<std::int32_t>(inputSize));
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(n);
        return n > 0;
    }
};

GZipDecoder::GZipDecoder(std::unique_ptr<Stream> source, std::size_t inputBufferSize)
    : state_(std::make_unique<State>())
{
    if (!source)
        throw Common::ArgumentNullException("source");
    State& s = *state_;
    s.source = std::move(source);
    // A size of 0 becomes 1, since a read of no bytes would look like the end of the source. The
    // upper limit keeps the int32 cast in Refill exact.
    s.inputSize = std::clamp<std::size_t>(inputBufferSize, 1, std::numeric_limits<std::int32_t>::max());
    s.input = Common::ByteArrayPool::Shared().Rent(s.inputSize);
    const int code = inflateInit2(&s.stream, GzipWindowBits);
    if (code != Z_OK) {
        // The destructor does not run for a constructor that throws, so the source and the rented
        // array are given up here. inflateEnd is skipped because initialized is still false.
        s.Release();
        ThrowZlib(s.stream, code);
    }
    s.initialized = true;
}

GZipDecoder::~GZipDecoder()
{
    state_->Release();
}

void GZipDecoder::Dispose(bool)
{
    state_->Release();
}

bool GZipDecoder::CanRead() const
{
    return state_->initialized;
}

std::int64_t GZipDecoder::Length()
{
    throw Common::NotSupportedException("This operation is not supported.");
}

std::int64_t GZipDecoder::Position()
{
    throw Common::NotSupportedException("This operation is not supported.");
}

void GZipDecoder::SetPosition(std::int64_t)
{
    throw Common::NotSupportedException("This operation is not supported.");
}

std::int64_t GZipDecoder::Seek(std::int64_t, SeekOrigin)
{
    throw Common::NotSupportedException("This operation is not supported.");
}

void GZipDecoder::SetLength(std::int64_t)
{
    throw Common::NotSupportedException("This operation is not supported.");
}

void GZipDecoder::Write(std::span<const std::byte>, std::int32_t, std::int32_t)
{
    throw Common::NotSupportedException("This operation is not supported.");
}

std::int32_t GZipDecoder::Read(std::span<std::byte> buffer, std::int32_t offset, std::int32_t count)
{
    ValidateBufferArguments(buffer.size(), offset, count);
    State& s = *state_;
    if (!s.initialized)
        throw Common::InvalidOperationException("Cannot access a closed stream.");
    std::byte* out = buffer.data() + offset;
    const auto wanted = static_cast<std::size_t>(count);
    std::size_t produced = 0;
    while (produced < wanted && !s.finished) {
        if (s.memberEnded) {
            // Another member follows only if there is more data.
            if (s.stream.avail_in == 0 && !s.Refill()) {
                s.finished = true;
                break;
            }
            // The reset keeps the gzip mode and the unread input, so a next member that starts in
            // the middle of the array is decoded from there.
            const int code = inflateReset(&s.stream);
            if (code != Z_OK)
                ThrowZlib(s.stream, code);
            s.memberEnded = false;
            s.inMember = false;
        }
        // Only a source without any bytes ends quietly here, because after a member reset there is
        // input waiting.
        if (s.stream.avail_in == 0 && !s.Refill()) {
            if (s.inMember)
                throw Common::IOException("The gzip data ends inside a member.");
            s.finished = true;
            break;
        }
        s.inMember = true;

        s.stream.next_out = reinterpret_cast<Bytef*>(out + produced);
        s.stream.avail_out = static_cast<uInt>(wanted - produced);
        const int code = inflate(&s.stream, Z_NO_FLUSH);
        // Counted from the start of the request: with 100 wanted, 60 already produced and 10 of
        // the remaining 40 left unused, this gives 90.
        produced = wanted - s.stream.avail_out;
        // Z_BUF_ERROR with no input left only means that zlib needs more bytes, which the next
        // round fetches. Other codes besides Z_OK and Z_STREAM_END end the read with an exception.
        if (code == Z_STREAM_END)
            s.memberEnded = true;
        else if (code != Z_OK && !(code == Z_BUF_ERROR && s.stream.avail_in == 0))
            ThrowZlib(s.stream, code);
    }
    s.position += static_cast<std::int64_t>(produced);
    return static_cast<std::int32_t>(produced);
}

} // namespace Updater::Core::Streams
