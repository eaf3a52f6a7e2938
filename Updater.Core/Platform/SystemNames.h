#pragma once

// The computer's and the signed-in user's names in UTF-8; empty when the system gives none.
// Windows: GetComputerNameW (the NetBIOS name) and GetUserNameW, converted from UTF-16.
// Elsewhere: the host name without its domain, and the user's name from the password database.

#include <string>

namespace Updater::Core::Platform {

class SystemNames {
public:
    SystemNames() = delete;

    static std::string ComputerName();
    static std::string UserName();
};

} // namespace Updater::Core::Platform
