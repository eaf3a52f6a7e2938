#include "Updater.Core/Streams/PosixFile.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace Updater::Core::Streams {

int PosixFile::Open(const std::filesystem::path& path, int flags, int mode)
{
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string PosixFile::Quoted(const std::filesystem::path& path)
{
    return "'" + Platform::Utf8::FromPath(path) + "'";
}

void PosixFile::ThrowIfClosed(int fd)
{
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
