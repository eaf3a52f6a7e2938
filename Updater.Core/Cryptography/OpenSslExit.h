#pragma once

namespace Updater::Core::Cryptography {

// OpenSSL tears itself down in an exit handler of its own unless told otherwise. That handler
// runs before the program's static objects are destroyed, so work still running on the pool when
// the process exits (a key derivation, a download) would go on in a library already torn down,
// and hang or crash the exit. The library is set up without that handler before its first use;
// the process's end frees it.
class OpenSslExit {
public:
    // Call before any other use of OpenSSL (libcurl's and tpm2-tss's included); later calls do
    // nothing.
    static void SkipCleanup() noexcept;
};

} // namespace Updater::Core::Cryptography
