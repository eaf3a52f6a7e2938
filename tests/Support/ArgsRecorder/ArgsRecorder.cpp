// A stand-in for the programs the launcher starts. It appends one JSON line to the file named by
// ARGS_RECORDER_OUT: its working folder and its arguments. Exit code: ARGS_RECORDER_EXIT, else 0.

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// The arguments as UTF-8: on Windows from the wide command line (the narrow one has the ANSI code
// page, which cannot hold every name).
std::vector<std::string> Arguments(int argc, char** argv)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    const auto utf8 = [](const wchar_t* text) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string result(size > 0 ? size - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
        return result;
    };
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8(wide[i]));
    LocalFree(wide);
    return arguments;
#else
    return {argv, argv + argc};
#endif
}

std::string Text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = Arguments(argc, argv);
    nlohmann::json record;
    record["cwd"] = Text(std::filesystem::current_path());
    record["program"] = arguments.empty() ? std::string() : arguments[0];
    record["args"] = nlohmann::json::array();
    for (std::size_t i = 1; i < arguments.size(); ++i)
        record["args"].push_back(arguments[i]);
    if (const char* out = std::getenv("ARGS_RECORDER_OUT")) {
        std::ofstream file(out, std::ios::app);
        file << record.dump() << '\n';
    }
    const char* exitCode = std::getenv("ARGS_RECORDER_EXIT");
    return exitCode != nullptr ? std::atoi(exitCode) : 0;
}
