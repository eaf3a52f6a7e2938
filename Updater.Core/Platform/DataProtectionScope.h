#pragma once

namespace Updater::Core::Platform {

// Who can remove a data protection: only the user who applied it.
enum class DataProtectionScope {
    CurrentUser = 0,
};

} // namespace Updater::Core::Platform
