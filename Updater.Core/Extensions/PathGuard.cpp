#include "Updater.Core/Extensions/PathGuard.h"

#include "Updater.Core/Logging/Log.h"

#include <algorithm>

namespace Updater::Core::Extensions {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string_view LastElement(std::string_view path)
{
    const auto end = std::find_if(path.rbegin(), path.rend(), IsSeparator);
    return path.substr(static_cast<std::size_t>(path.rend() - end));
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
        if (element == "..")
            return false;
        begin = end + 1;
    }
    return !last.empty() && last != ".";
}

bool PathGuard::IsSafeFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return IsSeparator(c) || c == '\0' || c == ':'; });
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
