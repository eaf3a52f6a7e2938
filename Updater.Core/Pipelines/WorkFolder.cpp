#include "Updater.Core/Pipelines/WorkFolder.h"

#include "Updater.Core/Platform/DirectoryTree.h"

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

bool IsFolderChain(const fs::path& directory, const fs::path& relative)
{
    fs::path current = directory;
    for (const fs::path& element : relative) {
        current /= element;
        if (Platform::DirectoryTree::Kind(current) != Platform::DirectoryTree::EntryKind::Folder)
            return false;
    }
    return true;
}

} // namespace

void WorkFolder::EnsureFolder(const fs::path& directory, const fs::path& folder)
{
    const fs::path relative = InsideWorkFolder(directory, folder);
    if (relative.empty()) {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            fs::create_directories(folder);
        return;
    }
    // Every element from ".updater" down is looked at without following it: a link or junction in
    // the chain would take the writes out of the client folder.
    if (IsFolderChain(directory, relative))
        return;
    std::lock_guard lock(RepairMutex());
    fs::path current = directory;
    for (const fs::path& element : relative) {
        current /= element;
        const auto kind = Platform::DirectoryTree::Kind(current);
        if (kind == Platform::DirectoryTree::EntryKind::Folder)
            continue;
        if (kind != Platform::DirectoryTree::EntryKind::None)
            Platform::DirectoryTree::RemoveAll(current); // a file, or a link itself
        fs::create_directory(current);
    }
}

void WorkFolder::PrepareFile(const fs::path& directory, const fs::path& file)
{
    if (const fs::path folder = file.parent_path(); !folder.empty())
        EnsureFolder(directory, folder);
    if (InsideWorkFolder(directory, file).empty())
        return;
    const auto kind = Platform::DirectoryTree::Kind(file);
    if (kind == Platform::DirectoryTree::EntryKind::None || kind == Platform::DirectoryTree::EntryKind::File)
        return;
    std::lock_guard lock(RepairMutex());
    Platform::DirectoryTree::RemoveAll(file); // a folder with what it holds, or a link itself
}

} // namespace Updater::Core::Pipelines
