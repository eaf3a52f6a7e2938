#include "ScratchFolder.h"

#include "Updater.Core/Platform/DirectoryTree.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace PlatformTests {

ScratchFolder::ScratchFolder()
{
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = base / ("platform-test-" + std::to_string(random()));
        // False means that the name is taken; the next attempt draws another.
        if (std::filesystem::create_directory(path_))
            return;
    }
    throw std::runtime_error("no free scratch folder name");
}

ScratchFolder::~ScratchFolder()
{
#ifdef _WIN32
    // Never walks into a link a test left (mingw's remove_all does, and loops on a Unix link under
    // Wine, which removes none): such a folder stays behind in the temporary folder.
    try {
        Updater::Core::Platform::DirectoryTree::RemoveAll(path_);
    } catch (const std::exception&) {
    }
#else
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored); // follows no symbolic link
#endif
}

} // namespace PlatformTests
