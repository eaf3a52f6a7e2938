#pragma once

// Builds zip archives for the self-update tests with minizip: entries with any name (also ones a
// safe extractor must refuse), Unix permissions, and links.

#include <zip.h>

#include <sys/stat.h>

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

inline std::string BuildZip(const std::vector<ZipEntry>& entries, const std::filesystem::path& scratch)
{
    zipFile zip = zipOpen64(scratch.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr)
        throw std::runtime_error("zipOpen64 failed");
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        const unsigned type = entry.IsLink ? S_IFLNK : (entry.Name.ends_with('/') ? S_IFDIR : S_IFREG);
        info.external_fa = static_cast<uLong>(type | entry.Mode) << 16;
        const uLong madeByUnix = (3UL << 8) | 20UL;
        if (zipOpenNewFileInZip4_64(zip, entry.Name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    madeByUnix, 0, 0) != ZIP_OK)
            throw std::runtime_error("zipOpenNewFileInZip4_64 failed");
        if (!entry.Contents.empty() &&
            zipWriteInFileInZip(zip, entry.Contents.data(), static_cast<unsigned>(entry.Contents.size())) != ZIP_OK)
            throw std::runtime_error("zipWriteInFileInZip failed");
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(scratch, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(scratch);
    return bytes.str();
}

} // namespace UpdateRoadTests
