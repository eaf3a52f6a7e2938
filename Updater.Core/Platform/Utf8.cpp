#include "Updater.Core/Platform/Utf8.h"

#ifdef _WIN32
#include <windows.h>

#include <climits>
#endif

namespace Updater::Core::Platform {

std::string Utf8::FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Utf8::Display(const std::filesystem::path& path)
{
    std::filesystem::path preferred = path;
    preferred.make_preferred();
    return FromPath(preferred);
}

std::filesystem::path Utf8::ToPath(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

#ifdef _WIN32

std::string Utf8::FromWide(std::wstring_view text)
{
    // The Windows call takes an int length and treats 0 as an error, so both cases are settled
    // first.
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    // The first call only measures and the second fills: a single "é" measures 2 bytes. With an
    // explicit length no terminating zero is counted.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Utf8::ToWide(std::string_view text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(text.size());
    // Measured in UTF-16 units, so a character outside the basic plane counts as 2.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}

#endif

} // namespace Updater::Core::Platform
