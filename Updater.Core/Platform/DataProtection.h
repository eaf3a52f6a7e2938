#pragma once

// Protection of small secrets for the current user, as Windows data protection gives it: only the
// same user can remove the protection.
//
// Windows: CryptProtectData / CryptUnprotectData, current-user scope, no entropy, no description,
// user interface forbidden.
// Elsewhere: AES-256-GCM under a per-user key of 32 random bytes kept in the file
// "<config folder>/Updater/DataProtection/user.key" (folder 0700, file 0600, created on first use),
// with the user id bound into the authenticated data. A key file that another user owns or that
// others can read is refused.
//
// A blob that cannot be unprotected (damaged, another user's, another key) is a
// Cryptography::CryptographicException.

#include <cstdint>
#include <span>
#include <vector>

namespace Updater::Core::Platform {

class DataProtection {
public:
    static std::vector<std::uint8_t> Protect(std::span<const std::uint8_t> data);
    static std::vector<std::uint8_t> Unprotect(std::span<const std::uint8_t> blob);
};

} // namespace Updater::Core::Platform
