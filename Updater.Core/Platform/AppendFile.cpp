#include "Updater.Core/Platform/AppendFile.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Updater::Core::Platform {

namespace {

[[noreturn]] void ThrowOpenError(const std::filesystem::path& path, int error)
{
    throw Common::IOException("Cannot open the file '" + Utf8::Display(path) +
                              "' for appending: " + Win32Exception::SystemMessage(error));
}

} // namespace

#ifdef _WIN32

AppendFile::AppendFile(const std::filesystem::path& path)
{
    // Append-only access puts every write at the end of the file.
    HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowOpenError(path, static_cast<int>(GetLastError()));
    handle_ = handle;
    // The size stays 0 when the query fails; that does not count as an open error.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size))
        initialSize_ = static_cast<std::uintmax_t>(size.QuadPart);
}

AppendFile::~AppendFile()
{
    CloseHandle(static_cast<HANDLE>(handle_));
}

std::size_t AppendFile::Write(const char* data, std::size_t size) noexcept
{
    std::size_t done = 0;
    while (done < size) {
        // WriteFile takes a 32-bit length, so large data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes three calls of 1, 1 and 0.5 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1U << 30));
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), data + done, chunk, &written, nullptr) || written == 0)
            break;
        done += written;
    }
    return done;
}

void AppendFile::Flush() noexcept
{
    FlushFileBuffers(static_cast<HANDLE>(handle_));
}

#else

AppendFile::AppendFile(const std::filesystem::path& path)
{
    // The log names the player (e-mail address, user id): a new file is the user's alone.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd_ < 0)
        ThrowOpenError(path, errno);
    struct stat info {};
    if (::fstat(fd_, &info) == 0)
        initialSize_ = static_cast<std::uintmax_t>(info.st_size);
}

AppendFile::~AppendFile()
{
    ::close(fd_);
}

std::size_t AppendFile::Write(const char* data, std::size_t size) noexcept
{
    std::size_t done = 0;
    while (done < size) {
        // write may accept fewer bytes than asked, so the next round continues from done.
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0) {
            // A signal arrived before anything was written; the same range is tried again.
            if (errno == EINTR)
                continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void AppendFile::Flush() noexcept
{
    ::fsync(fd_);
}

#endif

} // namespace Updater::Core::Platform
