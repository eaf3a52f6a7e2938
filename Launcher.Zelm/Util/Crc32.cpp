/*
 * Computes the checksum one byte at a time through a table of 256 precomputed steps.
 */
#include "Launcher.Zelm/Util/Crc32.h"

#include <array>

namespace Launcher::Zelm::Util {

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Eight rounds, one for each bit of the index, lowest bit first.
        for (int k = 0; k < 8; ++k)
            c = (c & 1U) ? (0xEDB88320U ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

// Built by the compiler; never changes at run time.
constexpr std::array<std::uint32_t, 256> Table = MakeTable();
static_assert(Table[1] == 0x77073096U);
static_assert(Table[255] == 0x2D02EF8DU);

} // namespace

std::uint32_t Crc32::Compute(std::span<const std::uint8_t> data, std::uint32_t initialValue)
{
    // Undoes the inversion made on return, so an earlier result restores the register it ended
    // with. Starting from 0 sets the register to 0xFFFFFFFF, and empty data gives initialValue
    // back.
    std::uint32_t reg = ~initialValue;
    for (const std::uint8_t b : data)
        reg = (reg >> 8) ^ Table[(reg ^ b) & 0xFFU];
    return ~reg;
}

std::uint32_t Crc32::Compute(std::string_view bytes, std::uint32_t initialValue)
{
    return Compute(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                   initialValue);
}

std::uint32_t Crc32::TableEntry(std::uint8_t index) noexcept
{
    return Table[index];
}

} // namespace Launcher::Zelm::Util
