#pragma once

// What the file streams share: opening a descriptor and the errors of file access, in the texts
// the streams report.

#include <cstdint>
#include <filesystem>
#include <string>

namespace Updater::Core::Streams {

class PosixFile {
public:
    // ::open (_wopen on Windows), tried again while interrupted; -1 with errno set on failure. The
    // descriptor is never inherited by child processes, and on Windows it is in binary mode (no
    // line-end translation).
    static int Open(const std::filesystem::path& path, int flags, int mode = 0);
    // The length of the open file (64-bit also on Windows); -1 with errno set on failure.
    static std::int64_t Length(int fd);
    // Moves the descriptor to an absolute offset (64-bit also on Windows); false with errno set.
    static bool SeekTo(int fd, std::int64_t offset);
    // True when fd is a directory.
    static bool IsDirectory(int fd);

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
