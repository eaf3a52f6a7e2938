/*
 * Checks that a protected blob comes back unchanged and that a damaged, shortened or badly guarded
 * one ends in CryptographicException. One blob, made at the start, serves each later step, so the
 * key file behind it must stay the same to the end. Outside Windows the key is a file, and the
 * test changes that file's permissions to see the key refused and then accepted again.
 */
#include "StoreTestSupport.h"

#include "Updater.Core/Cryptography/CryptographicException.h"
#include "Updater.Core/Platform/DataProtection.h"

#include <QStandardPaths>

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using Updater::Core::Cryptography::CryptographicException;
using Updater::Core::Platform::DataProtection;

namespace {

[[maybe_unused]] std::filesystem::path KeyFile()
{
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()) /
           "Updater" / "DataProtection" / "user.key";
}

} // namespace

TEST(DataProtection, OnlyAnIntactBlobUnderThePrivateUserKeyUnprotects)
{
    const std::vector<std::uint8_t> secret = {'s', 'e', 'c', 'r', 'e', 't'};
    const std::vector<std::uint8_t> blob = DataProtection::Protect(secret);
    EXPECT_NE(DataProtection::Protect(secret), blob) << "fresh nonce per protection";
    EXPECT_EQ(DataProtection::Unprotect(blob), secret);

#ifndef _WIN32
    // The stand-in's key: the user's alone.
    using std::filesystem::perms;
    EXPECT_TRUE(SecureStoreTests::OwnerOnly(KeyFile()));
    EXPECT_EQ(std::filesystem::status(KeyFile().parent_path()).permissions(), perms::owner_all);
#endif

#ifdef _WIN32
    // Wine's CryptUnprotectData does not authenticate every byte of the blob (Windows does): the
    // damaged blobs are tried on Windows itself only.
    const bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    const bool underWine = false;
#endif
    // Every seventh byte is tried (0, 7, 14 and so on), which samples the whole blob. XOR with
    // 0x80 flips one bit, so the byte surely differs from the original.
    for (std::size_t i = 0; i < blob.size() && !underWine; i += 7) {
        std::vector<std::uint8_t> damaged = blob;
        damaged[i] ^= 0x80;
        EXPECT_THROW(DataProtection::Unprotect(damaged), CryptographicException) << "byte " << i;
    }
    EXPECT_THROW(DataProtection::Unprotect(std::vector<std::uint8_t>(blob.begin(), blob.end() - 1)),
                 CryptographicException);

#ifndef _WIN32
    // A key that others can read is not used.
    std::filesystem::permissions(KeyFile(), perms::group_read | perms::others_read, std::filesystem::perm_options::add);
    EXPECT_THROW(DataProtection::Unprotect(blob), CryptographicException);
    // Back to 0600. The same blob opens again, so the refusal came from the mode alone and the key
    // was not replaced.
    std::filesystem::permissions(KeyFile(), perms::owner_read | perms::owner_write, std::filesystem::perm_options::replace);
    EXPECT_EQ(DataProtection::Unprotect(blob), secret);
#endif
}
