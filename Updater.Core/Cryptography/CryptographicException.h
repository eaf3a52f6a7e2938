#pragma once

#include "Updater.Core/Common/Exceptions.h"

namespace Updater::Core::Cryptography {

// A cryptographic operation failed: bad padding, a wrong key, a damaged protected blob, or an
// error of the cryptographic library.
class CryptographicException : public Common::Exception {
public:
    explicit CryptographicException(const std::string& message) : Common::Exception(message) {}
};

} // namespace Updater::Core::Cryptography
