#include "Updater.Core/Pipelines/WorkFolder.h"

#include <mutex>
#include <system_error>

namespace Updater::Core::Pipelines {

namespace fs = std::filesystem;

namespace {

// The path below "<directory>/.updater", ".updater" first; empty when path is not inside it.
fs::path InsideWorkFolder(const fs::path& directory, const fs::path& path)
{
    const fs::path relative = path.lexically_normal().lexically_relative(directory.lexically_normal());
    if (relative.empty() || *relative.begin() != ".updater")
        return {};
    return relative;
}

// Repairs run one at a time: they remove what they find, and two of them must not remove what the
// other has just created.
std::mutex& RepairMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void WorkFolder::EnsureFolder(const fs::path& directory, const fs::path& folder)
{
    std::error_code error;
    if (fs::is_directory(folder, error))
        return;
    const fs::path relative = InsideWorkFolder(directory, folder);
    if (relative.empty()) {
        fs::create_directories(folder);
        return;
    }
    std::lock_guard lock(RepairMutex());
    fs::path current = directory;
    for (const fs::path& element : relative) {
        current /= element;
        const fs::file_status status = fs::symlink_status(current);
        if (fs::is_directory(status))
            continue;
        if (fs::exists(status))
            fs::remove(current);
        fs::create_directory(current);
    }
}

void WorkFolder::PrepareFile(const fs::path& directory, const fs::path& file)
{
    if (const fs::path folder = file.parent_path(); !folder.empty())
        EnsureFolder(directory, folder);
    const fs::file_status status = fs::symlink_status(file);
    if (!fs::exists(status) || fs::is_regular_file(status) || InsideWorkFolder(directory, file).empty())
        return;
    std::lock_guard lock(RepairMutex());
    fs::remove_all(file);
}

} // namespace Updater::Core::Pipelines
