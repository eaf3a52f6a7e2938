#include "Updater.Core/Services/Implementations/AesSecureStore.h"

#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Cryptography/AesCbc.h"
#include "Updater.Core/Cryptography/Base64.h"
#include "Updater.Core/Cryptography/CryptographicException.h"
#include "Updater.Core/Cryptography/RandomNumberGenerator.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/SystemNames.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <vector>

#ifndef UPDATER_SECURE_STORE_DEFAULT_SALT
#error "UPDATER_SECURE_STORE_DEFAULT_SALT must be defined by the build"
#endif

namespace Updater::Core::Services::Implementations {

using Common::Tasks;
using Cryptography::AesCbc;
using Logging::Log;

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

} // namespace

std::string_view AesSecureStore::DefaultSalt()
{
    return UPDATER_SECURE_STORE_DEFAULT_SALT;
}

AesSecureStore::AesSecureStore(const std::filesystem::path& storageDirectory,
                               std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
                               std::optional<std::string> password, std::optional<std::string> salt)
    : BaseSecureStore(storageDirectory, std::move(serializerContext))
{
    if (password && password->size() > INT_MAX)
        throw Common::ArgumentOutOfRangeException("password");
    std::string saltText = salt ? std::move(*salt) : std::string(DefaultSalt());
    if (saltText.size() > INT_MAX)
        throw Common::ArgumentOutOfRangeException("salt");
    keyDerived_ = Tasks::Run([this, password = std::move(password), saltText = std::move(saltText)]() mutable {
        std::string secret = password && !password->empty()
                                 ? std::move(*password)
                                 : Platform::SystemNames::ComputerName() + Platform::SystemNames::UserName();
        if (secret.size() > INT_MAX)
            throw Common::ArgumentOutOfRangeException("password");
        const int ok = PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                                         reinterpret_cast<const unsigned char*>(saltText.data()),
                                         static_cast<int>(saltText.size()), Pbkdf2Iterations, EVP_sha256(),
                                         static_cast<int>(Key.size()), Key.data());
        OPENSSL_cleanse(secret.data(), secret.size());
        if (ok != 1)
            throw Cryptography::CryptographicException("The key could not be derived.");
    });
}

AesSecureStore::~AesSecureStore()
{
    try {
        Tasks::Await(keyDerived_);
    } catch (...) {
        // A failed derivation was reported to the operation that needed the key.
    }
    OPENSSL_cleanse(Key.data(), Key.size());
}

const std::array<std::uint8_t, 32>& AesSecureStore::DerivedKey()
{
    Tasks::Await(keyDerived_);
    return Key;
}

QFuture<std::string> AesSecureStore::EncryptDataAsync(const std::string& text)
{
    return Tasks::RunSynchronously([this, &text] {
        try {
            const std::vector<std::uint8_t> iv = Cryptography::RandomNumberGenerator::GetBytes(AesCbc::IvSize);
            std::vector<std::uint8_t> plain;
            plain.reserve(bom.size() + text.size());
            plain.insert(plain.end(), bom.begin(), bom.end());
            plain.insert(plain.end(), text.begin(), text.end());
            const std::vector<std::uint8_t> cipher = AesCbc::Encrypt(DerivedKey(), iv, plain);
            OPENSSL_cleanse(plain.data(), plain.size());

            std::vector<std::uint8_t> stored(iv);
            stored.insert(stored.end(), cipher.begin(), cipher.end());
            return Cryptography::Base64::Encode(stored);
        } catch (...) {
            Log::Error(std::current_exception(), "Ошибка при шифровании данных");
            throw;
        }
    });
}

QFuture<std::string> AesSecureStore::DecryptDataAsync(const std::string& text)
{
    return Tasks::RunSynchronously([this, &text] {
        try {
            const std::vector<std::uint8_t> stored = Cryptography::Base64::Decode(text);
            if (stored.size() < AesCbc::IvSize)
                throw Cryptography::CryptographicException("The stored data is shorter than its IV.");
            const std::span<const std::uint8_t> all(stored);
            std::vector<std::uint8_t> plain = AesCbc::Decrypt(DerivedKey(), all.first(AesCbc::IvSize),
                                                              all.subspan(AesCbc::IvSize));
            std::string result(plain.begin(), plain.end());
            OPENSSL_cleanse(plain.data(), plain.size());
            if (result.starts_with(bom))
                result.erase(0, bom.size());
            return result;
        } catch (...) {
            Log::Error(std::current_exception(), "Ошибка при дешифровании данных");
            throw;
        }
    });
}

} // namespace Updater::Core::Services::Implementations
