#include "Updater.Core/Cryptography/OpenSslExit.h"

#include <openssl/crypto.h>

namespace Updater::Core::Cryptography {

void OpenSslExit::SkipCleanup() noexcept
{
    // The first initialisation decides whether the exit handler is registered.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace Updater::Core::Cryptography
