/*
 * Carries a system error code together with its readable text. The one-argument constructor looks
 * the text up through the static SystemMessage, which is also usable without an exception, and
 * hands both to the other constructor.
 */
#include "Updater.Core/Platform/Win32Exception.h"

#ifdef _WIN32
#include "Updater.Core/Platform/Utf8.h"

#include <windows.h>
#else
#include <cstring>
#endif

namespace Updater::Core::Platform {

Win32Exception::Win32Exception(int nativeErrorCode)
    : Win32Exception(nativeErrorCode, SystemMessage(nativeErrorCode))
{
}

Win32Exception::Win32Exception(int nativeErrorCode, const std::string& message)
    : Common::Exception(message), nativeErrorCode_(nativeErrorCode)
{
}

std::string Win32Exception::SystemMessage(int nativeErrorCode)
{
#ifdef _WIN32
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the cast; LocalFree must release it after the copy.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(nativeErrorCode), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? Utf8::FromWide(std::wstring_view(buffer, length)) : std::string();
    LocalFree(buffer);
    // System messages usually end in a line break, which would split a longer message built around
    // them.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "Unknown error " + std::to_string(nativeErrorCode) : text;
#else
    return std::strerror(nativeErrorCode);
#endif
}

} // namespace Updater::Core::Platform
