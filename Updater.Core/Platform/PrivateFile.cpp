#include "Updater.Core/Platform/PrivateFile.h"

#include "Updater.Core/Common/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Updater::Core::Platform {

namespace {

[[noreturn]] void ThrowIo(const std::string& what, const std::filesystem::path& path, int error)
{
    throw Common::IOException(what + " '" + path.string() + "': " + std::strerror(error));
}

} // namespace

#ifndef _WIN32

void PrivateFile::WriteAll(const std::filesystem::path& path, std::string_view content)
{
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file with mode 0600 and O_EXCL.
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        ThrowIo("Could not create a file next to", path, errno);

    auto fail = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        ThrowIo(what, path, error);
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        fail("Could not restrict the access of");
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Could not write");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        fail("Could not write");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        ThrowIo("Could not write", path, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        ThrowIo("Could not replace", path, error);
    }
}

std::string PrivateFile::ReadAll(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            throw Common::FileNotFoundException("Could not find file '" + path.string() + "'.", path.string());
        ThrowIo("Could not open", path, errno);
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            ThrowIo("Could not read", path, error);
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

#else

void PrivateFile::WriteAll(const std::filesystem::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        ThrowIo("Could not open", path, errno);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out)
        ThrowIo("Could not write", path, errno);
}

std::string PrivateFile::ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!std::filesystem::exists(path))
            throw Common::FileNotFoundException("Could not find file '" + path.string() + "'.", path.string());
        ThrowIo("Could not open", path, errno);
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        ThrowIo("Could not read", path, errno);
    return content;
}

#endif

} // namespace Updater::Core::Platform
