#pragma once

#include "Support/LogCapture.h"

#include <algorithm>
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

// AES-CBC cannot tell a wrong key: the padding check fails almost always, logging the decryption
// error, but about once in 256 it passes and only the JSON load fails. Drops the decryption line,
// so the rest of the lines compare exactly either way.
inline std::vector<std::string> WithoutWrongKeyLine(std::vector<std::string> lines, const std::string& decryptionLine)
{
    if (const auto it = std::find(lines.begin(), lines.end(), decryptionLine); it != lines.end())
        lines.erase(it);
    return lines;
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

// The file is the user's alone: mode 0600 off Windows. On Windows the user's profile folder's access
// rules keep it to the user, which the permission bits do not show; there only the file is checked.
inline bool OwnerOnly(const std::filesystem::path& path)
{
#ifdef _WIN32
    return std::filesystem::is_regular_file(path);
#else
    using std::filesystem::perms;
    return std::filesystem::status(path).permissions() == (perms::owner_read | perms::owner_write);
#endif
}

} // namespace SecureStoreTests
