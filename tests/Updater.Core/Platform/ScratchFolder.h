#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// Plain C++, so that the platform tests also build for Windows without the Qt-based test support.

#include <filesystem>

namespace PlatformTests {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

} // namespace PlatformTests
