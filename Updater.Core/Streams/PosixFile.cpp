/*
 * Wraps the C runtime's descriptor calls for Windows and POSIX behind one set of static functions
 * that hold no state. Calls that touch a descriptor report failure by return value and leave errno
 * for the caller, who can pass it to ThrowError to raise an exception naming the path.
 */
#include "Updater.Core/Streams/PosixFile.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Updater::Core::Streams {

int PosixFile::Open(const std::filesystem::path& path, int flags, int mode)
{
    int fd = -1;
    // errno is read only after a failed call, since a successful one may leave an old EINTR there.
    do {
#ifdef _WIN32
        fd = ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
#else
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
#endif
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::int64_t PosixFile::Length(int fd)
{
#ifdef _WIN32
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0)
        return -1;
#else
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return -1;
#endif
    return static_cast<std::int64_t>(info.st_size);
}

bool PosixFile::SeekTo(int fd, std::int64_t offset)
{
#ifdef _WIN32
    return ::_lseeki64(fd, offset, SEEK_SET) >= 0;
#else
    // The result is the new offset, so seeking to 0 returns 0 and still counts as success.
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
#endif
}

bool PosixFile::IsDirectory(int fd)
{
#ifdef _WIN32
    struct _stat64 info {};
    return ::_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
#else
    struct stat info {};
    // A failed fstat also gives false, so false does not prove a regular file.
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

std::string PosixFile::Quoted(const std::filesystem::path& path)
{
    return "'" + Platform::Utf8::Display(path) + "'";
}

void PosixFile::ThrowIfClosed(int fd)
{
    // Only the sign is tested: 0 is a valid descriptor, and the owner must store a negative value
    // after closing.
    if (fd < 0)
        throw Common::InvalidOperationException("Cannot access a closed file.");
}

void PosixFile::ThrowAccessDenied(const std::filesystem::path& path)
{
    throw Common::IOException("Access to the path " + Quoted(path) + " is denied.");
}

void PosixFile::ThrowError(int error, const std::filesystem::path& path)
{
    throw Common::IOException(std::string(std::strerror(error)) + " : " + Quoted(path));
}

} // namespace Updater::Core::Streams
