/*
 * Finds the probe executable beside the running test program, whatever the working directory, and
 * reads the text file that a started probe leaves in a given folder. WaitForOutput polls Output
 * until that file appears or a minute has passed.
 */
#include "ProbeProgram.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace PlatformTests {

namespace {

std::filesystem::path OwnExecutable()
{
#ifdef _WIN32
    wchar_t buffer[32768];
    // The length returned leaves out the terminating zero, so it is the exact size of the string.
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    return std::filesystem::path(std::wstring(buffer, length));
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

} // namespace

std::filesystem::path ProbeProgram::Path()
{
#ifdef _WIN32
    return OwnExecutable().parent_path() / "ShellStartProbe.exe";
#else
    return OwnExecutable().parent_path() / "ShellStartProbe";
#endif
}

std::optional<std::string> ProbeProgram::Output(const std::filesystem::path& folder)
{
    std::ifstream in(folder / "shell-start-probe.txt", std::ios::binary);
    // A missing file gives no value, while an empty file gives an empty string.
    if (!in)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::string> ProbeProgram::WaitForOutput(const std::filesystem::path& folder)
{
    // The probe renames its finished output into place; wait for that file to appear.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The steady clock is not moved by changes of the system time.
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto output = Output(folder))
            return output;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

} // namespace PlatformTests
