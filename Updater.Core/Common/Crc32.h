#pragma once

// CRC-32 with the reflected polynomial 0xEDB88320 (zlib's), continued from an earlier value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Updater::Core::Common {

class Crc32 {
public:
    static std::uint32_t Compute(std::span<const std::byte> data, std::uint32_t previous = 0);
    static std::uint32_t Compute(const void* data, std::size_t size, std::uint32_t previous = 0);
    static std::uint32_t Compute(std::string_view text, std::uint32_t previous = 0)
    {
        return Compute(text.data(), text.size(), previous);
    }

    // The hash text of a patch list as an unsigned 32-bit value: none gives 0; otherwise an
    // optional "+", an optional "0x"/"0X" and one or more hex digits, nothing else. Throws
    // FormatException or OverflowException for anything else.
    static std::uint32_t ParseHash(const std::optional<std::string>& text);
};

} // namespace Updater::Core::Common
