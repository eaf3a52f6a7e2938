#include "Updater.Core/Platform/FolderLock.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace Updater::Core::Platform {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& reason)
{
    throw Common::IOException("Cannot lock '" + Utf8::Display(file) + "': " + reason);
}

} // namespace

#ifdef _WIN32

std::unique_ptr<FolderLock> FolderLock::TryAcquire(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / FileName;
    // Others may open the file too (and then fail to lock it); nobody may delete it while it is open.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        Fail(file, Win32Exception::SystemMessage(static_cast<int>(GetLastError())));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        Fail(file, Win32Exception::SystemMessage(static_cast<int>(error)));
    }
    if ((information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(handle);
        Fail(file, "it is a link or a folder, not a file");
    }
    OVERLAPPED range{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return nullptr;
        Fail(file, Win32Exception::SystemMessage(static_cast<int>(error)));
    }
    return std::unique_ptr<FolderLock>(new FolderLock(handle));
}

FolderLock::~FolderLock()
{
    // Closing the handle releases the range.
    CloseHandle(static_cast<HANDLE>(handle_));
}

#else

std::unique_ptr<FolderLock> FolderLock::TryAcquire(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / FileName;
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        Fail(file, error == ELOOP ? std::string("it is a link, not a file") : Win32Exception::SystemMessage(error));
    }
    // flock belongs to the open file: a second open of the same file, in this process or another,
    // does not get it.
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return nullptr;
        Fail(file, Win32Exception::SystemMessage(error));
    }
    return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock()
{
    ::close(fd_);
}

#endif

} // namespace Updater::Core::Platform
