/*
 * Encrypts and decrypts whole buffers through OpenSSL's EVP interface. Both public functions go
 * through one routine that checks the sizes, sets the direction, feeds all input in one update and
 * lets the final step add or check the padding.
 */
#include "Updater.Core/Cryptography/AesCbc.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Cryptography/CryptographicException.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace Updater::Core::Cryptography {

namespace {

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::vector<std::uint8_t> Run(bool encrypt, std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                              std::span<const std::uint8_t> input)
{
    if (key.size() != AesCbc::KeySize)
        throw Common::ArgumentException("Specified key is not a valid size for this algorithm.", "key");
    if (iv.size() != AesCbc::IvSize)
        throw Common::ArgumentException("Specified initialization vector (IV) does not match the block size for this algorithm.", "iv");
    // EVP takes lengths as int, and the output may be one block longer than the input, so both
    // have to fit.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - AesCbc::IvSize)
        throw Common::ArgumentOutOfRangeException("input");

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                                      encrypt ? 1 : 0) != 1)
        throw CryptographicException("The cipher could not be initialised.");

    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes encrypt to 32, within a
    // buffer of 36.
    std::vector<std::uint8_t> output(input.size() + AesCbc::IvSize);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1) {
        // On decryption the buffer may already hold plain text, so it is wiped before the
        // exception frees it.
        OPENSSL_cleanse(output.data(), output.size());
        throw CryptographicException(encrypt ? "Encryption failed." : "Decryption failed.");
    }
    int last = 0;
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1) {
        OPENSSL_cleanse(output.data(), output.size());
        throw CryptographicException(encrypt ? "Encryption failed." : "Padding is invalid and cannot be removed.");
    }
    // Cuts the buffer to the bytes really produced: decrypting those 32 bytes gives 16 from the
    // update and 4 from the final step, 20 in all.
    output.resize(static_cast<std::size_t>(written + last));
    return output;
}

} // namespace

std::vector<std::uint8_t> AesCbc::Encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> plain)
{
    return Run(true, key, iv, plain);
}

std::vector<std::uint8_t> AesCbc::Decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                          std::span<const std::uint8_t> cipher)
{
    return Run(false, key, iv, cipher);
}

} // namespace Updater::Core::Cryptography
