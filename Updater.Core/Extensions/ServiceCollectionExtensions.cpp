/*
 * Registers the secure store and builds the variant that fits the platform and the requested type.
 * AddSecureStore settles the directory and entropy at once but only stores a factory, so errors
 * from building a store surface when the service is resolved, not at registration. On Windows the
 * factory goes through TryCreateTpmStore when a fallback is acceptable and through CreateTpmStore
 * when it is not.
 */
#include "Updater.Core/Extensions/ServiceCollectionExtensions.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Services/ISecureStore.h"
#include "Updater.Core/Services/Implementations/AesSecureStore.h"
#include "Updater.Core/Services/Implementations/WindowsSecureStore.h"

#include <QStandardPaths>

#include <exception>

namespace Updater::Core::Extensions {

using DependencyInjection::ServiceCollection;
using DependencyInjection::ServiceProvider;
using Logging::Log;
using Services::ISecureStore;
using Services::Implementations::AesSecureStore;
using Services::Implementations::TpmSecureStore;
using Services::Implementations::WindowsSecureStore;

std::filesystem::path ServiceCollectionExtensions::DefaultStorageDirectory()
{
    // GenericDataLocation is %LOCALAPPDATA% on Windows and ~/.local/share on Linux.
    const QString localData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return Platform::Utf8::ToPath(localData.toStdString()) / "Updater" / "SecureStore";
}

ServiceCollection& ServiceCollectionExtensions::AddSecureStore(
    ServiceCollection& services, std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
    SecureStoreType storeType, std::optional<std::filesystem::path> storageDirectory,
    std::optional<std::string> aesPassword, std::optional<std::string> tpmEntropy)
{
    // An empty path counts as no path, so both cases fall back to the default directory.
    std::filesystem::path directory =
        storageDirectory && !storageDirectory->empty() ? std::move(*storageDirectory) : DefaultStorageDirectory();
    // An empty entropy text still gives an engaged, zero-length vector, which stays distinct from
    // no entropy at all.
    std::optional<std::vector<std::uint8_t>> entropy;
    if (tpmEntropy)
        entropy.emplace(tpmEntropy->begin(), tpmEntropy->end());

    // The factory runs after this call has returned, so it owns its settings by value. The lambda
    // is not mutable, which makes its captures const: the stores are built from copies and the
    // captured values stay intact.
    services.AddSingleton<ISecureStore>(
        [directory = std::move(directory), serializerContext = std::move(serializerContext), storeType,
         aesPassword = std::move(aesPassword), entropy = std::move(entropy)](ServiceProvider&)
            -> std::shared_ptr<ISecureStore> {
            // Capturing by reference is enough here, since this helper is called only while the
            // factory is running.
            auto aes = [&] { return std::make_shared<AesSecureStore>(directory, serializerContext, aesPassword); };
#ifdef _WIN32
            switch (storeType) {
            case SecureStoreType::Auto:
                if (auto tpm = TryCreateTpmStore(directory, serializerContext, entropy))
                    return tpm;
                return std::make_shared<WindowsSecureStore>(directory, serializerContext);
            case SecureStoreType::Windows:
                return std::make_shared<WindowsSecureStore>(directory, serializerContext);
            case SecureStoreType::Tpm:
                return CreateTpmStore(directory, serializerContext, entropy);
            // Besides Aes, this catches numbers cast to the enum that match no enumerator.
            default:
                return aes();
            }
#else
            (void)storeType;
            return aes();
#endif
        });
    return services;
}

// Any exception from the constructor becomes a logged warning and a null result, so the caller has
// to test the pointer; the factory's Auto case does so and moves on to its fallback.
std::shared_ptr<TpmSecureStore> ServiceCollectionExtensions::TryCreateTpmStore(
    const std::filesystem::path& storageDirectory, std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
    std::optional<std::vector<std::uint8_t>> entropy)
{
    try {
        return std::make_shared<TpmSecureStore>(storageDirectory, std::move(serializerContext), std::move(entropy));
    } catch (...) {
        Log::Warning(std::current_exception(),
                     "Не удалось создать TPM хранилище, будет использована альтернативная реализация");
        return nullptr;
    }
}

std::shared_ptr<TpmSecureStore> ServiceCollectionExtensions::CreateTpmStore(
    const std::filesystem::path& storageDirectory, std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
    std::optional<std::vector<std::uint8_t>> entropy)
{
    try {
        return std::make_shared<TpmSecureStore>(storageDirectory, std::move(serializerContext), std::move(entropy));
    } catch (...) {
        Log::Error(std::current_exception(), "Не удалось создать TPM хранилище");
        // throw_with_nested has to run inside the handler, because it attaches the exception being
        // handled at that moment. A caller can reach the original cause with
        // std::rethrow_if_nested.
        std::throw_with_nested(Common::PlatformNotSupportedException(
            "Не удалось инициализировать TPM. Убедитесь, что TPM 2.0 включен и доступен в вашей системе."));
    }
}

} // namespace Updater::Core::Extensions
