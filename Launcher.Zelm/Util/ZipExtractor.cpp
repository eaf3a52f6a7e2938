#include "Launcher.Zelm/Util/ZipExtractor.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Extensions/PathGuard.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Streams/OutputFileStream.h"

#include <unzip.h>
#ifdef _WIN32
#include <iowin32.h>
#endif

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Launcher::Zelm::Util {

namespace fs = std::filesystem;
using Updater::Core::Common::IOException;
using Updater::Core::Extensions::PathGuard;
using Updater::Core::Platform::Utf8;

namespace {

constexpr int ReadBlockSize = 81920;
constexpr unsigned long MadeByUnix = 3;
// The Unix file type bits of an entry's external attributes (the same on every host system).
constexpr unsigned long UnixFileTypeMask = 0170000;
constexpr unsigned long UnixSymbolicLink = 0120000;

// Lets unique_ptr close the handle when the extraction ends, also when an exception ends it.
struct ArchiveCloser {
    void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

struct Entry {
    std::string Name;     // as written in the archive
    std::string Relative; // with "/" separators, without a trailing one
    bool IsDirectory = false;
    unsigned Permissions = 0; // rwx bits of an entry made on Unix, else 0
};

[[noreturn]] void Fail(const fs::path& archive, const std::string& reason)
{
    throw IOException("Архив обновления '" + Utf8::Display(archive) + "' не читается: " + reason);
}

void Check(int result, const fs::path& archive, const std::string& step)
{
    if (result != UNZ_OK)
        Fail(archive, step + " (код " + std::to_string(result) + ")");
}

bool IsLink(const unz_file_info64& info)
{
    return (info.version >> 8) == MadeByUnix && ((info.external_fa >> 16) & UnixFileTypeMask) == UnixSymbolicLink;
}

Entry ReadEntry(unzFile zip, const fs::path& archive)
{
    unz_file_info64 info{};
    Check(unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0), archive, "заголовок записи");
    std::string name(info.size_filename, '\0');
    Check(unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0),
          archive, "имя записи");

    Entry entry;
    entry.Name = name;
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    entry.IsDirectory = !relative.empty() && relative.back() == '/';
    while (!relative.empty() && relative.back() == '/' && relative.size() > 1)
        relative.pop_back();
    if (IsLink(info) || !PathGuard::IsSafeRelativePath(relative))
        throw IOException("Запись архива обновления отклонена: '" + name + "'");
    entry.Relative = std::move(relative);
    if ((info.version >> 8) == MadeByUnix)
        entry.Permissions = static_cast<unsigned>(info.external_fa >> 16) & 0777U;
    return entry;
}

void WriteEntry(unzFile zip, const fs::path& archive, const fs::path& target, const std::string& name)
{
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error)))
        throw IOException("Файл '" + Utf8::Display(target) + "' уже существует.");
    Check(unzOpenCurrentFile(zip), archive, "открытие записи '" + name + "'");
    Updater::Core::Streams::OutputFileStream file(target);
    std::vector<char> buffer(ReadBlockSize);
    for (;;) {
        const int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read < 0) {
            unzCloseCurrentFile(zip);
            Fail(archive, "данные записи '" + name + "' повреждены (код " + std::to_string(read) + ")");
        }
        if (read == 0)
            break;
        file.Write(std::as_bytes(std::span(buffer.data(), static_cast<std::size_t>(read))), 0, read);
    }
    file.Flush();
    file.Dispose();
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        Fail(archive, "контрольная сумма записи '" + name + "' не совпадает");
}

// The archive opened by its path as the system names it: wide characters on Windows (minizip's
// default file functions would take the name as narrow text), the bytes of the name elsewhere.
unzFile Open(const fs::path& path)
{
#ifdef _WIN32
    zlib_filefunc64_def functions{};
    fill_win32_filefunc64W(&functions);
    return unzOpen2_64(path.c_str(), &functions);
#else
    return unzOpen64(path.c_str());
#endif
}

} // namespace

void ZipExtractor::ExtractToDirectory(const fs::path& archivePath, const fs::path& destination)
{
    Archive archive(Open(archivePath));
    if (!archive)
        Fail(archivePath, "это не zip-архив");
    unzFile zip = archive.get();

    // Every entry is checked before the first file is written.
    std::vector<Entry> entries;
    for (int result = unzGoToFirstFile(zip); result != UNZ_END_OF_LIST_OF_FILE; result = unzGoToNextFile(zip)) {
        Check(result, archivePath, "каталог архива");
        entries.push_back(ReadEntry(zip, archivePath));
    }

    std::size_t index = 0;
    for (int result = unzGoToFirstFile(zip); result != UNZ_END_OF_LIST_OF_FILE; result = unzGoToNextFile(zip), ++index) {
        Check(result, archivePath, "каталог архива");
        const Entry& entry = entries.at(index);
        // Entry names are UTF-8 (what the packages are written with), never the system code page.
        const fs::path target = destination / Utf8::ToPath(entry.Relative);
        if (!PathGuard::IsInside(destination, target))
            throw IOException("Запись архива обновления отклонена: '" + entry.Name + "'");
        if (entry.IsDirectory) {
            fs::create_directories(target);
            continue;
        }
        fs::create_directories(target.parent_path());
        WriteEntry(zip, archivePath, target, entry.Name);
#ifndef _WIN32
        // The programs of a package made on Unix stay executable there. Windows gets no mode: a
        // read-only entry would make a read-only file that holds its folder and the next copies.
        if (entry.Permissions != 0)
            fs::permissions(target, static_cast<fs::perms>(entry.Permissions), fs::perm_options::replace);
#endif
    }
}

} // namespace Launcher::Zelm::Util
