#pragma once

// Records every file that the process syncs with fsync while a probe lives: its path and whether
// its descriptor is closed on exec at that moment, which is while the file is open for writing.
// The test program's own fsync stands in front of the C library's (POSIX only).

#include <filesystem>
#include <vector>

namespace SecureStoreTests {

struct SyncedFile {
    std::filesystem::path Path;
    bool CloseOnExec = false;
};

class SyncProbe {
public:
    SyncProbe();
    ~SyncProbe();
    SyncProbe(const SyncProbe&) = delete;
    SyncProbe& operator=(const SyncProbe&) = delete;

    std::vector<SyncedFile> Files() const;
};

} // namespace SecureStoreTests
