/*
 * Turns store text into the Base64 of a protected blob and back, for the base class's saves and
 * loads. Saving protects the bytes and then encodes them; loading decodes first and then
 * unprotects.
 */
#include "Updater.Core/Services/Implementations/WindowsSecureStore.h"

#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Cryptography/Base64.h"
#include "Updater.Core/Platform/DataProtection.h"

#include <openssl/crypto.h>

#include <vector>

namespace Updater::Core::Services::Implementations {

using Common::Tasks;

WindowsSecureStore::WindowsSecureStore(const std::filesystem::path& storageDirectory,
                                       std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
                                       Platform::DataProtectionScope scope)
    : BaseSecureStore(storageDirectory, std::move(serializerContext)), Scope(scope)
{
}

QFuture<std::string> WindowsSecureStore::EncryptDataAsync(const std::string& text)
{
    // The lambda can hold the caller's text by reference because it has finished before this
    // method returns.
    return Tasks::RunSynchronously([&text] {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        return Cryptography::Base64::Encode(Platform::DataProtection::Protect({bytes, text.size()}));
    });
}

QFuture<std::string> WindowsSecureStore::DecryptDataAsync(const std::string& text)
{
    return Tasks::RunSynchronously([&text] {
        std::vector<std::uint8_t> plain = Platform::DataProtection::Unprotect(Cryptography::Base64::Decode(text));
        std::string result(plain.begin(), plain.end());
        // Wipes the decrypted bytes before the vector frees them; a plain memset could be
        // optimised away. The returned string still holds the text.
        OPENSSL_cleanse(plain.data(), plain.size());
        return result;
    });
}

void WindowsSecureStore::Dispose(bool)
{
    Disposed = true;
}

} // namespace Updater::Core::Services::Implementations
