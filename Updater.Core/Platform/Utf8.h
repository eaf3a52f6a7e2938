#pragma once

// Conversions between UTF-8 text and paths (and, on Windows, UTF-16 text). Paths never pass
// through a narrow system code page: std::filesystem::path::string() and a path built from a
// std::string use the ANSI code page on Windows, which garbles or refuses names outside it.

#include <filesystem>
#include <string>
#include <string_view>

namespace Updater::Core::Platform {

class Utf8 {
public:
    Utf8() = delete;

    static std::string FromPath(const std::filesystem::path& path);
    // The path as a player or the log reads it: in the system's separators (on Windows "\"
    // throughout, also where a folder's text came with "/").
    static std::string Display(const std::filesystem::path& path);
    static std::filesystem::path ToPath(std::string_view text);

#ifdef _WIN32
    // Unpaired surrogates and invalid UTF-8 become U+FFFD.
    static std::string FromWide(std::wstring_view text);
    static std::wstring ToWide(std::string_view text);
#endif
};

} // namespace Updater::Core::Platform
