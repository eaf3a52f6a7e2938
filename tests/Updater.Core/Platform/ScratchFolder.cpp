/*
 * Makes a randomly named folder under the system's temporary directory and deletes it with its
 * contents when the object goes.
 */
#include "ScratchFolder.h"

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
    // A destructor must not throw, so a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace PlatformTests
