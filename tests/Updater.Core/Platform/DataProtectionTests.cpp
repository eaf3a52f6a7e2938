// Windows data protection itself; the stand-in of other systems is tested with the secure store.
#ifdef _WIN32

#include "Updater.Core/Cryptography/CryptographicException.h"
#include "Updater.Core/Platform/DataProtection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Updater::Core::Cryptography::CryptographicException;
using Updater::Core::Platform::DataProtection;

TEST(WindowsDataProtection, RoundTripAndOnlyAnIntactBlobUnprotects)
{
    const std::string json = R"({"CurrentUser":{"Email":"пётр@example.com"}})";
    const std::vector<std::uint8_t> secret(json.begin(), json.end());
    const std::vector<std::uint8_t> blob = DataProtection::Protect(secret);
    EXPECT_NE(std::vector<std::uint8_t>(blob.begin() + 4, blob.end()), secret);
    EXPECT_EQ(DataProtection::Unprotect(blob), secret);

    std::vector<std::uint8_t> damaged = blob;
    damaged[damaged.size() - 20] ^= 0x01;
    EXPECT_THROW(DataProtection::Unprotect(damaged), CryptographicException);
    EXPECT_THROW(DataProtection::Unprotect(std::vector<std::uint8_t>(blob.begin(), blob.begin() + blob.size() / 2)),
                 CryptographicException);
    EXPECT_THROW(DataProtection::Unprotect({}), CryptographicException);
}

TEST(WindowsDataProtection, TheStandInsBlobFormatIsNotRead)
{
    // Version 1, a 12-byte nonce, the ciphertext and a 16-byte tag: what the stand-in writes.
    std::vector<std::uint8_t> standIn{1};
    for (int i = 0; i < 12 + 6 + 16; ++i)
        standIn.push_back(static_cast<std::uint8_t>(i * 37));
    EXPECT_THROW(DataProtection::Unprotect(standIn), CryptographicException);
}

#endif
