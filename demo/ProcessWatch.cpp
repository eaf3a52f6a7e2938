// The Windows demo's process watcher: reports every start and end of the programs it is given, so
// that the demo can follow processes it did not start itself (the self-update's installer and the
// launcher the installer starts).
//
//   DemoProcessWatch OUT LABEL=PROGRAM...
//
// PROGRAM is a path to an executable (relative to the current folder); for every process of one
// of them, OUT gets the line "start LABEL PID COMMAND-LINE" when it is seen and "exit LABEL PID
// CODE" when it has ended, in UTF-8, each line written through at once. Runs until it is ended.

#include "Updater.Core/Platform/Utf8.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Updater::Core::Platform::Utf8;

struct Program {
    std::string Label;
    std::wstring Path;
};

struct Watched {
    std::string Label;
    HANDLE Process = nullptr;
};

std::wstring FullPath(const std::wstring& path)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0)
            return path;
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
}

std::wstring ImagePath(HANDLE process)
{
    std::wstring buffer(32768, L'\0');
    DWORD length = static_cast<DWORD>(buffer.size());
    if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &length))
        return {};
    buffer.resize(length);
    return buffer;
}

// The process's command line as its creator gave it: ProcessCommandLineInformation where the
// system has it, otherwise read from the process's parameter block; empty while it cannot be read.
std::wstring CommandLineOf(HANDLE process)
{
    using QueryInformation = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<QueryInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    if (query == nullptr)
        return {};
    constexpr auto ProcessCommandLineInformation = static_cast<PROCESSINFOCLASS>(60);
    std::vector<unsigned char> buffer(65536);
    ULONG needed = 0;
    if (query(process, ProcessCommandLineInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) >= 0) {
        const auto* text = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
        return std::wstring(text->Buffer, text->Length / sizeof(wchar_t));
    }

    PROCESS_BASIC_INFORMATION basic{};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    if (query(process, ProcessBasicInformation, &basic, sizeof basic, &needed) < 0 ||
        !ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        peb.ProcessParameters == nullptr ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr))
        return {};
    std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (parameters.CommandLine.Buffer == nullptr ||
        !ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(), parameters.CommandLine.Length, nullptr))
        return {};
    return text;
}

class Report {
public:
    explicit Report(std::wstring path) : path_(std::move(path)) {}

    void Line(const std::string& line) const
    {
        std::ofstream out(path_.c_str(), std::ios::binary | std::ios::app);
        out << line << "\n";
    }

private:
    std::wstring path_;
};

} // namespace

int main()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) {
        std::cerr << "usage: DemoProcessWatch OUT LABEL=PROGRAM...\n";
        return 2;
    }
    const Report report(FullPath(arguments[1]));
    std::vector<Program> programs;
    for (int i = 2; i < count; ++i) {
        const std::wstring argument = arguments[i];
        const auto equals = argument.find(L'=');
        if (equals == std::wstring::npos || equals == 0) {
            std::cerr << "DemoProcessWatch: not LABEL=PROGRAM: " << Utf8::FromWide(argument) << "\n";
            return 2;
        }
        programs.push_back({Utf8::FromWide(argument.substr(0, equals)), FullPath(argument.substr(equals + 1))});
    }
    LocalFree(arguments);

    // A watched process's handle stays open, so its id is not given to another process meanwhile.
    std::map<DWORD, Watched> watched;
    std::set<DWORD> ended;
    report.Line("ready");
    for (;;) {
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot != INVALID_HANDLE_VALUE) {
            PROCESSENTRY32W entry{};
            entry.dwSize = sizeof entry;
            for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
                const DWORD pid = entry.th32ProcessID;
                if (watched.contains(pid))
                    continue;
                const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, pid);
                if (process == nullptr)
                    continue;
                const std::wstring image = ImagePath(process);
                const Program* match = nullptr;
                for (const Program& program : programs)
                    if (!image.empty() && CompareStringOrdinal(image.c_str(), -1, program.Path.c_str(), -1, TRUE) == CSTR_EQUAL)
                        match = &program;
                if (match == nullptr) {
                    CloseHandle(process);
                    continue;
                }
                // A process that has only just been created may not have its parameters yet: it is
                // looked at again in the next round, unless it has already ended.
                const std::wstring commandLine = CommandLineOf(process);
                if (commandLine.empty() && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                    CloseHandle(process);
                    continue;
                }
                watched[pid] = Watched{match->Label, process};
                report.Line("start " + match->Label + " " + std::to_string(pid) + " " +
                            Utf8::FromWide(commandLine.empty() ? std::wstring(L"?") : commandLine));
            }
            CloseHandle(snapshot);
        }
        for (const auto& [pid, process] : watched) {
            if (ended.contains(pid) || WaitForSingleObject(process.Process, 0) != WAIT_OBJECT_0)
                continue;
            DWORD code = 0;
            GetExitCodeProcess(process.Process, &code);
            ended.insert(pid);
            report.Line("exit " + process.Label + " " + std::to_string(pid) + " " + std::to_string(code));
        }
        Sleep(10);
    }
}
