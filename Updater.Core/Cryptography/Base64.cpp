/*
 * Converts between bytes and Base64 text. Encoding takes three bytes at a time as four 6-bit
 * indexes into the alphabet; decoding strips white space, checks length and padding, then maps
 * characters back through a table built at compile time from the same alphabet.
 */
#include "Updater.Core/Cryptography/Base64.h"

#include "Updater.Core/Common/Exceptions.h"

#include <array>

namespace Updater::Core::Cryptography {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> MakeDecodeTable()
{
    std::array<int, 256> table{};
    // -1 marks characters outside the alphabet, since 0 is the valid value of 'A'.
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return table;
}

constexpr auto decodeTable = MakeDecodeTable();

[[noreturn]] void Invalid()
{
    throw Common::FormatException(
        "The input is not a valid Base-64 string as it contains a non-base 64 character, more than two "
        "padding characters, or an illegal character among the padding characters.");
}

} // namespace

std::string Base64::Encode(std::span<const std::uint8_t> bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes need 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // Missing low bytes count as zero and '=' fills the group: the single byte 77 gives the
    // indexes 19 and 16, hence "TQ==".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = bytes[i] << 16;
        if (rest == 2)
            n |= bytes[i + 1] << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::vector<std::uint8_t> Base64::Decode(std::string_view text)
{
    std::string compact;
    compact.reserve(text.size());
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact += c;
    if (compact.size() % 4 != 0)
        Invalid();

    std::size_t padding = 0;
    // Stops at two, so a third '=' stays in the data and is rejected by the table.
    while (padding < 2 && padding < compact.size() && compact[compact.size() - 1 - padding] == '=')
        ++padding;

    std::vector<std::uint8_t> out;
    out.reserve(compact.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < compact.size() - padding; ++i) {
        const int value = decodeTable[static_cast<unsigned char>(compact[i])];
        if (value < 0)
            Invalid();
        // Used high bits simply shift out of the unsigned value. "TQ==" yields 12 bits: one byte,
        // 77, and four left over that are dropped.
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace Updater::Core::Cryptography
