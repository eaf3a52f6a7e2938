#pragma once

// The test program that the shell-start tests start (tests/ShellStartProbe), built beside the
// test program.

#include <filesystem>
#include <optional>
#include <string>

namespace PlatformTests {

class ProbeProgram {
public:
    static constexpr int ExitCode = 7;

    static std::filesystem::path Path();
    // What a probe started in folder wrote, once it has written it; none when nothing came within
    // a minute.
    static std::optional<std::string> WaitForOutput(const std::filesystem::path& folder);
    static std::optional<std::string> Output(const std::filesystem::path& folder);
};

} // namespace PlatformTests
