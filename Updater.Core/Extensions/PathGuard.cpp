#include "Updater.Core/Extensions/PathGuard.h"

#include "Updater.Core/Common/AsciiCase.h"
#include "Updater.Core/Logging/Log.h"

#include <algorithm>
#include <array>

namespace Updater::Core::Extensions {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string_view LastElement(std::string_view path)
{
    // The reverse search stops at the last separator, and rend() - end counts the characters up to
    // and including it: "a/b.txt" gives 2, so "b.txt" remains. Without a separator the count is 0
    // and the whole text is returned.
    const auto end = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    return path.substr(static_cast<std::size_t>(path.rend() - end));
}

// The names Windows gives to devices, also with an extension ("con.txt", "COM1.tar.gz"). COM0,
// LPT0 and COM/LPT with a superscript digit are refused too: a patch list loses nothing by that,
// and a name some Windows version reads as a device never reaches the file system.
bool IsDeviceName(std::string_view element)
{
    std::string_view base = element.substr(0, element.find('.'));
    // "CON .txt" names the device as well: the spaces before the extension are dropped.
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    using Common::AsciiCase;
    static constexpr std::array<std::string_view, 6> Names = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::any_of(Names.begin(), Names.end(), [&](std::string_view name) { return AsciiCase::Equals(base, name); }))
        return true;
    if (base.size() < 4 || (!AsciiCase::StartsWith(base, "COM") && !AsciiCase::StartsWith(base, "LPT")))
        return false;
    const std::string_view digit = base.substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
}

// One element (no separator in it) that Windows stores under its own name: no device name, no
// character Windows refuses or reads otherwise, no trailing dot or space, at most 255 bytes.
bool IsPlainElement(std::string_view element)
{
    if (element.size() > 255 || IsDeviceName(element))
        return false;
    if (element.back() == '.' || element.back() == ' ')
        return false;
    constexpr std::string_view Refused = "<>:\"|?*";
    return std::none_of(element.begin(), element.end(), [&](char c) {
        return static_cast<unsigned char>(c) < 32 || Refused.find(c) != std::string_view::npos;
    });
}

} // namespace

bool PathGuard::IsSafeRelativePath(std::string_view path)
{
    if (path.empty() || IsSeparator(path.front()))
        return false;
    if (path.find('\0') != std::string_view::npos || path.find(':') != std::string_view::npos)
        return false;

    std::string_view last;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = begin;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::string_view element = path.substr(begin, end - begin);
        last = element;
        if (element == ".." || (!element.empty() && element != "." && !IsPlainElement(element)))
            return false;
        begin = end + 1;
    }
    return !last.empty() && last != ".";
}

bool PathGuard::IsSafeFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), IsSeparator) && IsPlainElement(name);
}

std::filesystem::path PathGuard::ToLocalPath(std::string_view path)
{
    std::string text(path);
    if constexpr (std::filesystem::path::preferred_separator == '/')
        std::replace(text.begin(), text.end(), '\\', '/');
    // On Windows both separators stand as they are written; the path holds the system's own.
    return std::filesystem::path(std::u8string(text.begin(), text.end())).make_preferred();
}

bool PathGuard::IsInside(const std::filesystem::path& root, const std::filesystem::path& path)
{
    const std::filesystem::path normalRoot = root.lexically_normal();
    const std::filesystem::path normalPath = path.lexically_normal();
    auto rootIt = normalRoot.begin();
    auto pathIt = normalPath.begin();
    // Comparing whole elements rather than characters keeps "/data/app2" from counting as inside
    // "/data/app".
    for (; rootIt != normalRoot.end(); ++rootIt, ++pathIt) {
        // A trailing separator of root normalises to an empty last element.
        if (rootIt->empty() && std::next(rootIt) == normalRoot.end())
            return true;
        if (pathIt == normalPath.end() || *rootIt != *pathIt)
            return false;
    }
    return true;
}

bool PathGuard::CheckPatchFile(const Models::Patches::PatchFile& file, bool checkDownloadUrl)
{
    // The has_value tests come first, so neither optional is dereferenced while empty.
    const bool safe = file.Path.has_value() && IsSafeRelativePath(*file.Path) &&
                      (!checkDownloadUrl || (file.DownloadUrl.has_value() && IsSafeFileName(LastElement(*file.DownloadUrl))));
    if (!safe)
        LogRefused(file.Path);
    return safe;
}

void PathGuard::LogRefused(const std::optional<std::string>& path)
{
    Logging::Log::Error("Unsafe path refused for file {File}", path.value_or(std::string()));
}

} // namespace Updater::Core::Extensions
