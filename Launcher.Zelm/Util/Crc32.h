#pragma once

// The launcher's own CRC-32 (reflected polynomial 0xEDB88320, start and final XOR 0xFFFFFFFF).
// Serves the machine identifier only; the updater core has its own checksum routine.

#include <cstdint>
#include <span>
#include <string_view>

namespace Launcher::Zelm::Util {

class Crc32 {
public:
    Crc32() = delete;

    // Passing an earlier result as initialValue continues that checksum over further data.
    static std::uint32_t Compute(std::span<const std::uint8_t> data, std::uint32_t initialValue);
    static std::uint32_t Compute(std::string_view bytes, std::uint32_t initialValue);

    // Entry i of the fixed 256-entry table.
    static std::uint32_t TableEntry(std::uint8_t index) noexcept;
};

} // namespace Launcher::Zelm::Util
