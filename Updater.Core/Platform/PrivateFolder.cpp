#include "Updater.Core/Platform/PrivateFolder.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#include <string>
#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Updater::Core::Platform {

namespace {

[[noreturn]] void ThrowCreateError(const std::filesystem::path& folder, const std::string& reason)
{
    throw Common::IOException("Could not create the directory '" + Utf8::Display(folder) + "': " + reason);
}

} // namespace

#ifdef _WIN32

void PrivateFolder::Create(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return;
    const bool created = std::filesystem::create_directories(folder, error);
    if (!error && created)
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error)
        ThrowCreateError(folder, error.message());
}

void PrivateFolder::Verify(const std::filesystem::path&)
{
}

#else

void PrivateFolder::Create(const std::filesystem::path& folder)
{
    // Each missing folder is made with mode 0700 at once (never wider first), parents included.
    std::filesystem::path current;
    for (const auto& part : folder) {
        current /= part;
        if (::mkdir(current.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
            const std::string reason = Win32Exception::SystemMessage(errno);
            ThrowCreateError(folder, reason);
        }
    }
    Verify(folder);
}

void PrivateFolder::Verify(const std::filesystem::path& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        const std::string reason = Win32Exception::SystemMessage(errno);
        throw Common::IOException("Could not examine the directory '" + Utf8::Display(folder) + "': " + reason);
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw Common::IOException("The directory '" + Utf8::Display(folder) +
                                  "' is not a private directory of this user: it must be the user's own and "
                                  "closed to others.");
}

#endif

} // namespace Updater::Core::Platform
