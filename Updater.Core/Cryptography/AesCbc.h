#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Updater::Core::Cryptography {

// AES-256 in CBC mode with PKCS#7 padding.
class AesCbc {
public:
    static constexpr std::size_t KeySize = 32;
    static constexpr std::size_t IvSize = 16;

    // A key or IV of the wrong size is a Common::ArgumentException; a failure of the cipher, wrong
    // padding included, a CryptographicException.
    static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                             std::span<const std::uint8_t> plain);
    static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                             std::span<const std::uint8_t> cipher);
};

} // namespace Updater::Core::Cryptography
