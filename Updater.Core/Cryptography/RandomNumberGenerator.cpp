/*
 * Fills a new vector with random bytes from OpenSSL, or throws when it cannot.
 */
#include "Updater.Core/Cryptography/RandomNumberGenerator.h"

#include "Updater.Core/Cryptography/CryptographicException.h"

#include <openssl/rand.h>

#include <climits>

namespace Updater::Core::Cryptography {

std::vector<std::uint8_t> RandomNumberGenerator::GetBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    // RAND_bytes takes an int, so larger counts are refused; zero skips the call and gives an
    // empty vector.
    if (count > INT_MAX || (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1))
        throw CryptographicException("The random number generator failed.");
    return bytes;
}

} // namespace Updater::Core::Cryptography
