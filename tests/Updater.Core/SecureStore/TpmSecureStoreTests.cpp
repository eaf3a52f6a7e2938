/*
 * Runs TpmSecureStore against a TPM simulator to check how it seals its AES key, finds it again on
 * the next run, replaces one that does not unseal, and fails when the TPM or the key file cannot
 * be reached. The fixture points TpmSettings at the simulator, and MakeStore opens stores over one
 * folder, so a later store sees what an earlier one left on disk. The simulator serves one client
 * at a time, so a store has to be released before the next one or a direct connection is opened.
 * Captured log lines and the simulator's command list show what happened inside the store.
 */
#include "StoreTestSupport.h"
#include "TestSerializerContext.h"

#include "Support/Deadline.h"
#include "Support/LogCapture.h"
#include "Support/SwtpmServer.h"
#include "Support/TempDir.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Cryptography/AesCbc.h"
#include "Updater.Core/Cryptography/Base64.h"
#include "Updater.Core/Services/Implementations/TpmSecureStore.h"
#include "Updater.Core/Services/Implementations/TpmSettings.h"

#include <gtest/gtest.h>

#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_tctildr.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Updater::Core;
using namespace Updater::Core::Services::Implementations;
using namespace SecureStoreTests;
using Common::Tasks;

namespace {

// Opens the key handling and the encryption operations to the tests.
class OpenTpmStore final : public TpmSecureStore {
public:
    using TpmSecureStore::TpmSecureStore;
    using TpmSecureStore::DecryptDataAsync;
    using TpmSecureStore::EncryptDataAsync;
    using TpmSecureStore::UnsealKeyFromTpm;
};

// A sealed object made directly through ESAPI under the same storage primary key as the store's,
// but with another authorization value: it loads, and its unseal fails.
std::string SealWithForeignAuth(const std::string& tcti)
{
    TSS2_TCTI_CONTEXT* tctiContext = nullptr;
    ESYS_CONTEXT* esys = nullptr;
    // EXPECT rather than ASSERT, because ASSERT leaves with a plain return and this function
    // returns a value.
    EXPECT_EQ(Tss2_TctiLdr_Initialize(tcti.c_str(), &tctiContext), TSS2_RC_SUCCESS);
    EXPECT_EQ(Esys_Initialize(&esys, tctiContext, nullptr), TSS2_RC_SUCCESS);

    // A TPM derives a primary key from the hierarchy's seed and this template, so the same
    // template yields the same key. If a field differed from the store's template, the sealed
    // object would already fail to load there, and the case would no longer reach the unseal.
    TPM2B_SENSITIVE_CREATE primarySensitive{};
    TPM2B_PUBLIC primaryPublic{};
    primaryPublic.publicArea.type = TPM2_ALG_RSA;
    primaryPublic.publicArea.nameAlg = TPM2_ALG_SHA256;
    primaryPublic.publicArea.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT |
                                                TPMA_OBJECT_SENSITIVEDATAORIGIN | TPMA_OBJECT_USERWITHAUTH |
                                                TPMA_OBJECT_RESTRICTED | TPMA_OBJECT_DECRYPT;
    primaryPublic.publicArea.parameters.rsaDetail.symmetric.algorithm = TPM2_ALG_AES;
    primaryPublic.publicArea.parameters.rsaDetail.symmetric.keyBits.aes = 128;
    primaryPublic.publicArea.parameters.rsaDetail.symmetric.mode.aes = TPM2_ALG_CFB;
    primaryPublic.publicArea.parameters.rsaDetail.scheme.scheme = TPM2_ALG_NULL;
    primaryPublic.publicArea.parameters.rsaDetail.keyBits = 2048;
    TPM2B_DATA outsideInfo{};
    TPML_PCR_SELECTION noPcrs{};
    ESYS_TR primary = ESYS_TR_NONE;
    EXPECT_EQ(Esys_CreatePrimary(esys, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE,
                                 &primarySensitive, &primaryPublic, &outsideInfo, &noPcrs, &primary, nullptr, nullptr,
                                 nullptr, nullptr),
              TSS2_RC_SUCCESS);

    TPM2B_SENSITIVE_CREATE sealedSensitive{};
    const std::string auth = "not-the-auth";
    sealedSensitive.sensitive.userAuth.size = static_cast<UINT16>(auth.size());
    std::memcpy(sealedSensitive.sensitive.userAuth.buffer, auth.data(), auth.size());
    // Only the length is set: 32 bytes, the size of the store's own AES-256 key, so the object
    // differs from a genuine one in its authorization and not in its shape.
    sealedSensitive.sensitive.data.size = 32;
    TPM2B_PUBLIC sealedPublic{};
    sealedPublic.publicArea.type = TPM2_ALG_KEYEDHASH;
    sealedPublic.publicArea.nameAlg = TPM2_ALG_SHA256;
    // SENSITIVEDATAORIGIN is absent, unlike in the primary key above, because the sealed data
    // comes from the caller and is not generated by the TPM.
    sealedPublic.publicArea.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_USERWITHAUTH;
    sealedPublic.publicArea.parameters.keyedHashDetail.scheme.scheme = TPM2_ALG_NULL;
    TPM2B_PRIVATE* outPrivate = nullptr;
    TPM2B_PUBLIC* outPublic = nullptr;
    EXPECT_EQ(Esys_Create(esys, primary, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &sealedSensitive,
                          &sealedPublic, &outsideInfo, &noPcrs, &outPrivate, &outPublic, nullptr, nullptr, nullptr),
              TSS2_RC_SUCCESS);

    // The in-memory structures are at least as large as their marshalled form, so their sizes
    // serve as an upper bound. Offset runs on from the public part into the private part and ends
    // as the real length, to which the returned string is cut.
    std::vector<std::uint8_t> contents(sizeof(TPM2B_PUBLIC) + sizeof(TPM2B_PRIVATE));
    std::size_t offset = 0;
    Tss2_MU_TPM2B_PUBLIC_Marshal(outPublic, contents.data(), contents.size(), &offset);
    Tss2_MU_TPM2B_PRIVATE_Marshal(outPrivate, contents.data(), contents.size(), &offset);
    Esys_Free(outPrivate);
    Esys_Free(outPublic);
    // A transient object stays loaded until it is flushed, and a TPM has few slots for them, so
    // the primary key goes before the connection does.
    Esys_FlushContext(esys, primary);
    // The ESYS context works through the TCTI context, so it has to be finalized first.
    Esys_Finalize(&esys);
    Tss2_TctiLdr_Finalize(&tctiContext);
    return std::string(contents.begin(), contents.begin() + static_cast<std::ptrdiff_t>(offset));
}

class TpmSecureStoreTest : public ::testing::Test {
protected:
    void SetUp() override { TpmSettings::Current().Tcti = tpm.Tcti(); }
    void TearDown() override { TpmSettings::Current().Tcti = previousTcti; }

    // Each store connects and creates its primary key in its constructor. The caller has to let go
    // of the previous store first.
    std::shared_ptr<OpenTpmStore> MakeStore()
    {
        return std::make_shared<OpenTpmStore>(dir.Path(), TestSerializerContext::Default());
    }
    std::filesystem::path KeyFile() const { return dir / "tpm_sealed_key.bin"; }
    std::filesystem::path StoreFile() const { return dir / "credentials.dat"; }

    // Read while the fixture is constructed, which is before SetUp overwrites the setting that
    // TearDown puts back.
    const std::string previousTcti = TpmSettings::Current().Tcti;
    TestSupport::SwtpmServer tpm;
    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    const TestUser user{"player", 42, "token-1", {}};
};

} // namespace

TEST_F(TpmSecureStoreTest, FirstSaveSealsANewKeyAndTheNextLoadDecryptsWithIt)
{
    // The store is a temporary and is gone after this statement, so the later one can get the key
    // only from the file.
    TestSupport::Await(MakeStore()->SetAsync("CurrentUser", user));
    ASSERT_TRUE(std::filesystem::exists(KeyFile()));
    EXPECT_TRUE(OwnerOnly(KeyFile()));
    EXPECT_TRUE(OwnerOnly(StoreFile()));

    // The key file holds the sealed object: TPM2B_PUBLIC then TPM2B_PRIVATE, nothing else.
    const std::string contents = ReadFile(KeyFile());
    const auto* data = reinterpret_cast<const std::uint8_t*>(contents.data());
    TPM2B_PUBLIC sealedPublic{};
    TPM2B_PRIVATE sealedPrivate{};
    std::size_t offset = 0;
    // Each call moves offset on, so the private part is read from where the public part ended. An
    // offset equal to the file size afterwards rules out trailing bytes.
    ASSERT_EQ(Tss2_MU_TPM2B_PUBLIC_Unmarshal(data, contents.size(), &offset, &sealedPublic), TSS2_RC_SUCCESS);
    ASSERT_EQ(Tss2_MU_TPM2B_PRIVATE_Unmarshal(data, contents.size(), &offset, &sealedPrivate), TSS2_RC_SUCCESS);
    EXPECT_EQ(offset, contents.size());
    EXPECT_EQ(sealedPublic.publicArea.type, TPM2_ALG_KEYEDHASH);
    EXPECT_EQ(sealedPublic.publicArea.nameAlg, TPM2_ALG_SHA256);
    EXPECT_EQ(sealedPublic.publicArea.objectAttributes,
              TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_USERWITHAUTH);

    log.Clear();
    auto store = MakeStore();
    EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("CurrentUser")), user);
    // An empty log means that the existing key unsealed at once and that no new one was made.
    EXPECT_EQ(Logged(log), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(KeyFile()), contents) << "one key for both runs";

    // The stored text: Base64 of IV and AES-256-CBC ciphertext of the JSON, without a BOM.
    const std::vector<std::uint8_t> key =
        store->UnsealKeyFromTpm({data, contents.size()});
    ASSERT_EQ(key.size(), 32u);
    const std::vector<std::uint8_t> raw = Cryptography::Base64::Decode(ReadFile(StoreFile()));
    const std::span<const std::uint8_t> all(raw);
    // The first 16 bytes are the IV. The JSON below has 60 bytes, padded to 64, so raw holds 80
    // bytes and the file 108 Base64 characters.
    const std::vector<std::uint8_t> plain = Cryptography::AesCbc::Decrypt(key, all.first(16), all.subspan(16));
    EXPECT_EQ(std::string(plain.begin(), plain.end()),
              R"({"CurrentUser":{"login":"player","id":42,"token":"token-1"}})");
    EXPECT_EQ(contents.find(std::string(key.begin(), key.end())), std::string::npos) << "no key in the clear";
}

TEST_F(TpmSecureStoreTest, DeletedKeyFileGivesANewKeyAndAnEmptyStore)
{
    TestSupport::Await(MakeStore()->SetAsync("CurrentUser", user));
    const std::string oldKeyFile = ReadFile(KeyFile());
    std::filesystem::remove(KeyFile());

    log.Clear();
    // The data file is still there but was encrypted under the lost key. The load error is logged
    // and not thrown, and the entry counts as missing.
    EXPECT_EQ(TestSupport::Await(MakeStore()->GetAsync<TestUser>("CurrentUser")), std::nullopt);
    EXPECT_EQ(WithoutWrongKeyLine(Logged(log), "ERR Ошибка при дешифровании данных из хранилища +error"),
              (std::vector<std::string>{
                  "ERR Ошибка при загрузке данных из файла хранилища +error",
                  "INF Ключ CurrentUser не найден в безопасном хранилище",
              }));
    // The read alone was enough to seal a new key and write its file.
    ASSERT_TRUE(std::filesystem::exists(KeyFile()));
    EXPECT_NE(ReadFile(KeyFile()), oldKeyFile);
}

TEST_F(TpmSecureStoreTest, KeyFileThatDoesNotUnsealIsReplacedAfterAWarning)
{
    TestSupport::Await(MakeStore()->SetAsync("CurrentUser", user));
    const std::string sealedByStore = ReadFile(KeyFile());
    std::string flipped = sealedByStore;
    flipped[flipped.size() - 5] ^= 0x40; // inside the private part: TPM2_Load refuses it
    // The number of flushes shows how far the store got. Garbage and the damaged part never load,
    // so there is nothing to flush. The foreign object loads and only its unseal is refused, so it
    // has to be released again. The primary key does not count, as the store holds it through the
    // check.
    const struct {
        const char* name;
        std::string content;
        int flushes; // of the loaded object
    } cases[] = {
        {"garbage", "not a sealed object", 0},
        {"damaged private part", flipped, 0},
        {"wrong authorization", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty content marks the foreign-object case, whose file can be made only while no store
        // is connected.
        auto store = c.content.empty() ? nullptr : MakeStore();
        if (c.content.empty()) {
            // Only one client at a time: seal the foreign object before the store connects.
            const std::string foreign = SealWithForeignAuth(tpm.Tcti());
            store = MakeStore();
            WriteFile(KeyFile(), foreign);
        } else {
            // The file is written after the store was constructed, which works because the store
            // first looks at the key file when an operation needs the key.
            WriteFile(KeyFile(), c.content);
        }
        const std::string written = ReadFile(KeyFile());
        log.Clear();
        // Drops the commands of the store's start and of SealWithForeignAuth, which flushes a
        // primary key of its own and would spoil the count below.
        tpm.ClearCommands();

        EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("CurrentUser")), std::nullopt);
        // The old data is read under the new key.
        EXPECT_EQ(WithoutWrongKeyLine(Logged(log), "ERR Ошибка при дешифровании данных из хранилища +error"),
                  (std::vector<std::string>{
                      "ERR Ошибка при распечатывании ключа из TPM +error",
                      "WRN Не удалось распечатать существующий ключ из TPM. Создаем новый ключ +error",
                      "ERR Ошибка при загрузке данных из файла хранилища +error",
                      "INF Ключ CurrentUser не найден в безопасном хранилище",
                  }));
        EXPECT_EQ(tpm.CommandCount(TPM2_CC_FlushContext), c.flushes);
        EXPECT_NE(ReadFile(KeyFile()), written);

        // The new key works.
        TestSupport::Await(store->SetAsync("CurrentUser", user));
        // Released first, because the next store needs the simulator's only connection. That store
        // then reads both files afresh, which shows that the replaced key file and the new data
        // belong together.
        store.reset();
        EXPECT_EQ(TestSupport::Await(MakeStore()->GetAsync<TestUser>("CurrentUser")), user);
    }
}

TEST_F(TpmSecureStoreTest, EncryptionUsesAFreshIvAndAnEmptyTextNeedsNoTpm)
{
    auto store = MakeStore();
    const std::string text = R"({"a":"б"})";
    const std::string first = TestSupport::Await(store->EncryptDataAsync(text));
    const std::string second = TestSupport::Await(store->EncryptDataAsync(text));
    // With a repeated IV, AES-CBC would give the same ciphertext for the same key and text.
    EXPECT_NE(first, second);
    EXPECT_EQ(TestSupport::Await(store->DecryptDataAsync(first)), text);
    EXPECT_EQ(TestSupport::Await(store->DecryptDataAsync(second)), text);

    tpm.ClearCommands();
    EXPECT_EQ(TestSupport::Await(store->DecryptDataAsync("")), "");
    EXPECT_EQ(tpm.Commands(), std::vector<std::uint32_t>{});
}

TEST_F(TpmSecureStoreTest, DisposingTwiceFlushesThePrimaryKeyOnce)
{
    auto store = MakeStore();
    // Cleared after the construction, so the list starts with the disposal. The first Dispose
    // sends the one flush, and neither the second call nor the destructor may add another.
    tpm.ClearCommands();
    store->Dispose();
    store->Dispose();
    store.reset();
    EXPECT_EQ(tpm.Commands(), std::vector<std::uint32_t>{TPM2_CC_FlushContext});

    // An undisposed store releases its primary key when destroyed.
    MakeStore().reset();
    // The count runs on since ClearCommands: one flush from the disposed store and one from this
    // store's destructor.
    EXPECT_EQ(tpm.CommandCount(TPM2_CC_FlushContext), 2);
}

TEST_F(TpmSecureStoreTest, UnreachableTpmIsAPlatformNotSupportedError)
{
    std::string tcti = tpm.Tcti();
    {
        TestSupport::SwtpmServer other; // its relay port is closed once it is gone
        tcti = other.Tcti();
    }
    TpmSettings::Current().Tcti = tcti;
    try {
        MakeStore();
        FAIL() << "no error";
    } catch (const Common::PlatformNotSupportedException& e) {
        EXPECT_EQ(e.Message(), "Не удалось инициализировать TPM. Убедитесь, что TPM 2.0 включен и доступен в вашей системе.");
        try {
            // The cause has a message of its own here: the outer error gives the user general
            // advice, the inner one says that the connection failed.
            std::rethrow_if_nested(e);
            ADD_FAILURE() << "no cause";
        } catch (const Common::PlatformNotSupportedException& cause) {
            EXPECT_EQ(cause.Message(), "Не удалось подключиться к TPM устройству");
        }
    }
    // The failure is logged once, although the exception that comes out has two levels.
    EXPECT_EQ(Logged(log), std::vector<std::string>{"ERR Ошибка при инициализации TPM хранилища +error"});
}

TEST_F(TpmSecureStoreTest, KeyFileThatCannotBeLookedAtFailsTheOperationAndStaysInPlace)
{
    TestSupport::Await(MakeStore()->SetAsync("CurrentUser", user));
    const std::string sealed = ReadFile(KeyFile());
    const std::string stored = ReadFile(StoreFile());
    // In both cases something exists at the key path that cannot be read as a file. This must not
    // be treated like a missing or damaged key: a new key would make the stored data unreadable
    // for good, although the old key may come back.
    const struct {
        const char* name;
        std::function<void()> block;
    } cases[] = {
        {"link to itself", [&] { std::filesystem::create_symlink(KeyFile().filename(), KeyFile()); }},
        {"directory", [&] { std::filesystem::create_directory(KeyFile()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the readable key file, which is the original in the first round and the one
        // written back at the end of the round in the second.
        std::filesystem::remove(KeyFile());
        c.block();
        log.Clear();
        auto store = MakeStore();
        // A read still ends as "not found" and logs its errors, whereas the save below has to
        // throw, since without the key it could only destroy what is stored.
        EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("CurrentUser")), std::nullopt);
        EXPECT_EQ(Logged(log), (std::vector<std::string>{
                                   "ERR Ошибка при дешифровании данных из хранилища +error",
                                   "ERR Ошибка при загрузке данных из файла хранилища +error",
                                   "INF Ключ CurrentUser не найден в безопасном хранилище",
                               }));
        EXPECT_THROW(TestSupport::Await(store->SetAsync("CurrentUser", user)), Common::IOException);
        // symlink_status looks at the link itself. Following a link that points to itself could
        // only end in an error.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(KeyFile())));
        EXPECT_EQ(ReadFile(StoreFile()), stored);
        store.reset();

        // Once the key file can be read again, nothing was lost.
        std::filesystem::remove(KeyFile());
        WriteFile(KeyFile(), sealed);
        EXPECT_EQ(TestSupport::Await(MakeStore()->GetAsync<TestUser>("CurrentUser")), user);
    }
}

TEST_F(TpmSecureStoreTest, SaveAfterTheFolderWasDeletedSealsANewKeyThere)
{
    auto store = MakeStore();
    TestSupport::Await(store->SetAsync("CurrentUser", user));
    // Takes the key file along with the data, while the store that used both lives on. Its next
    // save has to create the folder again and write a key file that fits the new data.
    std::filesystem::remove_all(dir.Path());
    TestSupport::Await(store->SetAsync("CurrentUser", user));
    EXPECT_TRUE(OwnerOnly(KeyFile()));
    EXPECT_TRUE(OwnerOnly(StoreFile()));
    store.reset();
    // A new store has only the files to go by, so this succeeds only if the key on disk is the one
    // the data was encrypted with.
    EXPECT_EQ(TestSupport::Await(MakeStore()->GetAsync<TestUser>("CurrentUser")), user);
}
