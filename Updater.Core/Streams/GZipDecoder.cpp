#include "Updater.Core/Streams/GZipDecoder.h"

#include "Updater.Core/Common/Exceptions.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Updater::Core::Streams {

namespace {

// 15-bit window, gzip framing only.
constexpr int GzipWindowBits = 15 + 16;
// zlib counts in 32-bit units; larger requests are served in slices.
constexpr std::size_t MaxSlice = std::numeric_limits<uInt>::max();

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
    Source source;
    std::vector<std::byte> input;
    z_stream stream{};
    bool initialized = false;
    bool memberEnded = false;  // inflate reported the end of a member
    bool inMember = false;     // bytes of a member were given to inflate since its start
    bool finished = false;

    ~State()
    {
        if (initialized)
            inflateEnd(&stream);
    }

    // False at the end of the source.
    bool Refill()
    {
        const std::size_t n = source(input.data(), input.size());
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(n);
        return n > 0;
    }
};

GZipDecoder::GZipDecoder(Source source, std::size_t inputBufferSize) : state_(std::make_unique<State>())
{
    if (!source)
        throw Common::ArgumentNullException("source");
    state_->source = std::move(source);
    state_->input.resize(std::min(std::max<std::size_t>(inputBufferSize, 1), MaxSlice));
    const int code = inflateInit2(&state_->stream, GzipWindowBits);
    if (code != Z_OK)
        ThrowZlib(state_->stream, code);
    state_->initialized = true;
}

GZipDecoder::~GZipDecoder() = default;

std::size_t GZipDecoder::Read(std::byte* buffer, std::size_t count)
{
    State& s = *state_;
    std::size_t produced = 0;
    while (produced < count && !s.finished) {
        if (s.memberEnded) {
            // Another member follows only if there is more data.
            if (s.stream.avail_in == 0 && !s.Refill()) {
                s.finished = true;
                break;
            }
            const int code = inflateReset(&s.stream);
            if (code != Z_OK)
                ThrowZlib(s.stream, code);
            s.memberEnded = false;
            s.inMember = false;
        }
        if (s.stream.avail_in == 0 && !s.Refill()) {
            if (s.inMember)
                throw Common::IOException("The gzip data ends inside a member.");
            s.finished = true;
            break;
        }
        s.inMember = true;

        const std::size_t slice = std::min(count - produced, MaxSlice);
        s.stream.next_out = reinterpret_cast<Bytef*>(buffer + produced);
        s.stream.avail_out = static_cast<uInt>(slice);
        const int code = inflate(&s.stream, Z_NO_FLUSH);
        produced += slice - s.stream.avail_out;
        if (code == Z_STREAM_END)
            s.memberEnded = true;
        else if (code != Z_OK && !(code == Z_BUF_ERROR && s.stream.avail_in == 0))
            ThrowZlib(s.stream, code);
    }
    return produced;
}

} // namespace Updater::Core::Streams
