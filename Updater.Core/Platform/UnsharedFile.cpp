#include "Updater.Core/Platform/UnsharedFile.h"

#include <cerrno>

#include <fcntl.h>

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <unistd.h>
#endif

namespace Updater::Core::Platform {

#ifdef _WIN32

namespace {

int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

} // namespace

int UnsharedFile::Create(const std::filesystem::path& path)
{
    // The reparse point itself is opened, never its target, and the file is truncated only once it
    // is known to be a plain file.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder (or a folder link) cannot be opened as a file.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
            errno = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? ELOOP
                    : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? EISDIR
                                                                     : EACCES;
            return -1;
        }
        errno = ErrnoOf(error);
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        errno = ErrnoOf(error);
        return -1;
    }
    if ((information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(handle);
        errno = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? ELOOP : EISDIR;
        return -1;
    }
    if (!SetEndOfFile(handle)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        errno = ErrnoOf(error);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

#else

int UnsharedFile::Create(const std::filesystem::path& path)
{
    // POSIX has no share modes: only the link is refused.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

#endif

} // namespace Updater::Core::Platform
