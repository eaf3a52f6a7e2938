// The demo's game client: records what it was started with in "demo_game_received.txt" beside
// itself and prints it. Built for Linux and for Windows (no Qt: the player's game is a program of
// its own).

#include "Updater.Core/Platform/Utf8.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

using Updater::Core::Platform::Utf8;

// The program's own path and its arguments after the program name, as UTF-8.
struct StartInfo {
    std::filesystem::path Program;
    std::vector<std::string> Arguments;
};

StartInfo ReadStartInfo([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
    StartInfo info;
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length > 0 && length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        if (length == 0)
            throw std::runtime_error("the program's path is not available");
        buffer.resize(buffer.size() * 2);
    }
    info.Program = std::filesystem::path(buffer);
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            info.Arguments.push_back(Utf8::FromWide(wide[i]));
        LocalFree(wide);
    }
#else
    info.Program = std::filesystem::absolute(std::filesystem::read_symlink("/proc/self/exe"));
    for (int i = 1; i < argc; ++i)
        info.Arguments.emplace_back(argv[i]);
#endif
    return info;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const StartInfo info = ReadStartInfo(argc, argv);
        std::ofstream out(info.Program.parent_path() / "demo_game_received.txt", std::ios::binary | std::ios::trunc);
        out << "working folder: " << Utf8::FromPath(std::filesystem::current_path()) << "\n";
        out << "arguments: " << info.Arguments.size() << "\n";
        for (const std::string& argument : info.Arguments)
            out << "token: " << argument << "\n";
        out.close();
        if (!out)
            throw std::runtime_error("demo_game_received.txt could not be written");
        std::cout << "Demo game started with " << info.Arguments.size() << " argument(s)"
                  << (info.Arguments.empty() ? std::string() : ": " + info.Arguments.front()) << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "Demo game: " << e.what() << "\n";
        return 1;
    }
}
