/*
 * Checks Crc32 against the well-known check value for "123456789", and that passing an earlier
 * result continues the checksum over split input.
 */
#include "Updater.Core/Common/Crc32.h"

#include <gtest/gtest.h>

using Updater::Core::Common::Crc32;

TEST(Crc32, MatchesTheReferenceValueAndContinues)
{
    EXPECT_EQ(Crc32::Compute(std::string_view("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32::Compute(std::string_view("")), 0u);
    const std::uint32_t first = Crc32::Compute(std::string_view("12345"));
    EXPECT_EQ(Crc32::Compute(std::string_view("6789"), first), 0xCBF43926u);
}
