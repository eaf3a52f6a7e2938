#pragma once

// Builds zip archives for the self-update tests with minizip: entries with any name (also ones a
// safe extractor must refuse), Unix permissions, and links.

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
        if (zipOpenNewFileInZip4_64(zip, entry.Name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    madeByUnix, Utf8NameFlag, 0) != ZIP_OK)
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

} // namespace UpdateRoadTests
