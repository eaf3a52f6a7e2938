#pragma once

// Makes a file impossible to delete for the test's life, as a running program holds its file. On
// Unix that is a folder without write permission, which binds every user but root: a test using
// it runs its body as an unprivileged user (RUN_BODY_AS_UNPRIVILEGED_USER).

#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace UpdateRoadTests {

#ifdef _WIN32
// A file held open without delete sharing cannot be deleted by anyone else.
class Undeletable {
public:
    explicit Undeletable(const std::filesystem::path& file)
        : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~Undeletable()
    {
        if (Works())
            CloseHandle(handle_);
    }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    bool Works() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};
#else
class Undeletable {
public:
    explicit Undeletable(const std::filesystem::path& file) : folder_(file.parent_path())
    {
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                  std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
        // A user who may still add a file there may delete one too.
        const auto probe = folder_ / "undeletable-probe";
        works_ = !std::ofstream(probe);
        std::error_code ignored;
        std::filesystem::remove(probe, ignored);
    }
    ~Undeletable()
    {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                     ignored);
    }
    Undeletable(const Undeletable&) = delete;
    Undeletable& operator=(const Undeletable&) = delete;
    bool Works() const { return works_; }

private:
    std::filesystem::path folder_;
    bool works_ = false;
};
#endif

} // namespace UpdateRoadTests
