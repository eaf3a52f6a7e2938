#pragma once

// An exclusive lock tied to a folder, across processes: a byte range of the lock file
// "<folder>/.updater.lock" locked with LockFileEx on Windows, the file flock-ed elsewhere. The
// system releases it when the holder closes the file or its process ends, however it ends. The
// lock file is created when missing and never deleted (a deleted lock file would let a second
// holder lock a new file while the first still holds the old one); it lies beside the folder's
// ".updater", never inside it. A link at its path is refused, never followed.

#include <filesystem>
#include <memory>

namespace Updater::Core::Platform {

class FolderLock {
public:
    static constexpr const char* FileName = ".updater.lock";

    // The lock of folder, held until the returned object is destroyed; null when another holder
    // (this process's or another's) has it. Throws Common::IOException when the lock file cannot
    // be opened or locked for another reason (a link at its path among them).
    static std::unique_ptr<FolderLock> TryAcquire(const std::filesystem::path& folder);

    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
#ifdef _WIN32
    explicit FolderLock(void* handle) : handle_(handle) {}
    void* handle_;
#else
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
#endif
};

} // namespace Updater::Core::Platform
