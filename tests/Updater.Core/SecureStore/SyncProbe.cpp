/*
 * Defines an fsync that takes the place of the C library's in the test program, notes the
 * descriptor and then calls the real one. Note stores something only while a SyncProbe has
 * recording switched on. Probes share one state behind a mutex, so they cannot be nested: a new
 * one clears the list, and the end of either stops the recording.
 */
#ifndef _WIN32

#include "SyncProbe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <system_error>

namespace SecureStoreTests {

namespace {

struct ProbeState {
    std::mutex mutex;
    bool recording = false;
    std::vector<SyncedFile> files;
};

ProbeState& State()
{
    static ProbeState state;
    return state;
}

void Note(int fd)
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.recording)
        return;
    // On failure fcntl returns -1, which has the FD_CLOEXEC bit set too, hence the sign check
    // before the flag test below.
    const int flags = ::fcntl(fd, F_GETFD);
    std::error_code error;
    // Resolved while the descriptor is open, so the path is the file's name at the moment of the
    // sync, before any later rename.
    const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    state.files.push_back({path, flags >= 0 && (flags & FD_CLOEXEC) != 0});
}

} // namespace

SyncProbe::SyncProbe()
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.files.clear();
    state.recording = true;
}

SyncProbe::~SyncProbe()
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.recording = false;
}

std::vector<SyncedFile> SyncProbe::Files() const
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.files;
}

} // namespace SecureStoreTests

extern "C" int fsync(int fd)
{
    SecureStoreTests::Note(fd);
    using Fsync = int (*)(int);
    // RTLD_NEXT looks past this definition to the next one in the search order. A plain lookup
    // could find this function again and recurse without end.
    static const auto next = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return next(fd);
}

#endif
