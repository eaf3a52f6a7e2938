#pragma once

// Builds zip archives for the self-update tests with minizip: entries with any name (also ones a
// safe extractor must refuse), Unix permissions, links, stored (uncompressed) entries, archives of
// an exact size, and a stored entry's data damaged behind its checksum.

#include <zip.h>
#ifdef _WIN32
#include <iowin32.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace UpdateRoadTests {

struct ZipEntry {
    std::string Name;
    std::string Contents;
    unsigned Mode = 0644;  // Unix permission bits
    bool IsLink = false;   // a symbolic link whose target is Contents
    bool Stored = false;   // written as it is (method 0): its data in the archive are Contents
};

// Unix file types of the external attributes (the same on every host system).
constexpr unsigned UnixRegularFile = 0100000;
constexpr unsigned UnixDirectory = 0040000;
constexpr unsigned UnixSymbolicLink = 0120000;
// General purpose flag 11: the entry's name is UTF-8.
constexpr uLong Utf8NameFlag = 1UL << 11;

inline zipFile CreateZip(const std::filesystem::path& path)
{
#ifdef _WIN32
    zlib_filefunc64_def functions{};
    fill_win32_filefunc64W(&functions);
    return zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
#else
    return zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
#endif
}

inline std::string BuildZip(const std::vector<ZipEntry>& entries, const std::filesystem::path& scratch)
{
    zipFile zip = CreateZip(scratch);
    if (zip == nullptr)
        throw std::runtime_error("zipOpen64 failed");
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        const unsigned type = entry.IsLink ? UnixSymbolicLink : (entry.Name.ends_with('/') ? UnixDirectory : UnixRegularFile);
        info.external_fa = static_cast<uLong>(type | entry.Mode) << 16;
        const uLong madeByUnix = (3UL << 8) | 20UL;
        const int method = entry.Stored ? 0 : Z_DEFLATED;
        const int level = entry.Stored ? 0 : Z_DEFAULT_COMPRESSION;
        if (zipOpenNewFileInZip4_64(zip, entry.Name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeByUnix, Utf8NameFlag,
                                    0) != ZIP_OK)
            throw std::runtime_error("zipOpenNewFileInZip4_64 failed");
        if (!entry.Contents.empty() &&
            zipWriteInFileInZip(zip, entry.Contents.data(), static_cast<unsigned>(entry.Contents.size())) != ZIP_OK)
            throw std::runtime_error("zipWriteInFileInZip failed");
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ostringstream bytes;
    {
        std::ifstream in(scratch, std::ios::binary);
        bytes << in.rdbuf();
    } // closed first: Windows deletes no open file
    std::filesystem::remove(scratch);
    return bytes.str();
}

// An archive of exactly size bytes: the entries and a stored "padding.bin" of zeros filling the rest.
inline std::string BuildZipOfSize(std::vector<ZipEntry> entries, std::size_t size, const std::filesystem::path& scratch)
{
    entries.push_back({.Name = "padding.bin", .Contents = {}, .Stored = true});
    const std::size_t bare = BuildZip(entries, scratch).size();
    if (bare > size)
        throw std::runtime_error("the entries take " + std::to_string(bare) + " bytes, over the archive's " +
                                 std::to_string(size));
    entries.back().Contents.assign(size - bare, '\0');
    return BuildZip(entries, scratch);
}

// The archive with one byte of the named stored entry's data inverted (the middle one); its
// header, sizes and checksum stay as they were written.
inline std::string WithDamagedEntry(std::string archive, const std::string& name)
{
    const auto number = [&](std::size_t at, int bytes) {
        std::size_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(archive.at(at + static_cast<std::size_t>(i)));
        return value;
    };
    // Local headers: signature, ..., compressed size at 18, name length at 26, extra length at 28.
    for (std::size_t at = archive.find("PK\x03\x04"); at != std::string::npos; at = archive.find("PK\x03\x04", at + 1)) {
        const std::size_t nameLength = number(at + 26, 2);
        if (archive.compare(at + 30, nameLength, name) != 0 || number(at + 8, 2) != 0)
            continue;
        const std::size_t data = at + 30 + nameLength + number(at + 28, 2);
        const std::size_t length = number(at + 18, 4);
        if (length == 0)
            break;
        archive.at(data + length / 2) = static_cast<char>(~archive.at(data + length / 2));
        return archive;
    }
    throw std::runtime_error("no stored entry '" + name + "' with data in the archive");
}

} // namespace UpdateRoadTests
