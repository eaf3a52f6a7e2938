// The program the shell-start tests start. It writes what it received as arguments into
// "shell-start-probe.txt" in its current folder and exits with code 7.
// Windows: the command line after the program's own name, as the process got it.
// Elsewhere: its one argument ("" without one; "<N arguments>" when it got several).

#include <filesystem>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string Arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
#ifdef _WIN32
    const std::wstring line = GetCommandLineW();
    std::size_t i = 0;
    if (!line.empty() && line[0] == L'"') {
        i = line.find(L'"', 1);
        i = i == std::wstring::npos ? line.size() : i + 1;
    } else {
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t')
            ++i;
    }
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t'))
        ++i;
    const std::wstring tail = line.substr(i);
    if (tail.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, tail.data(), static_cast<int>(tail.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, tail.data(), static_cast<int>(tail.size()), text.data(), size, nullptr, nullptr);
    return text;
#else
    if (argc <= 1)
        return {};
    if (argc == 2)
        return argv[1];
    return "<" + std::to_string(argc - 1) + " arguments>";
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // Written under another name and renamed, so that a reader never sees half of it.
    {
        std::ofstream out("shell-start-probe.tmp", std::ios::binary | std::ios::trunc);
        out << Arguments(argc, argv);
    }
    std::filesystem::rename("shell-start-probe.tmp", "shell-start-probe.txt");
    return 7;
}
