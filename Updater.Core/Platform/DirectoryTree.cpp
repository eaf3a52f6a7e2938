#include "Updater.Core/Platform/DirectoryTree.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Updater::Core::Platform {

#ifdef _WIN32

namespace {

[[noreturn]] void ThrowIo(const char* what, const std::filesystem::path& path, DWORD error)
{
    throw Common::IOException(std::string(what) + " '" + Utf8::Display(path) + "': " +
                              Win32Exception::SystemMessage(static_cast<int>(error)));
}

void RemoveFile(const std::filesystem::path& path, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (!DeleteFileW(path.c_str()))
        ThrowIo("Could not delete the file", path, GetLastError());
}

void RemoveFolder(const std::filesystem::path& path, DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (!RemoveDirectoryW(path.c_str()))
        ThrowIo("Could not delete the folder", path, GetLastError());
}

void RemoveEntry(const std::filesystem::path& path, DWORD attributes);

void RemoveContents(const std::filesystem::path& folder)
{
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"*").native();
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return;
        ThrowIo("Could not list the folder", folder, error);
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { FindClose(handle); }
    } closer{search};
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..")
            continue;
        RemoveEntry(folder / name, found.dwFileAttributes);
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES)
        ThrowIo("Could not list the folder", folder, error);
}

void RemoveEntry(const std::filesystem::path& path, DWORD attributes)
{
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A reparse point is removed itself: a directory junction or folder link with RemoveDirectoryW,
    // which never touches the target.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && folder)
        RemoveContents(path);
    if (folder)
        RemoveFolder(path, attributes);
    else
        RemoveFile(path, attributes);
}

} // namespace

void DirectoryTree::RemoveAll(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return;
        ThrowIo("Could not read the attributes of", path, error);
    }
    RemoveEntry(path, attributes);
}

DirectoryTree::EntryKind DirectoryTree::Kind(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return EntryKind::None;
        ThrowIo("Could not read the attributes of", path, error);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return EntryKind::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
}

#else

namespace {

[[noreturn]] void ThrowIo(const char* what, const std::string& path, int error)
{
    throw Common::IOException(std::string(what) + " '" + path + "': " + std::strerror(error));
}

// Removes what the folder open as fd holds (path names it in errors). Each entry is looked at and
// opened relative to its folder without following a link, so no link is entered even when one
// replaces a folder during the walk.
void RemoveContents(int fd, const std::string& path)
{
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
        const int error = errno;
        ::close(fd);
        ThrowIo("Could not list the folder", path, error);
    }
    struct Closer {
        DIR* folder;
        ~Closer() { closedir(folder); }
    } closer{folder};
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr) {
            if (errno != 0)
                ThrowIo("Could not list the folder", path, errno);
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // The entry's full path is put together only for the walk below a folder and for errors.
        const auto child = [&] { return path + "/" + name; };
        const auto fail = [&](const char* what) {
            const int error = errno;
            ThrowIo(what, child(), error);
        };
        struct stat status {};
        if (fstatat(dirfd(folder), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            fail("Could not read the attributes of");
        }
        if (S_ISDIR(status.st_mode)) {
            const int inner = openat(dirfd(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                fail("Could not open the folder");
            RemoveContents(inner, child());
            if (unlinkat(dirfd(folder), name, AT_REMOVEDIR) != 0 && errno != ENOENT)
                fail("Could not delete the folder");
        } else if (unlinkat(dirfd(folder), name, 0) != 0 && errno != ENOENT) {
            fail("Could not delete the file");
        }
    }
}

} // namespace

void DirectoryTree::RemoveAll(const std::filesystem::path& path)
{
    const std::string text = Utf8::Display(path);
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        ThrowIo("Could not read the attributes of", text, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        // A file or a link: the link itself goes.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            ThrowIo("Could not delete the file", text, errno);
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        ThrowIo("Could not open the folder", text, errno);
    RemoveContents(fd, text);
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT)
        ThrowIo("Could not delete the folder", text, errno);
}

DirectoryTree::EntryKind DirectoryTree::Kind(const std::filesystem::path& path)
{
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
            return EntryKind::None;
        ThrowIo("Could not read the attributes of", Utf8::Display(path), errno);
    }
    if (S_ISLNK(status.st_mode))
        return EntryKind::Link;
    return S_ISDIR(status.st_mode) ? EntryKind::Folder : EntryKind::File;
}

#endif

} // namespace Updater::Core::Platform
