/*
 * Runs Base64 both ways over short vectors, then checks that white space is skipped in decoding
 * and malformed text is refused with FormatException.
 */
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Cryptography/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Updater::Core::Common::FormatException;
using Updater::Core::Cryptography::Base64;

TEST(Base64, EncodesAndDecodesTheStandardVectorsAndRejectsMalformedText)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, encoded] : vectors) {
        const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64::Encode(bytes), encoded);
        EXPECT_EQ(Base64::Decode(encoded), bytes) << encoded;
    }
    EXPECT_EQ(Base64::Decode(" Zm9v\r\nYmFy\t"), (std::vector<std::uint8_t>{'f', 'o', 'o', 'b', 'a', 'r'}));

    // In order: an incomplete group of four, data after padding, too much padding, a character of
    // the URL-safe alphabet, bytes outside ASCII, and nothing but padding.
    for (const char* bad : {"Zm9", "Zm=v", "Z===", "Zm9v-A==", "Zm9v\x80\x80\x80\x80", "===="})
        EXPECT_THROW(Base64::Decode(bad), FormatException) << bad;
}
