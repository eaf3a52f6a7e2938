/*
 * Joins a relative path to a root folder after a purely textual check. CombineUnder rejects a
 * missing path, lets StaysInside scan the text, and only then builds the result.
 */
#include "Updater.Core/Extensions/PathExtensions.h"

#include "Updater.Core/Common/Exceptions.h"

#include <cctype>
#include <string_view>

namespace Updater::Core::Extensions {

namespace {

bool StaysInside(std::string_view path)
{
    if (path.find('\0') != std::string_view::npos)
        return false;
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
        return false;
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return false;
    std::size_t start = 0;
    // The bound is inclusive so that the empty part after a trailing slash is visited too. Only a
    // part that is exactly ".." fails: "a/../b" is refused, "a/..b" passes.
    while (start <= path.size()) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

} // namespace

std::filesystem::path PathExtensions::CombineUnder(const std::string& root, const std::optional<std::string>& relative)
{
    if (!relative)
        throw Common::ArgumentNullException("path");
    // This check must come before the join, because operator/ drops the left side when the right
    // one is absolute: "/srv" / "/etc" gives "/etc".
    if (!StaysInside(*relative))
        throw Common::ArgumentException("The path must lie inside the client folder: " + *relative, "path");
    return std::filesystem::path(root) / *relative;
}

} // namespace Updater::Core::Extensions
