/*
 * Asks the system for the computer's and the user's name, with one pair of methods for Windows and
 * one for other systems. A query that fails gives an empty string instead of an exception, so a
 * caller that joins the names must cope with either being empty.
 */
#include "Updater.Core/Platform/SystemNames.h"

#ifdef _WIN32
#include "Updater.Core/Platform/Utf8.h"

#include <windows.h>
#include <lmcons.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace Updater::Core::Platform {

#ifdef _WIN32

std::string SystemNames::ComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    // size comes back without the terminating zero
    return GetComputerNameW(name, &size) ? Utf8::FromWide(std::wstring_view(name, size)) : std::string();
}

std::string SystemNames::UserName()
{
    // UNLEN does not count the terminating zero, hence the extra element.
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    // size comes back with the terminating zero
    return GetUserNameW(name, &size) && size > 0 ? Utf8::FromWide(std::wstring_view(name, size - 1)) : std::string();
}

#else

std::string SystemNames::ComputerName()
{
    char name[256] = {};
    // The last byte of the zeroed array is never offered, so a name that fills the rest is still
    // terminated.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    // Cutting at the first dot turns "pc.example.org" into "pc".
    std::string host(name);
    // the host's own name, without its domain
    if (const auto dot = host.find('.'); dot != std::string::npos)
        host.erase(dot);
    return host;
}

std::string SystemNames::UserName()
{
    // The strings in entry point into this buffer, so it must live until pw_name is copied into
    // the result.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr)
        return result->pw_name;
    return {};
}

#endif

} // namespace Updater::Core::Platform
