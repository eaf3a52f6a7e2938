#include "Updater.Core/Platform/PrivateFile.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <random>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Updater::Core::Platform {

namespace {

[[noreturn]] void ThrowIo(const std::string& what, const std::filesystem::path& path, int error)
{
    throw Common::IOException(what + " '" + Utf8::Display(path) + "': " + Win32Exception::SystemMessage(error));
}

[[noreturn]] void ThrowNotFound(const std::filesystem::path& path)
{
    const std::string name = Utf8::FromPath(path);
    throw Common::FileNotFoundException("Could not find file '" + name + "'.", name);
}

} // namespace

#ifndef _WIN32

void PrivateFile::WriteAll(const std::filesystem::path& path, std::string_view content)
{
    std::string temporary = (path.parent_path() / ("." + path.filename().native() + ".XXXXXX")).native();
    // mkostemp creates the file with mode 0600 and O_EXCL; close-on-exec, so a program started
    // while it is written does not inherit it.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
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
            ThrowNotFound(path);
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

namespace {

// Owns a Windows handle and closes it at the latest in the destructor. Copying is off because two
// owners would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE Get() const noexcept { return handle_; }
    bool Valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    // Gives true when nothing was open. The handle is marked invalid even after a failed close, so
    // a second call, including the destructor's, does nothing.
    bool Close() noexcept
    {
        const bool closed = !Valid() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

int LastError()
{
    return static_cast<int>(GetLastError());
}

// A new file next to the target, opened for writing only and shared with nobody.
Handle CreateTemporary(const std::filesystem::path& path, std::filesystem::path& temporary)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name carries a random number from 0 to 16777215; a collision with an existing file
        // leads to another attempt, up to 100 in all.
        temporary = path.parent_path() /
                    (L"." + path.filename().wstring() + L"." + std::to_wstring(random() & 0xFFFFFF) + L".tmp");
        HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return Handle(handle);
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    ThrowIo("Could not create a file next to", path, LastError());
}

} // namespace

void PrivateFile::WriteAll(const std::filesystem::path& path, std::string_view content)
{
    std::filesystem::path temporary;
    Handle file = CreateTemporary(path, temporary);
    auto fail = [&](const char* what) {
        const int error = LastError();
        // The handle must be closed before the delete, as it was opened without delete sharing.
        // After a failed rename it is closed already and Close does nothing.
        file.Close();
        DeleteFileW(temporary.c_str());
        ThrowIo(what, path, error);
    };
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1U << 30));
        DWORD written = 0;
        if (!WriteFile(file.Get(), content.data() + done, chunk, &written, nullptr) || written == 0)
            fail("Could not write");
        done += written;
    }
    if (!FlushFileBuffers(file.Get()))
        fail("Could not write");
    // The handle shares nothing, so the rename below needs it closed.
    if (!file.Close())
        fail("Could not write");
    // One rename replaces the target, so readers see the old or the new content, never a part.
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail("Could not replace");
}

std::string PrivateFile::ReadAll(const std::filesystem::path& path)
{
    // Delete sharing lets others rename or delete the file during the read; opening it for writing
    // is not shared.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const int error = LastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            ThrowNotFound(path);
        ThrowIo("Could not open", path, error);
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr))
            ThrowIo("Could not read", path, LastError());
        if (read == 0)
            break;
        content.append(buffer, read);
    }
    return content;
}

#endif

} // namespace Updater::Core::Platform
