#pragma once

// A file opened for appending (created when missing), written without buffering of its own.
// Windows: CreateFileW with append access and read sharing only, so other processes may read the
// file while it is open but not write it. POSIX has no share modes: others may also write it;
// there a file it creates has mode 0600.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace Updater::Core::Platform {

class AppendFile {
public:
    // Throws Common::IOException when the file cannot be opened.
    explicit AppendFile(const std::filesystem::path& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // The file's size when it was opened.
    std::uintmax_t InitialSize() const noexcept { return initialSize_; }
    // Appends all bytes; gives how many reached the file (fewer only on a write error).
    std::size_t Write(const char* data, std::size_t size) noexcept;
    // Asks the system to put the written bytes on the disk.
    void Flush() noexcept;

private:
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
    std::uintmax_t initialSize_ = 0;
};

} // namespace Updater::Core::Platform
