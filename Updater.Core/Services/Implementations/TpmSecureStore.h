#pragma once

// The secure store whose file is AES-256-CBC encrypted (Base64 of a fresh 16-byte IV and the
// ciphertext of the JSON text, no BOM) under a 32-byte key that the TPM protects. The key lives
// only sealed in "tpm_sealed_key.bin" of the storage directory (the TPM2B_PUBLIC and TPM2B_PRIVATE
// of a keyed-hash object under a storage primary key of the owner hierarchy) and is unsealed
// for every encryption and decryption; it is never cached. A key file that cannot be unsealed is
// replaced by a new key, which makes the data encrypted under the old key unreadable.
//
// The TPM is reached through the tpm2-tss TCTI of TpmSettings ("tbs" on Windows). The connection
// and the primary key live from construction to disposal; the destructor releases them when the
// store was not disposed. Operations use the connection one at a time.

#include "Updater.Core/Services/Implementations/BaseSecureStore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The TPM stack's types, declared as its headers do; its headers stay out of this one (on Windows
// they bring in <windows.h>).
typedef struct ESYS_CONTEXT ESYS_CONTEXT;
typedef struct TSS2_TCTI_OPAQUE_CONTEXT_BLOB TSS2_TCTI_CONTEXT;
typedef struct TPML_PCR_SELECTION TPML_PCR_SELECTION;
typedef std::uint32_t ESYS_TR;

namespace Updater::Core::Services::Implementations {

class TpmSecureStore : public BaseSecureStore {
public:
    // The authorization value of the sealed key object (a build setting of 12 ASCII characters).
    static std::string_view KeyAuthValue();
    static constexpr std::string_view KeyFileName = "tpm_sealed_key.bin";

    // A failure is logged and thrown as a PlatformNotSupportedException with the cause nested.
    TpmSecureStore(const std::filesystem::path& storageDirectory,
                   std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
                   std::optional<std::vector<std::uint8_t>> tpmEntropy = std::nullopt);
    ~TpmSecureStore() override;

    using BaseSecureStore::Dispose;

protected:
    QFuture<std::string> EncryptDataAsync(const std::string& text) override;
    QFuture<std::string> DecryptDataAsync(const std::string& text) override;
    // The first call flushes the primary key and closes the TPM connection.
    void Dispose(bool disposing) override;

    QFuture<std::vector<std::uint8_t>> GetOrCreateTpmProtectedKeyAsync();
    std::vector<std::uint8_t> CreateAndSealNewKey();
    // key -> key file contents (marshalled TPM2B_PUBLIC then TPM2B_PRIVATE), and back.
    std::vector<std::uint8_t> SealKeyInTpm(std::span<const std::uint8_t> key);
    std::vector<std::uint8_t> UnsealKeyFromTpm(std::span<const std::uint8_t> contents);
    static std::vector<std::uint8_t> EncryptData(const std::string& text, std::span<const std::uint8_t> key);
    static std::string DecryptData(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> key);

private:
    // The PCR selection recorded in the sealed object's creation data: SHA-256 bank, PCRs 0 to 3.
    static TPML_PCR_SELECTION SealPcrs();

    void CreateTpmInstance();
    void CreatePrimaryStorageKey();
    void CloseTpm() noexcept;

    std::filesystem::path StorageDirectory;
    std::optional<std::vector<std::uint8_t>> tpmEntropy;
    TSS2_TCTI_CONTEXT* tcti_ = nullptr;
    ESYS_CONTEXT* Tpm = nullptr;
    ESYS_TR PrimaryKey = 0xfffU; // ESYS_TR_NONE
};

} // namespace Updater::Core::Services::Implementations
