#include "Updater.Core/Services/Implementations/TpmSecureStore.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Cryptography/AesCbc.h"
#include "Updater.Core/Cryptography/Base64.h"
#include "Updater.Core/Cryptography/CryptographicException.h"
#include "Updater.Core/Cryptography/RandomNumberGenerator.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/PrivateFile.h"
#include "Updater.Core/Services/Implementations/TpmSettings.h"
#include "Updater.Core/Platform/Utf8.h"

#include <openssl/crypto.h>

#if UPDATER_TPM_STACK
#include <tss2/tss2_esys.h>
#include <tss2/tss2_mu.h>
#include <tss2/tss2_rc.h>
#include <tss2/tss2_tctildr.h>
#endif

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>

#ifndef UPDATER_TPM_KEY_AUTH_VALUE
#error "UPDATER_TPM_KEY_AUTH_VALUE must be defined by the build"
#endif

#if UPDATER_TPM_STACK
static_assert(ESYS_TR_NONE == 0xfffU, "the header's initial PrimaryKey is ESYS_TR_NONE");
#endif

namespace Updater::Core::Services::Implementations {

using Common::Tasks;
using Cryptography::AesCbc;
using Logging::Log;

namespace {

constexpr std::size_t keySize = 32;

#if UPDATER_TPM_STACK
void Check(TSS2_RC rc, const char* command)
{
    if (rc != TSS2_RC_SUCCESS)
        throw Common::InvalidOperationException(std::string(command) + " failed: " + Tss2_RC_Decode(rc));
}

// Frees an ESAPI output on scope exit.
template <class T>
struct EsysOutput {
    T* Value = nullptr;
    EsysOutput() = default;
    EsysOutput(const EsysOutput&) = delete;
    EsysOutput& operator=(const EsysOutput&) = delete;
    ~EsysOutput() { Esys_Free(Value); }
};
#endif

constexpr const char* initializationFailed =
    "Не удалось инициализировать TPM. Убедитесь, что TPM 2.0 включен и доступен в вашей системе.";

} // namespace

std::string_view TpmSecureStore::KeyAuthValue()
{
    return UPDATER_TPM_KEY_AUTH_VALUE;
}

#if UPDATER_TPM_STACK
TPML_PCR_SELECTION TpmSecureStore::SealPcrs()
{
    TPML_PCR_SELECTION selection{};
    selection.count = 1;
    selection.pcrSelections[0].hash = TPM2_ALG_SHA256;
    selection.pcrSelections[0].sizeofSelect = 3;
    selection.pcrSelections[0].pcrSelect[0] = 0x0F; // PCRs 0, 1, 2 and 3
    return selection;
}
#endif

TpmSecureStore::TpmSecureStore(const std::filesystem::path& storageDirectory,
                               std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
                               std::optional<std::vector<std::uint8_t>> entropy)
    : BaseSecureStore(storageDirectory, std::move(serializerContext))
{
    try {
        StorageDirectory = storageDirectory;
        tpmEntropy = std::move(entropy);
        CreateTpmInstance();
        CreatePrimaryStorageKey();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so a half-opened TPM
        // must be closed here. The cause stays attached as the nested exception.
        CloseTpm();
        Log::Error(std::current_exception(), "Ошибка при инициализации TPM хранилища");
        std::throw_with_nested(Common::PlatformNotSupportedException(initializationFailed));
    }
}

TpmSecureStore::~TpmSecureStore()
{
    Dispose(true);
}

#if UPDATER_TPM_STACK

void TpmSecureStore::CreateTpmInstance()
{
    const std::string configuration = TpmSettings::Current().Tcti;
    // An empty setting becomes null, which lets the loader look for a TPM by its defaults. The ||
    // keeps Esys_Initialize from running without a connection; if it is the one that fails,
    // CloseTpm still releases the connection.
    if (Tss2_TctiLdr_Initialize(configuration.empty() ? nullptr : configuration.c_str(), &tcti_) !=
            TSS2_RC_SUCCESS ||
        Esys_Initialize(&Tpm, tcti_, nullptr) != TSS2_RC_SUCCESS) {
        CloseTpm();
        throw Common::PlatformNotSupportedException("Не удалось подключиться к TPM устройству");
    }
}

void TpmSecureStore::CreatePrimaryStorageKey()
{
    TPM2B_SENSITIVE_CREATE inSensitive{}; // empty userAuth, empty data

    // The TPM derives a primary key from its owner seed and this template, so the same template
    // gives the same key on every start and no primary key has to be stored. A change to a field
    // here gives another parent, and key files sealed before no longer load.
    TPM2B_PUBLIC inPublic{};
    TPMT_PUBLIC& area = inPublic.publicArea;
    area.type = TPM2_ALG_RSA;
    area.nameAlg = TPM2_ALG_SHA256;
    area.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_SENSITIVEDATAORIGIN |
                            TPMA_OBJECT_USERWITHAUTH | TPMA_OBJECT_RESTRICTED | TPMA_OBJECT_DECRYPT;
    area.authPolicy.size = 0;
    area.parameters.rsaDetail.symmetric.algorithm = TPM2_ALG_AES;
    area.parameters.rsaDetail.symmetric.keyBits.aes = 128;
    area.parameters.rsaDetail.symmetric.mode.aes = TPM2_ALG_CFB;
    area.parameters.rsaDetail.scheme.scheme = TPM2_ALG_NULL;
    area.parameters.rsaDetail.keyBits = 2048;
    area.parameters.rsaDetail.exponent = 0;
    area.unique.rsa.size = 0;

    TPM2B_DATA outsideInfo{};
    TPML_PCR_SELECTION creationPcr{};

    EsysOutput<TPM2B_PUBLIC> outPublic;
    EsysOutput<TPM2B_CREATION_DATA> creationData;
    EsysOutput<TPM2B_DIGEST> creationHash;
    EsysOutput<TPMT_TK_CREATION> creationTicket;
    // The owner hierarchy with its empty authorization.
    Check(Esys_CreatePrimary(Tpm, ESYS_TR_RH_OWNER, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &inSensitive,
                             &inPublic, &outsideInfo, &creationPcr, &PrimaryKey, &outPublic.Value,
                             &creationData.Value, &creationHash.Value, &creationTicket.Value),
          "TPM2_CreatePrimary");
}

std::vector<std::uint8_t> TpmSecureStore::SealKeyInTpm(std::span<const std::uint8_t> key)
{
    try {
        const std::string_view auth = KeyAuthValue();
        TPM2B_SENSITIVE_CREATE inSensitive{};
        if (auth.size() > sizeof inSensitive.sensitive.userAuth.buffer ||
            key.size() > sizeof inSensitive.sensitive.data.buffer)
            throw Common::ArgumentOutOfRangeException("key");
        inSensitive.sensitive.userAuth.size = static_cast<UINT16>(auth.size());
        std::memcpy(inSensitive.sensitive.userAuth.buffer, auth.data(), auth.size());
        inSensitive.sensitive.data.size = static_cast<UINT16>(key.size());
        std::memcpy(inSensitive.sensitive.data.buffer, key.data(), key.size());

        TPM2B_PUBLIC inPublic{};
        TPMT_PUBLIC& area = inPublic.publicArea;
        area.type = TPM2_ALG_KEYEDHASH;
        area.nameAlg = TPM2_ALG_SHA256;
        // SENSITIVEDATAORIGIN is left out because the data comes from the caller, not from the
        // TPM. USERWITHAUTH lets the authorization value permit the unseal.
        area.objectAttributes = TPMA_OBJECT_FIXEDTPM | TPMA_OBJECT_FIXEDPARENT | TPMA_OBJECT_USERWITHAUTH;
        area.authPolicy.size = 0;
        area.parameters.keyedHashDetail.scheme.scheme = TPM2_ALG_NULL;
        area.unique.keyedHash.size = 0;

        TPM2B_DATA outsideInfo{};
        const TPML_PCR_SELECTION creationPcr = SealPcrs();

        EsysOutput<TPM2B_PRIVATE> outPrivate;
        EsysOutput<TPM2B_PUBLIC> outPublic;
        EsysOutput<TPM2B_CREATION_DATA> creationData;
        EsysOutput<TPM2B_DIGEST> creationHash;
        EsysOutput<TPMT_TK_CREATION> creationTicket;
        const TSS2_RC rc = Esys_Create(Tpm, PrimaryKey, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &inSensitive,
                                       &inPublic, &outsideInfo, &creationPcr, &outPrivate.Value, &outPublic.Value,
                                       &creationData.Value, &creationHash.Value, &creationTicket.Value);
        // Wiped before Check, which may throw and would leave the key and its authorization on the
        // stack.
        OPENSSL_cleanse(&inSensitive, sizeof inSensitive);
        Check(rc, "TPM2_Create");

        // The buffer is sized for the largest form. offset moves on with each call, so the private
        // part follows the public one directly, and the final resize drops the unused end.
        // UnsealKeyFromTpm reads in the same order.
        std::vector<std::uint8_t> contents(sizeof(TPM2B_PUBLIC) + sizeof(TPM2B_PRIVATE));
        std::size_t offset = 0;
        Check(Tss2_MU_TPM2B_PUBLIC_Marshal(outPublic.Value, contents.data(), contents.size(), &offset),
              "Marshalling TPM2B_PUBLIC");
        Check(Tss2_MU_TPM2B_PRIVATE_Marshal(outPrivate.Value, contents.data(), contents.size(), &offset),
              "Marshalling TPM2B_PRIVATE");
        contents.resize(offset);
        return contents;
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка при запечатывании ключа в TPM");
        throw;
    }
}

std::vector<std::uint8_t> TpmSecureStore::UnsealKeyFromTpm(std::span<const std::uint8_t> contents)
{
    try {
        TPM2B_PUBLIC inPublic{};
        TPM2B_PRIVATE inPrivate{};
        std::size_t offset = 0;
        Check(Tss2_MU_TPM2B_PUBLIC_Unmarshal(contents.data(), contents.size(), &offset, &inPublic),
              "Reading TPM2B_PUBLIC");
        Check(Tss2_MU_TPM2B_PRIVATE_Unmarshal(contents.data(), contents.size(), &offset, &inPrivate),
              "Reading TPM2B_PRIVATE");

        ESYS_TR loaded = ESYS_TR_NONE;
        Check(Esys_Load(Tpm, PrimaryKey, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &inPrivate, &inPublic,
                        &loaded),
              "TPM2_Load");

        EsysOutput<TPM2B_SENSITIVE_DATA> unsealed;
        TSS2_RC rc = TSS2_RC_SUCCESS;
        {
            const std::string_view authValue = KeyAuthValue();
            TPM2B_AUTH auth{};
            auth.size = static_cast<UINT16>(std::min(authValue.size(), sizeof auth.buffer));
            std::memcpy(auth.buffer, authValue.data(), auth.size);
            rc = Esys_TR_SetAuth(Tpm, loaded, &auth);
            if (rc == TSS2_RC_SUCCESS)
                rc = Esys_Unseal(Tpm, loaded, ESYS_TR_PASSWORD, ESYS_TR_NONE, ESYS_TR_NONE, &unsealed.Value);
            OPENSSL_cleanse(&auth, sizeof auth);
        }
        // The loaded object goes whatever the unseal gave.
        const TSS2_RC flushed = Esys_FlushContext(Tpm, loaded);
        Check(rc, "TPM2_Unseal");
        Check(flushed, "TPM2_FlushContext");

        std::vector<std::uint8_t> key(unsealed.Value->buffer, unsealed.Value->buffer + unsealed.Value->size);
        OPENSSL_cleanse(unsealed.Value->buffer, unsealed.Value->size);
        return key;
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка при распечатывании ключа из TPM");
        throw;
    }
}

#else

// This build has no TPM software stack (the Windows build: tpm2-tss has no mingw-w64 build in
// Debian), so no TPM can be reached and the constructor fails as it does without a TPM.
void TpmSecureStore::CreateTpmInstance()
{
    throw Common::PlatformNotSupportedException("Не удалось подключиться к TPM устройству");
}

void TpmSecureStore::CreatePrimaryStorageKey() {}

std::vector<std::uint8_t> TpmSecureStore::SealKeyInTpm(std::span<const std::uint8_t>)
{
    throw Common::PlatformNotSupportedException("Не удалось подключиться к TPM устройству");
}

std::vector<std::uint8_t> TpmSecureStore::UnsealKeyFromTpm(std::span<const std::uint8_t>)
{
    throw Common::PlatformNotSupportedException("Не удалось подключиться к TPM устройству");
}

#endif

std::vector<std::uint8_t> TpmSecureStore::CreateAndSealNewKey()
{
    try {
        std::vector<std::uint8_t> key = Cryptography::RandomNumberGenerator::GetBytes(keySize);
        const std::vector<std::uint8_t> contents = SealKeyInTpm(key);
        // Written after sealing, so a TPM failure leaves the key file alone, and before returning,
        // so no text is encrypted under a key that failed to be stored.
        Platform::PrivateFile::WriteAll(StorageDirectory / KeyFileName,
                                        {reinterpret_cast<const char*>(contents.data()), contents.size()});
        return key;
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка при создании и запечатывании ключа в TPM");
        throw;
    }
}

QFuture<std::vector<std::uint8_t>> TpmSecureStore::GetOrCreateTpmProtectedKeyAsync()
{
    return Tasks::RunSynchronously([this] {
        const std::filesystem::path keyFile = StorageDirectory / KeyFileName;
        // Only a key file that is not there gets a new key. Any other failure to find or read it
        // (access denied, an I/O error) fails the operation: a new key would make the data under
        // the old one unreadable for good.
        std::error_code error;
        const bool present = std::filesystem::exists(keyFile, error);
        if (error)
            throw Common::IOException("Could not look for the key file '" + Platform::Utf8::Display(keyFile) + "': " + error.message());
        if (!present)
            return CreateAndSealNewKey();
        std::string contents;
        try {
            contents = Platform::PrivateFile::ReadAll(keyFile);
        } catch (const Common::FileNotFoundException&) {
            return CreateAndSealNewKey();
        }
        try {
            return UnsealKeyFromTpm({reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()});
        } catch (...) {
            Log::Warning(std::current_exception(), "Не удалось распечатать существующий ключ из TPM. Создаем новый ключ");
        }
        return CreateAndSealNewKey();
    });
}

std::vector<std::uint8_t> TpmSecureStore::EncryptData(const std::string& text, std::span<const std::uint8_t> key)
{
    // A fresh IV for each call, so equal texts give different output. It goes in front of the
    // cipher text because DecryptData needs it: 20 bytes of text give a 16-byte IV and two 16-byte
    // blocks, 48 bytes, or 64 characters in Base64.
    std::vector<std::uint8_t> stored = Cryptography::RandomNumberGenerator::GetBytes(AesCbc::IvSize);
    const auto* plain = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::vector<std::uint8_t> cipher = AesCbc::Encrypt(key, stored, {plain, text.size()});
    stored.insert(stored.end(), cipher.begin(), cipher.end());
    return stored;
}

std::string TpmSecureStore::DecryptData(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> key)
{
    if (bytes.size() < AesCbc::IvSize)
        throw Cryptography::CryptographicException("The stored data is shorter than its IV.");
    std::vector<std::uint8_t> plain = AesCbc::Decrypt(key, bytes.first(AesCbc::IvSize), bytes.subspan(AesCbc::IvSize));
    std::string text(plain.begin(), plain.end());
    OPENSSL_cleanse(plain.data(), plain.size());
    return text;
}

QFuture<std::string> TpmSecureStore::EncryptDataAsync(const std::string& text)
{
    // text is captured by reference, so the work must finish before the caller's string goes away.
    // The inner try wipes the key on failure; the outer one logs, which also covers a failure to
    // get the key.
    return Tasks::RunSynchronously([this, &text] {
        try {
            std::vector<std::uint8_t> key = Tasks::Await(GetOrCreateTpmProtectedKeyAsync());
            std::string stored;
            try {
                stored = Cryptography::Base64::Encode(EncryptData(text, key));
            } catch (...) {
                OPENSSL_cleanse(key.data(), key.size());
                throw;
            }
            OPENSSL_cleanse(key.data(), key.size());
            return stored;
        } catch (...) {
            Log::Error(std::current_exception(), "Ошибка при шифровании данных для хранилища");
            throw;
        }
    });
}

QFuture<std::string> TpmSecureStore::DecryptDataAsync(const std::string& text)
{
    // Answered before the key is fetched, so an empty text needs no TPM call and creates no key
    // file.
    if (text.empty())
        return Tasks::FromResult(std::string());
    return Tasks::RunSynchronously([this, &text] {
        try {
            std::vector<std::uint8_t> key = Tasks::Await(GetOrCreateTpmProtectedKeyAsync());
            std::string plain;
            try {
                plain = DecryptData(Cryptography::Base64::Decode(text), key);
            } catch (...) {
                OPENSSL_cleanse(key.data(), key.size());
                throw;
            }
            OPENSSL_cleanse(key.data(), key.size());
            return plain;
        } catch (...) {
            Log::Error(std::current_exception(), "Ошибка при дешифровании данных из хранилища");
            throw;
        }
    });
}

void TpmSecureStore::Dispose(bool disposing)
{
    // Both the base's Dispose() and the destructor come here, and the flag lets only the first
    // call close the TPM.
    if (Disposed)
        return;
    if (disposing)
        CloseTpm();
    Disposed = true;
}

void TpmSecureStore::CloseTpm() noexcept
{
#if UPDATER_TPM_STACK
    if (Tpm != nullptr && PrimaryKey != ESYS_TR_NONE)
        Esys_FlushContext(Tpm, PrimaryKey); // nothing to do about a failure on the way out
    PrimaryKey = ESYS_TR_NONE;
    if (Tpm != nullptr)
        Esys_Finalize(&Tpm);
    if (tcti_ != nullptr)
        Tss2_TctiLdr_Finalize(&tcti_);
    Tpm = nullptr;
    tcti_ = nullptr;
#endif
}

} // namespace Updater::Core::Services::Implementations
