#pragma once

#include "Support/LogCapture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace SecureStoreTests {

// Each logged event as "LVL message", with " +error" when an error is attached.
inline std::vector<std::string> Logged(const TestSupport::LogCapture& capture)
{
    std::vector<std::string> out;
    for (const auto& event : capture.Events())
        out.push_back(std::string(Updater::Core::Logging::LevelCode(event.Level)) + " " + event.RenderedMessage +
                      (event.ExceptionText.empty() ? "" : " +error"));
    return out;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline bool OwnerOnly(const std::filesystem::path& path)
{
    using std::filesystem::perms;
    return std::filesystem::status(path).permissions() == (perms::owner_read | perms::owner_write);
}

} // namespace SecureStoreTests
