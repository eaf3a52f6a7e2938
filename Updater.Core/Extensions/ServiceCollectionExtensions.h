#pragma once

// Registration of the secure store in the service container.
//
// AddSecureStore registers ISecureStore as one singleton whose factory chooses the variant when the
// store is first resolved:
//
//   type      on Windows                                   elsewhere
//   Auto      TPM store, else the data-protection store    AES store
//   Windows   data-protection store                        AES store
//   Tpm       TPM store; its failure fails the resolution  AES store
//   other     AES store                                    AES store
//
// The AES store gets the password (or none) and no salt; the TPM store gets the entropy text's
// UTF-8 bytes (or none). Without a storage directory the store lives in the user's local
// application-data folder / "Updater" / "SecureStore".

#include "Updater.Core/DependencyInjection/ServiceCollection.h"
#include "Updater.Core/Extensions/SecureStoreType.h"
#include "Updater.Core/Json/JsonSerializerContext.h"
#include "Updater.Core/Services/Implementations/TpmSecureStore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Updater::Core::Extensions {

class ServiceCollectionExtensions {
public:
    static DependencyInjection::ServiceCollection& AddSecureStore(
        DependencyInjection::ServiceCollection& services,
        std::shared_ptr<const Json::JsonSerializerContext> serializerContext, SecureStoreType storeType,
        std::optional<std::filesystem::path> storageDirectory = std::nullopt,
        std::optional<std::string> aesPassword = std::nullopt, std::optional<std::string> tpmEntropy = std::nullopt);

    // The TPM store, or nullptr (after a Warning) when it cannot be built.
    static std::shared_ptr<Services::Implementations::TpmSecureStore> TryCreateTpmStore(
        const std::filesystem::path& storageDirectory,
        std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
        std::optional<std::vector<std::uint8_t>> entropy);

    // The TPM store; a construction error is logged and thrown as a PlatformNotSupportedException
    // with the error nested.
    static std::shared_ptr<Services::Implementations::TpmSecureStore> CreateTpmStore(
        const std::filesystem::path& storageDirectory,
        std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
        std::optional<std::vector<std::uint8_t>> entropy);

    // The user's local application-data folder / "Updater" / "SecureStore".
    static std::filesystem::path DefaultStorageDirectory();
};

} // namespace Updater::Core::Extensions
