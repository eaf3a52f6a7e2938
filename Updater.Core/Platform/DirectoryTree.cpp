#include "Updater.Core/Platform/DirectoryTree.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <system_error>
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

#else

void DirectoryTree::RemoveAll(const std::filesystem::path& path)
{
    // remove_all does not follow symbolic links, at the top or below.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        throw Common::IOException("Could not delete '" + Utf8::Display(path) + "': " + error.message());
}

#endif

} // namespace Updater::Core::Platform
