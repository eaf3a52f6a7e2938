#include "Support/TempDir.h"

#include <cerrno>
#include <cstdlib>
#include "Updater.Core/Platform/DirectoryTree.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace TestSupport {

TempDir::TempDir()
{
#ifdef _WIN32
    // A new folder with a random name; create_directory reports false when the name is taken.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        const auto name = std::filesystem::path(L"launcher-test-" + std::to_wstring(random()));
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
        if (attempt == 100)
            throw std::runtime_error("TempDir: no free folder name");
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "launcher-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
#endif
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
#ifdef _WIN32
    // Never walks into a link a test left (mingw's remove_all does, and loops on a Unix link under
    // Wine, which removes none): such a folder stays behind in the temporary folder.
    try {
        Updater::Core::Platform::DirectoryTree::RemoveAll(path_);
    } catch (const std::exception&) {
    }
#else
    std::filesystem::remove_all(path_, ignored); // follows no symbolic link
#endif
}

} // namespace TestSupport
