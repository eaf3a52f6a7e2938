#pragma once

// What the file streams share: opening a descriptor and the errors of file access, in the texts
// the streams report.

#include <filesystem>
#include <string>

namespace Updater::Core::Streams {

class PosixFile {
public:
    // ::open, tried again while interrupted; -1 with errno set on failure.
    static int Open(const std::filesystem::path& path, int flags, int mode = 0);

    // The path in single quotes, as the error texts show it.
    static std::string Quoted(const std::filesystem::path& path);

    // InvalidOperationException when fd is no longer open.
    static void ThrowIfClosed(int fd);
    // IOException "Access to the path '<path>' is denied."
    [[noreturn]] static void ThrowAccessDenied(const std::filesystem::path& path);
    // IOException with the text of error and the path.
    [[noreturn]] static void ThrowError(int error, const std::filesystem::path& path);
};

} // namespace Updater::Core::Streams
