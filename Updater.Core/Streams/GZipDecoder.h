#pragma once

// Gzip decoding (RFC 1952, inflate by zlib) of a byte source, read forward only. Data that holds
// several gzip members one after another decodes to the members' output in order. Corrupt data,
// a failed trailer check or data that ends inside a member throws IOException; a source with no
// bytes at all decodes to nothing.

#include <cstddef>
#include <functional>
#include <memory>

namespace Updater::Core::Streams {

class GZipDecoder {
public:
    // Reads up to count bytes into buffer and gives the number read; 0 at the end of the source.
    using Source = std::function<std::size_t(std::byte* buffer, std::size_t count)>;

    // The decoder takes source over; it is released with the decoder.
    GZipDecoder(Source source, std::size_t inputBufferSize);
    ~GZipDecoder();
    GZipDecoder(const GZipDecoder&) = delete;
    GZipDecoder& operator=(const GZipDecoder&) = delete;

    // Fills buffer with up to count decoded bytes; fewer only at the end of the data, 0 after it.
    std::size_t Read(std::byte* buffer, std::size_t count);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Updater::Core::Streams
