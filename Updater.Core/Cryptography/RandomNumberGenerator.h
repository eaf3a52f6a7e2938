#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Updater::Core::Cryptography {

// The cryptographic random generator (OpenSSL's DRBG).
class RandomNumberGenerator {
public:
    static std::vector<std::uint8_t> GetBytes(std::size_t count);
};

} // namespace Updater::Core::Cryptography
