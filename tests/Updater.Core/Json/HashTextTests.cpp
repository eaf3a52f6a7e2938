// Hash texts of the patch lists as unsigned 32-bit values.

#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using Updater::Core::Common::Crc32;

// A plus sign, a 0x prefix and leading zeros may come before the digits, in that order. The limit
// is on the value, not on the number of digits: sixteen digits pass while the value fits 32 bits.
TEST(HashText, SameValueInEveryAcceptedSpelling)
{
    for (const char* text : {"DEADBEEF", "deadbeef", "DeAdBeEf", "0xDEADBEEF", "0Xdeadbeef", "+deadbeef", "+0xDEADBEEF",
                             "0000deadbeef", "0x00000000DEADBEEF"})
        EXPECT_EQ(Crc32::ParseHash(std::string(text)), 0xDEADBEEFu) << text;
    EXPECT_EQ(Crc32::ParseHash(std::string("0")), 0u);
    EXPECT_EQ(Crc32::ParseHash(std::string("ffffffff")), 0xFFFFFFFFu);
    // An absent hash reads as 0, the same as the text "0".
    EXPECT_EQ(Crc32::ParseHash(std::nullopt), 0u);
    // Agrees with the checksum it stands for.
    EXPECT_EQ(Crc32::ParseHash(std::string("cbf43926")), Crc32::Compute("123456789"));
}

TEST(HashText, RefusesEveryOtherText)
{
    // "100000000" is 2^32, the first value too large.
    for (const char* text : {"", "+", "0x", "+0x", "1DEADBEEF", "100000000", "DEADBEEF ", " DEADBEEF", "-1", "-0x1", "++1",
                             "0x+1", "0x0x1", "DEADBEEG", "12 34", "\xEF\xBC\x91"}) {
        try {
            Crc32::ParseHash(std::string(text));
            // Records the failure and goes on, so one run reports all texts wrongly accepted.
            ADD_FAILURE() << "accepted: '" << text << "'";
        } catch (const Updater::Core::Common::FormatException&) {
        } catch (const Updater::Core::Common::OverflowException&) {
        }
    }
}

} // namespace
