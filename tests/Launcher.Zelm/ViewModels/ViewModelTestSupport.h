#pragma once

// Helpers shared by the view-model tests: the bus traffic in sending order, command runs, the
// record files of the argument-recording program, and the log's freedom from secrets.

#include "Launcher.Zelm/Messages/AuthStateChangedMessage.h"
#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Messages/CloseAuthFormMessage.h"
#include "Launcher.Zelm/Messages/CloseSettingsFormMessage.h"
#include "Launcher.Zelm/Messages/OpenAuthFormMessage.h"
#include "Launcher.Zelm/Messages/OpenSettingsFormMessage.h"
#include "Launcher.Zelm/Messages/RequestFullCheckMessage.h"
#include "Launcher.Zelm/Messages/SessionCheckedMessage.h"
#include "Launcher.Zelm/Messages/UpdateFinishedMessage.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/Reactive/DefaultExceptionHandler.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"
#include "Launcher.Zelm/Reactive/ReactiveCommandBase.h"

#include "Support/EventLoop.h"
#include "Support/LogCapture.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QFile>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <source_location>
#include <string>
#include <vector>

namespace LauncherTests {

// Names of the messages sent on the bus while it lives, in sending order.
class BusRecorder {
public:
    BusRecorder()
    {
        using namespace Launcher::Zelm::Messages;
        Record<AuthStateChangedMessage>("AuthStateChanged");
        Record<BusyStateMessage>("BusyState");
        Record<CloseAuthFormMessage>("CloseAuthForm");
        Record<CloseSettingsFormMessage>("CloseSettingsForm");
        Record<OpenAuthFormMessage>("OpenAuthForm");
        Record<OpenSettingsFormMessage>("OpenSettingsForm");
        Record<RequestFullCheckMessage>("RequestFullCheck");
        Record<SessionCheckedMessage>("SessionChecked");
        Record<UpdateFinishedMessage>("UpdateFinished");
        Record<UpdaterInitializedMessage>("UpdaterInitialized");
    }

    std::vector<std::string> Names() const
    {
        std::lock_guard lock(mutex_);
        return names_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        names_.clear();
    }

private:
    template <class T>
    void Record(std::string name)
    {
        subscriptions_.push_back(Launcher::Zelm::Reactive::MessageBus::Current().Listen<T>([this, name](const T&) {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
        }));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<Updater::Core::Common::Subscription> subscriptions_;
};

template <class T>
void Send(const T& message)
{
    Launcher::Zelm::Reactive::MessageBus::Current().SendMessage(message);
}

// Sends and lets the UI-thread listeners run.
template <class T>
void Deliver(const T& message)
{
    Send(message);
    TestSupport::DrainEvents();
}

inline void WaitForEnd(const Launcher::Zelm::Reactive::ReactiveCommandBase& command,
                       const std::source_location& where = std::source_location::current())
{
    TestSupport::WaitUntil([&] { return !command.IsExecuting(); }, "the end of the command's execution", where);
}

// Runs a bound button's click and waits for the execution to end.
inline void Click(Launcher::Zelm::Reactive::ReactiveCommandBase& command,
                  const std::source_location& where = std::source_location::current())
{
    ASSERT_TRUE(command.ExecuteFromView()) << "the command could not execute";
    WaitForEnd(command, where);
}

// Runs the UI thread's loop until the condition holds, looking again at every tick of a timer
// (for conditions outside the process, such as a file another program writes).
inline void WaitUntilTicking(const std::function<bool()>& condition, const std::string& what = "a condition",
                             const std::source_location& where = std::source_location::current())
{
    QTimer tick;
    tick.start(5);
    TestSupport::WaitUntil(condition, what, where);
}

// The argument-recording program's records: one JSON object per line.
inline std::vector<nlohmann::json> ReadRecords(const std::filesystem::path& file)
{
    std::vector<nlohmann::json> records;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            records.push_back(nlohmann::json::parse(line));
    return records;
}

// Waits until the detached program has written its record.
inline std::vector<nlohmann::json> WaitForRecords(const std::filesystem::path& file, std::size_t count = 1,
                                                  const std::source_location& where = std::source_location::current())
{
    WaitUntilTicking(
        [&] {
            std::ifstream in(file);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count;
        },
        std::to_string(count) + " record(s) in " + Updater::Core::Platform::Utf8::FromPath(file), where);
    return ReadRecords(file);
}

// Copies the argument-recording program under another name, runnable.
inline void InstallRecorder(const std::filesystem::path& target)
{
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(ARGS_RECORDER_PATH, target, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

inline void WriteFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Clicks the command and gives the text of the invalid-operation error that escaped it to the
// global handler ("(no error)" when none did).
inline std::string EscapedErrorOf(Launcher::Zelm::Reactive::ReactiveCommandBase& command)
{
    std::exception_ptr escaped;
    const auto previous = Launcher::Zelm::Reactive::DefaultExceptionHandler::Set([&](std::exception_ptr e) { escaped = e; });
    Click(command);
    Launcher::Zelm::Reactive::DefaultExceptionHandler::Set(previous);
    if (!escaped)
        return "(no error)";
    try {
        std::rethrow_exception(escaped);
    } catch (const Updater::Core::Common::InvalidOperationException& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return std::string("(another error) ") + e.what();
    }
}

// The parameter named by the argument-null error that the construction throws.
inline std::string ParamNameOf(const std::function<void()>& make)
{
    try {
        make();
    } catch (const Updater::Core::Common::ArgumentNullException& e) {
        return e.ParamName();
    }
    return "(no error)";
}

inline void ExpectNoSecretLogged(const TestSupport::LogCapture& log, const std::vector<std::string>& secrets)
{
    const std::string text = log.AllText();
    for (const std::string& secret : secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " was logged:\n" << text;
}

} // namespace LauncherTests
