#pragma once

// Checks the paths that a patch list puts into file-system paths. A patch list comes from the
// file servers, so its Path and DownloadUrl are outside input: only relative paths that stay
// inside the folder they are joined to are used. One separator rule holds for every path of the
// configuration and the patch lists, the Windows one: "/" and "\" both separate folders.

#include "Updater.Core/Models/Patches/PatchFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Updater::Core::Extensions {

class PathGuard {
public:
    // A relative path of plain names: not empty, not rooted ("/", "\", a drive or any ":"), no NUL,
    // no ".." element, and a last element that names a file (not empty and not "."). Both "/" and
    // "\" count as separators, as they do on Windows. Every other element that is not empty or "."
    // is one that Windows stores under its own name, on every platform alike: no device name (CON,
    // PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and COM/LPT with a superscript 1-3, in any case
    // and with any extension), no trailing dot or space, none of < > : " | ? * or the control
    // characters 1-31, and at most 255 bytes of UTF-8 (which keeps it within Windows' 255 UTF-16
    // units and the usual 255-byte limit elsewhere).
    static bool IsSafeRelativePath(std::string_view path);

    // A plain file name: not empty, not "." or "..", no separator, and an element as above.
    static bool IsSafeFileName(std::string_view name);

    // The path as a local file-system path, "\" and "/" both taken as separators (on POSIX "\"
    // becomes "/"). parent_path() and filename() of the result then follow the one rule.
    static std::filesystem::path ToLocalPath(std::string_view path);

    // Whether path lies inside root (or is root), compared lexically after normalising both.
    static bool IsInside(const std::filesystem::path& root, const std::filesystem::path& path);

    // Whether a patch-list entry may be handled: its Path is safe and, when checkDownloadUrl is
    // set, the local name taken from its DownloadUrl (its last element) is a safe file name; the
    // URL itself only forms a request. Otherwise logs Error "Unsafe path refused for file {File}"
    // (File = Path as written) and gives false.
    static bool CheckPatchFile(const Models::Patches::PatchFile& file, bool checkDownloadUrl);

    // Logs the refusal line for a file.
    static void LogRefused(const std::optional<std::string>& path);
};

} // namespace Updater::Core::Extensions
