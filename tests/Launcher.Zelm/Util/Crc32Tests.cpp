/*
 * Checks the CRC-32 code against fixed table entries, a known checksum and zlib, including a
 * checksum computed in two steps.
 */
#include "Launcher.Zelm/Util/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using Launcher::Zelm::Util::Crc32;

TEST(Crc32, FixedTableAndKnownChecksums)
{
    EXPECT_EQ(Crc32::TableEntry(0), 0x00000000U);
    EXPECT_EQ(Crc32::TableEntry(1), 0x77073096U);
    EXPECT_EQ(Crc32::TableEntry(255), 0x2D02EF8DU);
    EXPECT_EQ(Crc32::Compute(std::string_view("123456789"), 0), 0xCBF43926U);
    EXPECT_EQ(Crc32::Compute(std::string_view(), 0), 0U);
}

TEST(Crc32, MatchesZlibAndContinuesFromAnEarlierResult)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::vector<std::uint8_t> data(4099);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());

    const std::uint32_t whole = Crc32::Compute(data, 0);
    EXPECT_EQ(whole, static_cast<std::uint32_t>(::crc32(0L, data.data(), static_cast<uInt>(data.size()))));

    for (const std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, data.size()}) {
        const std::span<const std::uint8_t> all(data);
        const std::uint32_t first = Crc32::Compute(all.first(split), 0);
        // The first part's result is the start value for the rest. Splits at 0 and at the full
        // size leave one part empty, which must return its start value unchanged.
        EXPECT_EQ(Crc32::Compute(all.subspan(split), first), whole) << "split at " << split;
    }
}
