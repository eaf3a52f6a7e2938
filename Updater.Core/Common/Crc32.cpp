/*
 * Computes CRC-32 values through zlib and turns hexadecimal hash text into the same 32-bit form.
 * The Compute overloads end in one crc32_z call; passing an earlier result as previous continues
 * it, so data can be fed in pieces.
 */
#include "Updater.Core/Common/Crc32.h"

#include "Updater.Core/Common/Exceptions.h"

#include <zlib.h>

namespace Updater::Core::Common {

std::uint32_t Crc32::Compute(const void* data, std::size_t size, std::uint32_t previous)
{
    // crc32_z takes a size_t length, so blocks beyond 32 bits of length need no splitting.
    return static_cast<std::uint32_t>(crc32_z(previous, static_cast<const Bytef*>(data), size));
}

std::uint32_t Crc32::Compute(std::span<const std::byte> data, std::uint32_t previous)
{
    return Compute(data.data(), data.size(), previous);
}

std::uint32_t Crc32::ParseHash(const std::optional<std::string>& text)
{
    if (!text)
        return 0;
    std::string_view s = *text;
    // The sign comes off before the prefix, so "+0x1F" gives 31 while "0x+1F" is rejected.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.remove_prefix(2);
    if (s.empty())
        throw FormatException("Could not find any recognizable digits.");
    std::uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw FormatException("Additional non-parsable characters are at the end of the string.");
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so value stays within 36 bits and cannot wrap; leading zeros
        // do not count towards the limit.
        if (value > 0xFFFFFFFFull)
            throw OverflowException("Value was either too large or too small for a UInt32.");
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace Updater::Core::Common
