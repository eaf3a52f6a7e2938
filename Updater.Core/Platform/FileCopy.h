#pragma once

// Copying one file over another. std::filesystem::copy_file with overwrite_existing cannot be used
// on Windows with mingw-w64's C++ library: it takes every two files of one drive for the same file
// (the C runtime reports no file index) and fails with "File exists" whenever the target exists.

#include <filesystem>

namespace Updater::Core::Platform {

class FileCopy {
public:
    FileCopy() = delete;

    // Copies from to to, replacing a file at to. Throws Common::IOException naming both paths.
    static void Overwrite(const std::filesystem::path& from, const std::filesystem::path& to);
};

} // namespace Updater::Core::Platform
