#include "StoreTestSupport.h"
#include "TestSerializerContext.h"

#include "Support/Deadline.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Cryptography/CryptographicException.h"
#include "Updater.Core/Platform/DataProtection.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Services/Implementations/AesSecureStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Updater::Core;
using namespace SecureStoreTests;
using Common::Tasks;
using Platform::Utf8;
using Services::Implementations::AesSecureStore;

TEST(SecureStorePaths, AFolderOutsideTheAnsiCodePageKeepsItsNameInFileAndLog)
{
    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    // The text is UTF-8 and becomes a path only through Utf8::ToPath. Building a path straight
    // from a narrow string would go through the ANSI code page on Windows and could change the
    // name.
    const std::string folderText = Utf8::FromPath(dir.Path()) + "/Документы/Морване";
    const std::filesystem::path folder = Utf8::ToPath(folderText);
    // The last member, NotStored, is never written but does take part in the comparison, so it has
    // to stay empty for the round trip to compare equal.
    const TestUser user{"игрок", 7, "token", ""};

    TestSupport::Await(std::make_shared<AesSecureStore>(folder, TestSerializerContext::Default(), "pw")
                     ->SetAsync("CurrentUser", user));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "credentials.dat"));
    EXPECT_EQ(TestSupport::Await(std::make_shared<AesSecureStore>(folder, TestSerializerContext::Default(), "pw")
                               ->GetAsync<TestUser>("CurrentUser")),
              user);

    log.Clear();
    // Only the file goes and the folder stays, so the next load reports a missing file with its
    // full path.
    std::filesystem::remove(folder / "credentials.dat");
    TestSupport::Await(std::make_shared<AesSecureStore>(folder, TestSerializerContext::Default(), "pw")
                     ->GetAsync<TestUser>("CurrentUser"));
    ASSERT_FALSE(log.Events().empty());
    // The folder's text came with "/": the message has the system's separators throughout.
#ifdef _WIN32
    const std::string separator = "\\";
#else
    const std::string separator = "/";
#endif
    EXPECT_EQ(log.Events().front().RenderedMessage, "Файл хранилища не найден: " + Utf8::FromPath(dir.Path()) +
                                                        separator + "Документы" + separator + "Морване" + separator +
                                                        "credentials.dat");
}

TEST(SecureStorePaths, TheStandInDoesNotReadAWindowsDataProtectionBlob)
{
    // The fixed header of a Windows data-protection blob (version 1 and the provider's GUID), then
    // bytes that the stand-in would take for its nonce, ciphertext and tag.
    std::vector<std::uint8_t> blob = {0x01, 0x00, 0x00, 0x00, 0xD0, 0x8C, 0x9D, 0xDF, 0x01, 0x15,
                                      0xD1, 0x11, 0x8C, 0x7A, 0x00, 0xC0, 0x4F, 0xC2, 0x97, 0xEB};
    // Adds 120 bytes to the 20 of the header, 140 in all. The product wraps at 256: i = 20 gives
    // 260, stored as 4.
    for (int i = 0; i < 120; ++i)
        blob.push_back(static_cast<std::uint8_t>(i * 13));
    EXPECT_THROW(Platform::DataProtection::Unprotect(blob), Cryptography::CryptographicException);
}
