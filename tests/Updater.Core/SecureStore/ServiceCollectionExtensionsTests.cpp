/*
 * Checks which ISecureStore comes out of the service container for a given SecureStoreType, and
 * that the folder and password given at registration reach it. AddSecureStore registers the store,
 * a built provider resolves it, and a second store made by hand over the same folder reads back
 * what the resolved one wrote. The two TPM factories are also called directly, once with a TCTI on
 * which nothing listens and, off Windows, once with a running simulator. They read the TCTI from
 * the shared object behind TpmSettings::Current(), so the test that changes it has to put the old
 * value back.
 */
#include "StoreTestSupport.h"
#include "TestSerializerContext.h"

#include "Support/Deadline.h"
#include "Support/LogCapture.h"
#ifndef _WIN32
#include "Support/SwtpmServer.h"
#endif
#include "Support/TempDir.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/DependencyInjection/ServiceCollection.h"
#include "Updater.Core/Extensions/ServiceCollectionExtensions.h"
#include "Updater.Core/Services/ISecureStore.h"
#include "Updater.Core/Services/Implementations/AesSecureStore.h"
#include "Updater.Core/Services/Implementations/WindowsSecureStore.h"
#include "Updater.Core/Services/Implementations/TpmSettings.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Updater::Core;
using namespace Updater::Core::Extensions;
using namespace Updater::Core::Services;
using namespace Updater::Core::Services::Implementations;
using namespace SecureStoreTests;
using Common::Tasks;
using DependencyInjection::ServiceCollection;

namespace {

constexpr const char* tpmInitializationFailed =
    "Не удалось инициализировать TPM. Убедитесь, что TPM 2.0 включен и доступен в вашей системе.";

// Builds a provider of its own on each call. A test that compares two resolutions therefore has to
// hold one provider itself instead of calling this twice.
std::shared_ptr<ISecureStore> Resolve(ServiceCollection& services)
{
    return services.BuildServiceProvider()->GetRequiredService<ISecureStore>();
}

// The TCTI of a TPM that is gone: its relay port no longer listens. The Windows build has no TPM
// stack, so no TPM is reachable there whatever the TCTI.
std::string UnreachableTcti()
{
#ifdef _WIN32
    return "tbs";
#else
    // The returned string is built before the local server is destroyed, so it names a port that
    // was really in use and is closed by the time the caller gets it.
    TestSupport::SwtpmServer gone;
    return gone.Tcti();
#endif
}

} // namespace

#ifndef _WIN32
TEST(SecureStoreRegistration, EveryStoreTypeGivesTheAesStoreOffWindows)
{
    // The cast further down lets the loop pass plain numbers, whether or not the enum has a name
    // for them. All five have to end in the AES store.
    for (const int type : {0, 1, 2, 3, 7}) {
        SCOPED_TRACE(type);
        TestSupport::TempDir dir;
        ServiceCollection services;
        ServiceCollectionExtensions::AddSecureStore(services, TestSerializerContext::Default(),
                                                    static_cast<SecureStoreType>(type), dir.Path(), "secret");
        auto provider = services.BuildServiceProvider();
        const auto store = provider->GetRequiredService<ISecureStore>();
        EXPECT_NE(std::dynamic_pointer_cast<AesSecureStore>(store), nullptr);
        // Both resolutions go through the one provider, so equal pointers show that it keeps a
        // single store rather than making one per request.
        EXPECT_EQ(provider->GetRequiredService<ISecureStore>(), store);

        // The store got the folder and the password.
        TestSupport::Await(store->SetAsync("k", std::string("v")));
        // This reader never touches the container. With another folder it would not find the file,
        // and with another password it could not decrypt it.
        const auto reader = std::make_shared<AesSecureStore>(dir.Path(), TestSerializerContext::Default(), "secret");
        EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("k")), "v");
    }
}
#endif

#ifdef _WIN32
// The Windows build has no TPM stack, so the TPM variants meet "no TPM" here.
TEST(SecureStoreRegistration, EachStoreTypeGivesItsVariantOnWindows)
{
    // Type 0 tries the TPM first, logs the failure in two lines and falls back to the
    // data-protection store. Type 1 goes there directly and without a log line, while 3 and 7 give
    // the AES store. The type that throws instead of falling back has its own test below.
    const struct {
        int type;
        bool dataProtection; // else the AES store
        std::vector<std::string> log;
    } cases[] = {
        {0, true, {"ERR Ошибка при инициализации TPM хранилища +error",
                   "WRN Не удалось создать TPM хранилище, будет использована альтернативная реализация +error"}},
        {1, true, {}},
        {3, false, {}},
        {7, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TestSupport::TempDir dir;
        TestSupport::LogCapture log;
        ServiceCollection services;
        ServiceCollectionExtensions::AddSecureStore(services, TestSerializerContext::Default(),
                                                    static_cast<SecureStoreType>(c.type), dir.Path(), "secret");
        const auto store = Resolve(services);
        // Both casts are checked, so a store has to be of the one kind and not of the other: for
        // type 0 the first gives a pointer and the second null, for type 3 the reverse.
        EXPECT_EQ(std::dynamic_pointer_cast<WindowsSecureStore>(store) != nullptr, c.dataProtection);
        EXPECT_EQ(std::dynamic_pointer_cast<AesSecureStore>(store) != nullptr, !c.dataProtection);
        EXPECT_EQ(Logged(log), c.log);

        // What the store wrote, a new store of its kind in the same folder reads.
        TestSupport::Await(store->SetAsync("k", std::string("значение")));
        std::shared_ptr<ISecureStore> reader;
        // WindowsSecureStore takes no password, so only the AES reader has to repeat the one from
        // the registration.
        if (c.dataProtection)
            reader = std::make_shared<WindowsSecureStore>(dir.Path(), TestSerializerContext::Default());
        else
            reader = std::make_shared<AesSecureStore>(dir.Path(), TestSerializerContext::Default(), "secret");
        EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("k")), "значение");
    }
}

TEST(SecureStoreRegistration, TheTpmStoreTypeFailsItsResolutionOnWindowsWithoutATpm)
{
    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    ServiceCollection services;
    ServiceCollectionExtensions::AddSecureStore(services, TestSerializerContext::Default(), SecureStoreType::Tpm,
                                                dir.Path());
    // The registration stands outside the try block, so an error thrown there would fail the test.
    // It has to come from the resolution.
    try {
        Resolve(services);
        ADD_FAILURE() << "no error";
    } catch (const Common::PlatformNotSupportedException& e) {
        EXPECT_EQ(e.Message(), tpmInitializationFailed);
    }
}
#endif

TEST(SecureStoreRegistration, WithoutAFolderTheStoreLivesInLocalApplicationData)
{
    // Qt's GenericDataLocation carries no organization or application name, which is why both
    // folder levels are appended here.
    const std::filesystem::path expected =
        std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
        "Updater" / "SecureStore";
    EXPECT_EQ(ServiceCollectionExtensions::DefaultStorageDirectory(), expected);

    ServiceCollection services;
    ServiceCollectionExtensions::AddSecureStore(services, TestSerializerContext::Default(), SecureStoreType::Aes);
    // Needs a data location in which the folder does not exist yet when the test starts.
    EXPECT_FALSE(std::filesystem::exists(expected)) << "nothing is made before the first resolution";
    const auto store = Resolve(services);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    TestSupport::Await(store->SetAsync("k", std::string("v")));
    EXPECT_TRUE(std::filesystem::exists(expected / "credentials.dat"));
}

TEST(SecureStoreRegistration, TpmStoreFactoriesWithAndWithoutFallback)
{
    // Read before the first change, for the last line of the test to restore.
    const std::string previousTcti = TpmSettings::Current().Tcti;
    TestSupport::TempDir dir;
    TestSupport::LogCapture log;

    TpmSettings::Current().Tcti = UnreachableTcti();
    // The failed attempt leaves two log lines, the store's own error and then the factory's
    // warning about the fallback, and the caller sees only a null pointer.
    EXPECT_EQ(ServiceCollectionExtensions::TryCreateTpmStore(dir.Path(), TestSerializerContext::Default(), {}),
              nullptr);
    EXPECT_EQ(Logged(log), (std::vector<std::string>{
                               "ERR Ошибка при инициализации TPM хранилища +error",
                               "WRN Не удалось создать TPM хранилище, будет использована альтернативная реализация +error",
                           }));

    log.Clear();
    try {
        ServiceCollectionExtensions::CreateTpmStore(dir.Path(), TestSerializerContext::Default(), {});
        ADD_FAILURE() << "no error";
    } catch (const Common::PlatformNotSupportedException& e) {
        EXPECT_EQ(e.Message(), tpmInitializationFailed);
        try {
            // The outer error and its cause carry the same text, so the message cannot tell them
            // apart. Without a nested exception this call simply returns, and the next line
            // reports that the store's error was passed on without being wrapped.
            std::rethrow_if_nested(e);
            ADD_FAILURE() << "no cause";
        } catch (const Common::PlatformNotSupportedException& cause) {
            EXPECT_EQ(cause.Message(), tpmInitializationFailed) << "the cause is the store's own error";
        }
    }
    EXPECT_EQ(Logged(log), (std::vector<std::string>{
                               "ERR Ошибка при инициализации TPM хранилища +error",
                               "ERR Не удалось создать TPM хранилище +error",
                           }));

#ifndef _WIN32
    {
        // Both factories now get a TPM that answers. Each store is a temporary that goes at the
        // end of its statement, so the first is released before the second connects.
        TestSupport::SwtpmServer tpm;
        TpmSettings::Current().Tcti = tpm.Tcti();
        EXPECT_NE(ServiceCollectionExtensions::TryCreateTpmStore(dir.Path(), TestSerializerContext::Default(), {}),
                  nullptr);
        EXPECT_NE(ServiceCollectionExtensions::CreateTpmStore(dir.Path(), TestSerializerContext::Default(), {}),
                  nullptr);
    }
#endif
    TpmSettings::Current().Tcti = previousTcti;
}
