#pragma once

// The secure store whose file is AES-256-CBC encrypted under a key derived with PBKDF2 from a
// password: Base64 of a fresh 16-byte IV followed by the ciphertext of a BOM and the JSON text.
// Without a password the store uses the computer's name followed by the user's name, which only
// hides the file from casual reading; without a salt it uses the build's default salt.

#include "Updater.Core/Services/Implementations/BaseSecureStore.h"

#include <QFuture>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Updater::Core::Services::Implementations {

class AesSecureStore : public BaseSecureStore {
public:
    static constexpr int Pbkdf2Iterations = 10000;
    // The salt used when none is given (a build setting).
    static std::string_view DefaultSalt();

    AesSecureStore(const std::filesystem::path& storageDirectory,
                   std::shared_ptr<const Json::JsonSerializerContext> serializerContext,
                   std::optional<std::string> password = std::nullopt, std::optional<std::string> salt = std::nullopt);
    ~AesSecureStore() override;

protected:
    QFuture<std::string> EncryptDataAsync(const std::string& text) override;
    QFuture<std::string> DecryptDataAsync(const std::string& text) override;

private:
    // The derivation (10,000 rounds, a few milliseconds) runs on the task pool from the
    // constructor on, so that whoever creates the store (the UI thread at start-up) does not wait
    // for it; the first encryption or decryption does. Key is written only by that task.
    const std::array<std::uint8_t, 32>& DerivedKey();

    std::array<std::uint8_t, 32> Key{};
    QFuture<void> keyDerived_;
};

} // namespace Updater::Core::Services::Implementations
