// Launcher.exe (built beside this program) started as the self-update starts its installer: in the
// package folder, with "-update" and the program folder on a wide command line. Every wait has a
// deadline, and an installer still running at the end of a test is ended.
//
// The message window after the last try is a window of the Qt "windows" platform; under Wine it
// needs a display driver, which scripts/run-windows-tests.sh gives its prefix (the null driver:
// windows that are never drawn to a screen, but take messages).

#include "Support/TempDir.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr DWORD Deadline = 30000; // ms, for every wait
constexpr DWORD ProbeInterval = 20; // ms between two looks at what a running installer shows

const std::string CopyFailed = "Не удалось скопировать файлы из";

fs::path BesideThisProgram(const wchar_t* name)
{
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer).parent_path() / name;
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

int CountLines(const std::string& text, const std::string& part)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos)
            ++count;
    return count;
}

// The installer as a child process: the environment of this program with the given variables set.
class InstallerProcess {
public:
    InstallerProcess(const fs::path& program, const std::wstring& arguments, const fs::path& workingDirectory,
                     const std::map<std::wstring, std::wstring>& variables)
    {
        std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
        std::wstring environment = Environment(variables);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                            environment.data(), workingDirectory.c_str(), &startup, &info))
            throw std::runtime_error("cannot start the installer, error " + std::to_string(GetLastError()));
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        pid_ = info.dwProcessId;
    }

    ~InstallerProcess()
    {
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, Deadline);
        }
        CloseHandle(process_);
    }

    InstallerProcess(const InstallerProcess&) = delete;
    InstallerProcess& operator=(const InstallerProcess&) = delete;

    DWORD Pid() const { return pid_; }
    bool Running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

    // The exit code; none when the installer still runs at the deadline.
    std::optional<DWORD> WaitForExit() const
    {
        if (WaitForSingleObject(process_, Deadline) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return code;
    }

    // Looks again every ProbeInterval while the installer runs; false when it ended first or the
    // deadline passed (and the condition still does not hold).
    template <class Condition>
    bool WaitUntil(Condition condition) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Deadline);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end || WaitForSingleObject(process_, ProbeInterval) != WAIT_TIMEOUT)
                return condition();
        }
        return true;
    }

private:
    static std::wstring Environment(const std::map<std::wstring, std::wstring>& variables)
    {
        std::wstring block;
        if (wchar_t* strings = GetEnvironmentStringsW()) {
            for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
                const std::wstring text(entry);
                const std::wstring name = text.substr(0, text.find(L'=', 1));
                bool replaced = false;
                for (const auto& variable : variables)
                    replaced = replaced || CompareStringOrdinal(name.c_str(), -1, variable.first.c_str(), -1, TRUE) == CSTR_EQUAL;
                if (!replaced)
                    block += text + L'\0';
            }
            FreeEnvironmentStringsW(strings);
        }
        for (const auto& [name, value] : variables)
            block += name + L'=' + value + L'\0';
        return block + L'\0';
    }

    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

struct ShownWindow {
    HWND Handle;
    int Width;
    int Height;
};

// The shown top-level windows of a process, with their client sizes.
std::vector<ShownWindow> ShownWindows(DWORD pid)
{
    struct Search {
        DWORD Pid;
        std::vector<ShownWindow> Found;
    } search{pid, {}};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            RECT client{};
            if (owner == search.Pid && IsWindowVisible(window) && GetClientRect(window, &client))
                search.Found.push_back({window, client.right - client.left, client.bottom - client.top});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

bool IsSplash(const ShownWindow& window)
{
    return window.Width == 100 && window.Height == 100;
}

// Waits, with the deadline, until the recorder standing in for the installed launcher has written
// its line into the file; the folder's change notifications say when to look again.
std::string RecordedStart(const fs::path& file)
{
    HANDLE change = FindFirstChangeNotificationW(file.parent_path().c_str(), FALSE,
                                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                                     FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (change == INVALID_HANDLE_VALUE)
        return {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Deadline);
    std::string text = ReadFile(file);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || WaitForSingleObject(change, static_cast<DWORD>(left.count())) != WAIT_OBJECT_0)
            break;
        FindNextChangeNotification(change);
        text = ReadFile(file);
    }
    FindCloseChangeNotification(change);
    return text;
}

// A new launcher version as the self-update unpacks it: the new launcher (this build's Launcher.exe
// under another name) and a data file. The file under the installed launcher's name is the
// argument recorder, so the test sees what the installer starts, and where.
class Installer : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(BesideThisProgram(L"Launcher.exe"), package_ / "NewLauncher.exe");
        fs::copy_file(fs::path(ARGS_RECORDER_PATH).make_preferred(), package_ / "Launcher.exe");
        WriteFile(package_ / "notes.txt", "new");
        fs::create_directories(target_);
    }

    // "-update" and the program folder as the self-update passes them: with a closing separator,
    // quoted, so the separator is doubled before the closing quote.
    std::unique_ptr<InstallerProcess> Start(std::map<std::wstring, std::wstring> variables) const
    {
        variables[L"ARGS_RECORDER_OUT"] = started_.wstring();
        return std::make_unique<InstallerProcess>(package_ / "NewLauncher.exe",
                                                  L"-update \"" + target_.wstring() + L"\\\\\"", package_.Path(),
                                                  variables);
    }

    std::string Log() const { return ReadFile(package_ / "launcher.log"); }

    TestSupport::TempDir package_;
    TestSupport::TempDir install_;
    TestSupport::TempDir work_;
    // A program folder whose name has a space and letters outside the ANSI code page.
    const fs::path target_ = install_ / L"Папка игры";
    const fs::path started_ = work_ / "started.jsonl";
};

} // namespace

// A package with a plugin that differs from the installed one and a file in a folder the program
// folder does not have yet; what the package does not hold stays.
TEST_F(Installer, CopiesThePackageWithItsSubfoldersStartsTheInstalledLauncherAndEndsWithZero)
{
    fs::create_directories(package_ / "platforms");
    WriteFile(package_ / "platforms" / "qwindows.dll", "new plugin");
    fs::create_directories(package_ / "sub" / "deeper");
    WriteFile(package_ / "sub" / "deeper" / "nested.txt", "nested");
    WriteFile(target_ / "notes.txt", "old");
    fs::create_directories(target_ / "platforms");
    WriteFile(target_ / "platforms" / "qwindows.dll", "old plugin");
    WriteFile(target_ / "version.dat", "6");

    const auto installer = Start({});
    EXPECT_EQ(installer->WaitForExit(), std::optional<DWORD>(0)) << Log();

    EXPECT_EQ(ReadFile(target_ / "NewLauncher.exe"), ReadFile(package_ / "NewLauncher.exe"));
    EXPECT_EQ(ReadFile(target_ / "Launcher.exe"), ReadFile(package_ / "Launcher.exe"));
    EXPECT_EQ(ReadFile(target_ / "notes.txt"), "new");
    EXPECT_EQ(ReadFile(target_ / "platforms" / "qwindows.dll"), "new plugin");
    EXPECT_EQ(ReadFile(target_ / "sub" / "deeper" / "nested.txt"), "nested");
    EXPECT_EQ(ReadFile(target_ / "version.dat"), "6");
    EXPECT_FALSE(fs::exists(target_ / "launcher.log")); // the installer's own log stays in the package
    EXPECT_EQ(CountLines(Log(), "[ERR]"), 0) << Log();

    // The installed launcher, started in the program folder without arguments.
    const std::string started = RecordedStart(started_);
    ASSERT_EQ(CountLines(started, "\"cwd\""), 1) << "the installed launcher did not start once: " << started;
    const auto record = nlohmann::json::parse(started);
    EXPECT_EQ(record.at("args"), nlohmann::json::array());
    const std::string cwd = record.at("cwd").get<std::string>();
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(cwd.begin(), cwd.end())), target_, error))
        << cwd << " " << error.message();
}

// A file of the program folder held open with no sharing through every try: the entry's try and
// the start-up's 30 fail, the splash window stays, then the message window; its "ОК" ends the
// installer with 1, and nothing is started.
TEST_F(Installer, ATargetLockedThroughEveryTryEndsWithTheMessageWindowAndExitCodeOne)
{
    const std::unique_ptr<void, decltype(&CloseHandle)> held(
        CreateFileW((target_ / "notes.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr),
        &CloseHandle);
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE) << GetLastError();
    const auto installer =
        Start({{L"QT_QPA_PLATFORM", L"windows"}, {L"LAUNCHER_UPDATE_RETRY_INTERVAL_MS", L"1"}});

    // Each try in its own deadline (each copies the new launcher again before it meets the file).
    for (int tries = 1; tries <= 31; ++tries)
        ASSERT_TRUE(installer->WaitUntil([&] { return CountLines(Log(), CopyFailed) >= tries; }))
            << "try " << tries << "\n" << Log();
    std::optional<ShownWindow> message;
    ASSERT_TRUE(installer->WaitUntil([&] {
        for (const ShownWindow& window : ShownWindows(installer->Pid()))
            if (!IsSplash(window))
                message = window;
        return message.has_value();
    })) << Log();
    const std::string log = Log();
    EXPECT_EQ(CountLines(log, CopyFailed), 31) << log;
    EXPECT_EQ(CountLines(log, "[ERR]"), 31) << log;
    EXPECT_EQ(CountLines(log, CopyFailed + " " + Utf8(package_.Path()) + " в " + Utf8(target_) + "\\"), 31) << log;
    EXPECT_EQ(ShownWindows(installer->Pid()).size(), 2u); // the splash window under the message window
    EXPECT_TRUE(installer->Running()); // until "ОК"

    // "ОК": centred, 30 px high, 31 px above the window's bottom edge.
    const LPARAM ok = MAKELPARAM(message->Width / 2, message->Height - 46);
    PostMessageW(message->Handle, WM_MOUSEMOVE, 0, ok);
    PostMessageW(message->Handle, WM_LBUTTONDOWN, MK_LBUTTON, ok);
    PostMessageW(message->Handle, WM_LBUTTONUP, 0, ok);
    EXPECT_EQ(installer->WaitForExit(), std::optional<DWORD>(1)) << Log();
    EXPECT_EQ(Log(), log); // no line after the last try
    EXPECT_EQ(ReadFile(target_ / "notes.txt"), "");
    EXPECT_FALSE(fs::exists(started_));
}
