/*
 * Makes folder and file links by whatever means the platform offers, and writes and reads back
 * small folders of known files. On Windows a folder link is a junction, with a Unix link made by
 * /bin/ln as the fallback under Wine; elsewhere std::filesystem makes symbolic links. The link
 * makers return false when no link was made, which callers need to check before relying on it.
 * MakePrecious writes the files listed by Precious(), and Files returns a folder's contents in the
 * same map form, so the two can be compared directly.
 */
#include "Support/Links.h"

#include "Updater.Core/Platform/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace TestSupport {

namespace {

#ifdef _WIN32
// A directory junction at link (a mount-point reparse point naming target), as mklink /J makes it.
bool MakeJunction(const std::filesystem::path& link, const std::filesystem::path& target)
{
    // A junction is a reparse point set on an existing empty directory, so the directory comes
    // first. The call fails if the name is taken, which leaves whatever is there untouched.
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    // Backup semantics are required to open a directory at all, and the reparse flag opens the
    // directory itself rather than anything it points to.
    const HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).native();
    const std::wstring print = std::filesystem::absolute(target).native();
    const auto substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const auto printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
    // REPARSE_DATA_BUFFER of a mount point: tag, data length, reserved, then the two names' offsets
    // and lengths, then both names with their terminating nulls.
    std::vector<std::uint8_t> buffer(16 + substituteBytes + 2 + printBytes + 2);
    const auto put16 = [&](std::size_t at, WORD value) { std::memcpy(buffer.data() + at, &value, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    // The length leaves out the 8-byte header. For the target C:\t the names take 16 and 8 bytes,
    // so the buffer has 44 bytes and this field holds 36.
    put16(4, static_cast<WORD>(buffer.size() - 8));
    put16(8, 0);
    put16(10, substituteBytes);
    // Name offsets count from byte 16, where the names begin. In the same example the print name
    // starts at 18, after the substitute name and its null.
    put16(12, static_cast<WORD>(substituteBytes + 2));
    put16(14, printBytes);
    std::memcpy(buffer.data() + 16, substitute.c_str(), substituteBytes + 2u);
    std::memcpy(buffer.data() + 16 + substituteBytes + 2, print.c_str(), printBytes + 2u);
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    // The handle was opened without sharing, so it must be closed before the directory can be
    // removed. Removing it frees the name for the fallback in MakeFolderLink.
    CloseHandle(handle);
    if (!made)
        RemoveDirectoryW(link.c_str());
    return made;
}

// Wine starts Unix programs too, so /bin/ln makes the Unix link.
bool MakeUnixLinkUnderWine(const std::filesystem::path& link, const std::filesystem::path& target)
{
    using UnixName = char*(CDECL*)(LPCWSTR);
    // Looked up at run time because Windows itself has no such export, and a direct reference
    // would not load there.
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr)
        return false;
    char* name = unixName(std::filesystem::absolute(link).c_str());
    // Copied before the release below, as the returned string lives on the process heap and
    // belongs to the caller.
    const std::string linkName = name ? name : "";
    HeapFree(GetProcessHeap(), 0, name);
    // The target relative to the link's folder, as Wine shows such a link as a reparse point.
    std::wstring relative = std::filesystem::relative(target, link.parent_path()).native();
    // ln stores the text as given and Unix resolves it from the link's folder, so it needs forward
    // slashes: for C:\t\link and C:\t\x\real it is x/real.
    std::replace(relative.begin(), relative.end(), L'\\', L'/');
    std::wstring command = L"/bin/ln -s \"" + relative + L"\" \"" +
                           Updater::Core::Platform::Utf8::ToPath(linkName).native() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to the command line, which is why it gets the buffer of a
    // modifiable string.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Wine's handle of a Unix process is signalled at its start, so the link is looked for until it
    // is there (ten seconds at most).
    for (int look = 0; look < 1000; ++look) {
        const DWORD attributes = GetFileAttributesW(link.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        Sleep(10);
    }
    return false;
}
#endif

} // namespace

bool Links::UnderWine()
{
#ifdef _WIN32
    // Wine's own export: present only under Wine.
    return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name") != nullptr;
#else
    return false;
#endif
}

bool Links::MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target)
{
#ifdef _WIN32
    return MakeJunction(link, target) || (UnderWine() && MakeUnixLinkUnderWine(link, target));
#else
    // The target is stored as given, so a relative one resolves from the link's folder, not from
    // the current directory.
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return !error;
#endif
}

bool Links::MakeFileLink(const std::filesystem::path& link, const std::filesystem::path& target)
{
#ifdef _WIN32
    (void)link;
    (void)target;
    // No file link is attempted on Windows, so callers have to accept false as "not available
    // here".
    return false;
#else
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error;
#endif
}

bool Links::MakeLinkInto(const std::filesystem::path& link, const std::filesystem::path& folder, bool fileLink)
{
    // The file name must stay one of those in Precious(), or the link would point to nothing in a
    // folder filled by MakePrecious.
    return fileLink ? MakeFileLink(link, folder / "a.txt") : MakeFolderLink(link, folder);
}

const std::map<std::string, std::string>& Links::Precious()
{
    static const std::map<std::string, std::string> files{{"a.txt", "first"}, {"b.txt", "second"}};
    return files;
}

void Links::MakePrecious(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : Precious())
        std::ofstream(folder / name, std::ios::binary) << text;
}

bool Links::Exists(const std::filesystem::path& link)
{
#ifdef _WIN32
    // Both branches look at the link itself without following it, so a link whose target is gone
    // still exists.
    return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(link, error));
#endif
}

std::map<std::string, std::string> Links::Files(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    // Folder symlinks are listed but not entered, while a symlink to a regular file is read
    // through to its contents. A missing folder throws.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Keys are relative with forward slashes, such as "sub/a.txt", so expected maps are the
        // same on every platform.
        files[entry.path().lexically_relative(folder).generic_string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

} // namespace TestSupport
