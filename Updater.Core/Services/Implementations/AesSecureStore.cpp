#include "Updater.Core/Services/Implementations/AesSecureStore.h"

#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Cryptography/AesCbc.h"
#include "Updater.Core/Cryptography/Base64.h"
#include "Updater.Core/Cryptography/CryptographicException.h"
#include "Updater.Core/Cryptography/RandomNumberGenerator.h"
#include "Updater.Core/Logging/Log.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <lmcons.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#ifndef UPDATER_SECURE_STORE_DEFAULT_SALT
#error "UPDATER_SECURE_STORE_DEFAULT_SALT must be defined by the build"
#endif

namespace Updater::Core::Services::Implementations {

using Common::Tasks;
using Cryptography::AesCbc;
using Logging::Log;

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

#ifdef _WIN32
std::string ToUtf8(const wchar_t* text, int length)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string MachineName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? ToUtf8(name, static_cast<int>(size)) : std::string();
}

std::string UserName()
{
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    // size includes the terminating zero
    return GetUserNameW(name, &size) && size > 0 ? ToUtf8(name, static_cast<int>(size - 1)) : std::string();
}
#else
std::string MachineName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string host(name);
    // the host's own name, without its domain
    if (const auto dot = host.find('.'); dot != std::string::npos)
        host.erase(dot);
    return host;
}

std::string UserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr)
        return result->pw_name;
    return {};
}
#endif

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
    std::string secret = password && !password->empty() ? std::move(*password) : MachineName() + UserName();
    const std::string saltText = salt ? std::move(*salt) : std::string(DefaultSalt());
    if (secret.size() > INT_MAX || saltText.size() > INT_MAX)
        throw Common::ArgumentOutOfRangeException("password");
    const int ok = PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                                     reinterpret_cast<const unsigned char*>(saltText.data()),
                                     static_cast<int>(saltText.size()), Pbkdf2Iterations, EVP_sha256(),
                                     static_cast<int>(Key.size()), Key.data());
    OPENSSL_cleanse(secret.data(), secret.size());
    if (ok != 1)
        throw Cryptography::CryptographicException("The key could not be derived.");
}

AesSecureStore::~AesSecureStore()
{
    OPENSSL_cleanse(Key.data(), Key.size());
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
            const std::vector<std::uint8_t> cipher = AesCbc::Encrypt(Key, iv, plain);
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
            std::vector<std::uint8_t> plain = AesCbc::Decrypt(Key, all.first(AesCbc::IvSize),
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
