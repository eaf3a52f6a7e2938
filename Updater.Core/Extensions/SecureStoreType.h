#pragma once

#include <cstdint>

namespace Updater::Core::Extensions {

// Which secure store AddSecureStore registers; values other than these are treated as Aes.
enum class SecureStoreType : std::int32_t {
    Auto = 0,
    Windows = 1,
    Tpm = 2,
    Aes = 3,
};

} // namespace Updater::Core::Extensions
