#pragma once

// The secure store whose file is the Base64 of a data-protection blob of the JSON text (Windows
// data protection for the current user; the Linux build uses the stand-in of
// Platform::DataProtection). Encryption and decryption finish before they return; their errors
// reach the load or save that called them.

#include "Updater.Core/Platform/DataProtectionScope.h"
#include "Updater.Core/Services/Implementations/BaseSecureStore.h"

namespace Updater::Core::Services::Implementations {

class WindowsSecureStore : public BaseSecureStore {
public:
    WindowsSecureStore(const std::filesystem::path& storageDirectory,
                       std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
                       Platform::DataProtectionScope scope = Platform::DataProtectionScope::CurrentUser);

    using BaseSecureStore::Dispose;

protected:
    QFuture<std::string> EncryptDataAsync(const std::string& text) override;
    QFuture<std::string> DecryptDataAsync(const std::string& text) override;
    // Only marks the store disposed.
    void Dispose(bool disposing) override;

private:
    Platform::DataProtectionScope Scope;
};

} // namespace Updater::Core::Services::Implementations
