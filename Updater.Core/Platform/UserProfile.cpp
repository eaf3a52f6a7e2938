#include "Updater.Core/Platform/UserProfile.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace Updater::Core::Platform {

namespace {

[[noreturn]] void ThrowQueryError(const std::filesystem::path& folder, int error)
{
    throw Common::IOException("Cannot read the creation time of '" + Utf8::Display(folder) +
                              "': " + Win32Exception::SystemMessage(error));
}

} // namespace

#ifdef _WIN32

std::filesystem::path UserProfile::Folder()
{
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &path);
    std::filesystem::path folder;
    if (SUCCEEDED(result))
        folder = path;
    // The buffer has to be freed whether or not the call succeeded, so this comes after the copy
    // into folder and before the throw.
    CoTaskMemFree(path);
    if (FAILED(result))
        throw Win32Exception(static_cast<int>(result));
    return folder;
}

std::optional<std::chrono::sys_seconds> UserProfile::CreationTimeUtc(const std::filesystem::path& folder)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data))
        ThrowQueryError(folder, static_cast<int>(GetLastError()));
    // The time arrives as two 32-bit halves; the high one is widened before the shift so that no
    // bits are lost.
    const ULONGLONG ticks =
        (static_cast<ULONGLONG>(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
    // A zero time stands for "not recorded"; converted, it would look like a real date in 1601.
    if (ticks == 0)
        return std::nullopt;
    // FILETIME counts 100 ns from 1601-01-01; 11,644,473,600 s lie between that and 1970-01-01.
    constexpr long long epochDifference = 11644473600LL;
    // For example, 116444736015000000 ticks give 11644473601 whole seconds, which is 1 second
    // after the Unix epoch.
    const long long seconds = static_cast<long long>(ticks / 10000000ULL) - epochDifference;
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

#else

std::filesystem::path UserProfile::Folder()
{
    // An empty HOME counts as unset and falls through to the password database.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result);
    // getpwuid_r returns its error code directly, and a user without an entry is a return of 0
    // with a null result, so ENOENT stands in for that case.
    if (error != 0 || result == nullptr || result->pw_dir == nullptr)
        throw Win32Exception(error != 0 ? error : ENOENT);
    return result->pw_dir;
}

std::optional<std::chrono::sys_seconds> UserProfile::CreationTimeUtc(const std::filesystem::path& folder)
{
    struct statx stx {};
    if (::statx(AT_FDCWD, folder.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &stx) == 0) {
        // statx can succeed without supplying the birth time; the returned mask tells whether
        // stx_btime was filled in.
        if (stx.stx_mask & STATX_BTIME)
            return std::chrono::sys_seconds(std::chrono::seconds(stx.stx_btime.tv_sec));
        return std::nullopt;
    }
    // Copied at once, because the stat call below may overwrite errno.
    const int error = errno;
    if (error == ENOSYS) { // kernel without statx: no birth time, but the folder must exist
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0)
            return std::nullopt;
    }
    ThrowQueryError(folder, error);
}

#endif

} // namespace Updater::Core::Platform
