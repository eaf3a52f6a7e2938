/*
 * Puts the test in control of when the services answer. A view model starts a run on FakeUpdater
 * and gets a future that stays open; the test reads the recorded call, publishes events and then
 * settles the run. The updater shares its FakeConfiguration with the test, so values set there are
 * what the view model reads through ConfigurationService(). The recorded values have no lock,
 * except in BusRecorder, so the other doubles are to be called and read on one thread.
 */
#pragma once

// Hand-written doubles for the footer and main window view models: an updater service whose runs
// the test finishes and whose events the test publishes, a configuration held in memory, version,
// auth and window services that record what they were asked, and recorders of bus messages.

#include "Launcher.Zelm/Reactive/MessageBus.h"
#include "Launcher.Zelm/Services/IAuthService.h"
#include "Launcher.Zelm/Services/IVersionService.h"
#include "Launcher.Zelm/Services/IWindowService.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Services/IConfigurationService.h"
#include "Updater.Core/Services/IUpdaterService.h"

#include <QPromise>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace UpdateRoadTests {

// Its public fields are the answers, and a test may change them between calls. Nothing is loaded:
// InitializeAsync leaves them as they are, so the configuration and the version list are absent
// until the test sets them.
class FakeConfiguration final : public Updater::Core::Services::IConfigurationService {
public:
    std::optional<Updater::Core::Models::UpdaterConfiguration> ConfigurationValue;
    std::optional<Updater::Core::Models::Versions::VersionsList> VersionsListValue;
    std::optional<std::string> UpdaterUrl;
    bool ThrowFromGetUpdaterUrl = false;
    bool ThrowFromInitialize = false;
    int GetUpdaterUrlCalls = 0;

    // emplace() starts a new list, so whatever a test had put in VersionsListValue before is
    // dropped and only the version is set.
    void SetServerVersion(std::int32_t version) { VersionsListValue.emplace().CurrentVersion = version; }

    const std::optional<Updater::Core::Models::UpdaterConfiguration>& Configuration() const override
    {
        return ConfigurationValue;
    }
    const std::optional<Updater::Core::Models::Versions::VersionsList>& VersionsList() const override
    {
        return VersionsListValue;
    }
    const std::map<std::int32_t, Updater::Core::Models::Versions::PatchVersion>& PatchLists() const override
    {
        return lists_;
    }
    QFuture<bool> InitializeAsync(std::optional<std::string>) override
    {
        // Thrown by the call itself, not stored in the future, so the caller meets it before it
        // has anything to await.
        if (ThrowFromInitialize)
            throw Updater::Core::Common::InvalidOperationException("configuration already loading");
        return Updater::Core::Common::Tasks::FromResult(true);
    }
    std::string GetNextServer(std::int32_t& index) override
    {
        index = 0;
        return {};
    }
    bool CanRange(std::optional<std::string_view>) const override { return false; }
    std::vector<Updater::Core::Models::Patches::PatchFile> CreateStartupCheckList() const override { return {}; }
    std::vector<QRegularExpression> CreateSoftCheckRegexes() const override { return {}; }
    Updater::Core::Models::StartupArgs GetStartupArgs() const override { return {}; }
    std::optional<std::string> GetUpdaterUrl() override
    {
        // Counted before the throw, so failed attempts are in the number too.
        ++GetUpdaterUrlCalls;
        if (ThrowFromGetUpdaterUrl)
            throw Updater::Core::Common::InvalidOperationException("No servers available");
        return UpdaterUrl;
    }

private:
    std::map<std::int32_t, Updater::Core::Models::Versions::PatchVersion> lists_;
};

// Each run stays open until the test ends it; its events are whatever the test publishes.
class FakeUpdater final : public Updater::Core::Services::IUpdaterService {
public:
    // What one run was started with. A startup check has no version and records -1. The token is a
    // copy but shares its state with the caller's stop source, so a stop requested later can still
    // be seen here.
    struct Call {
        bool StartupCheck = false;
        std::int32_t FromVersion = -1;
        std::stop_token Token;
    };

    // The same object is held under two types: ConfigurationService() returns a reference to a
    // pointer to the interface, which has to be a member to outlive the call, and the test needs
    // the fake's own fields. configuration_ is declared first, so it copies the pointer before
    // fake_ moves it away.
    explicit FakeUpdater(std::shared_ptr<FakeConfiguration> configuration = std::make_shared<FakeConfiguration>())
        : configuration_(configuration), fake_(std::move(configuration))
    {
    }

    QFuture<void> ExecuteStartupCheck(std::optional<std::string>, std::stop_token token) override
    {
        return Begin({true, -1, token});
    }
    QFuture<void> ExecuteUpdate(std::optional<std::string>, std::int32_t fromVersion, std::stop_token token) override
    {
        return Begin({false, fromVersion, token});
    }
    Updater::Core::Common::Subject<Updater::Core::Models::UpdaterEvent>& Events() override { return events_; }
    const std::shared_ptr<Updater::Core::Services::IConfigurationService>& ConfigurationService() const override
    {
        return configuration_;
    }

    // For setting up answers; changes are seen through ConfigurationService() at once, as both
    // lead to one object.
    FakeConfiguration& Configuration() { return *fake_; }
    const std::vector<Call>& Calls() const { return calls_; }

    // Ends the latest run: normally, with the error, or cancelled when its token was stopped.
    void Finish(std::exception_ptr error = {})
    {
        // A run must be open, since back() on an empty vector is undefined. The latest goes first:
        // with two open, the first call ends the second run. The promise leaves the list before it
        // is settled, so code that reacts by starting a new run finds the list in order.
        auto promise = std::move(open_.back());
        open_.pop_back();
        // An error alone does not finish the future; finish() has to follow in both cases, or a
        // waiting caller would not return.
        if (error)
            promise->setException(error);
        promise->finish();
    }
    void FinishCancelledIfRequested()
    {
        // Looks at the last call made, while Finish() ends the last run still open. The two are
        // the same as long as the latest run has not ended, because calls_ keeps finished runs and
        // open_ does not.
        if (calls_.back().Token.stop_requested())
            Finish(std::make_exception_ptr(Updater::Core::Common::OperationCanceledException()));
        else
            Finish();
    }

    void Publish(Updater::Core::Models::UpdaterEventType type, Updater::Core::Models::PipelineType pipeline,
                 std::int64_t totalSize, std::int64_t processedSize = 0)
    {
        // Fields that are not set here keep their defaults. No run has to be open, so a test can
        // also send an event before a run starts or after it ended.
        Updater::Core::Models::UpdaterEvent event;
        event.EventType = type;
        event.PipelineType = pipeline;
        event.TotalSize = totalSize;
        event.ProcessedSize = processedSize;
        events_.OnNext(event);
    }

private:
    QFuture<void> Begin(Call call)
    {
        calls_.push_back(std::move(call));
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        // Keeping the promise is what holds the run open: a QPromise destroyed before finish()
        // cancels its future. It is started first, so the caller receives a future that is already
        // running.
        open_.push_back(promise);
        return promise->future();
    }

    std::shared_ptr<Updater::Core::Services::IConfigurationService> configuration_;
    std::shared_ptr<FakeConfiguration> fake_;
    Updater::Core::Common::Subject<Updater::Core::Models::UpdaterEvent> events_;
    std::vector<Call> calls_;
    std::vector<std::shared_ptr<QPromise<void>>> open_;
};

// Only the version is kept. The language setters drop their value and the getters report none, so
// a test cannot follow a language through this class.
class FakeVersionService final : public Launcher::Zelm::Services::IVersionService {
public:
    std::optional<std::int32_t> Version;
    bool FailSave = false;
    std::vector<std::int32_t> Saved;

    std::optional<std::int32_t> CurrentVersion() const override { return Version; }
    std::optional<Launcher::Zelm::Enums::Languages> LauncherLanguage() const override { return {}; }
    void SetLauncherLanguage(std::optional<Launcher::Zelm::Enums::Languages>) override {}
    std::optional<Launcher::Zelm::Enums::Languages> ClientLanguage() const override { return {}; }
    void SetClientLanguage(std::optional<Launcher::Zelm::Enums::Languages>) override {}
    QFuture<void> InitAsync() override { return Updater::Core::Common::Tasks::CompletedTask(); }
    QFuture<void> SaveSettings() override { return Updater::Core::Common::Tasks::CompletedTask(); }
    // Saves on the calling thread: the test reads Saved and Version without a lock, and a pool
    // thread's writes would reach it only through Qt's futures, which ThreadSanitizer cannot see.
    QFuture<void> SaveCurrentVersion(std::int32_t version) override
    {
        // The failure travels in the future, unlike the throwing calls of FakeConfiguration, and
        // comes before any change: Saved and Version stay as they were.
        if (FailSave)
            return Updater::Core::Common::Tasks::FromException<void>(
                std::make_exception_ptr(Updater::Core::Common::IOException("version.dat cannot be written")));
        // Every successful save is added, repeated versions too, so saving 5 twice gives {5, 5}
        // while Version is 5.
        Saved.push_back(version);
        Version = version;
        return Updater::Core::Common::Tasks::CompletedTask();
    }
    QFuture<void> EnsureClientLanguage() override { return Updater::Core::Common::Tasks::CompletedTask(); }
};

// The answers do not depend on each other: LoginAsync succeeds for any input but does not set
// User, and LogoutAsync does not clear it. The test decides who is signed in by assigning User.
class FakeAuthService final : public Launcher::Zelm::Services::IAuthService {
public:
    std::shared_ptr<const Launcher::Zelm::Models::User> User;
    Launcher::Zelm::Enums::CheckSessionResultType SessionResult = Launcher::Zelm::Enums::CheckSessionResultType::Success;
    int CheckSessionCalls = 0;

    std::shared_ptr<const Launcher::Zelm::Models::User> CurrentUser() const override { return User; }
    QFuture<void> InitAsync() override { return Updater::Core::Common::Tasks::CompletedTask(); }
    QFuture<Launcher::Zelm::Enums::AuthentificationResultType> LoginAsync(std::string, std::string) override
    {
        return Updater::Core::Common::Tasks::FromResult(Launcher::Zelm::Enums::AuthentificationResultType::Success);
    }
    QFuture<Launcher::Zelm::Enums::CheckSessionResultType> CheckSessionAsync() override
    {
        ++CheckSessionCalls;
        // Copied before the task starts, so the work passed to Run() holds its own value and does
        // not read a field the test may be changing.
        const auto result = SessionResult;
        return Updater::Core::Common::Tasks::Run([result] { return result; });
    }
    QFuture<Launcher::Zelm::Models::TokenResult> GetTokenAsync() override
    {
        return Updater::Core::Common::Tasks::FromResult(Launcher::Zelm::Models::TokenResult{});
    }
    QFuture<void> LogoutAsync() override { return Updater::Core::Common::Tasks::CompletedTask(); }
};

// Records the texts it was asked to show; the windows never close.
class FakeWindowService final : public Launcher::Zelm::Services::IWindowService {
public:
    std::vector<QString> Shown;

    void SetWindow(QObject*) override {}
    void Minimize() override {}
    void Close() override {}
    QFuture<void> ShowMessageWindow(const QString& message, std::function<void()>) override
    {
        Shown.push_back(message);
        QPromise<void> never;
        never.start();
        return never.future();
    }
    void BeginMoveDrag(const Launcher::Zelm::Models::PointerPressedArgs&) override {}
};

// The parameter named by the ArgumentNullException that make throws, or "no error".
template <class F>
std::string NullParameterOf(F make)
{
    // Only this one exception type is turned into a result. Any other passes through and fails the
    // test, and is not mistaken for "no error".
    try {
        make();
    } catch (const Updater::Core::Common::ArgumentNullException& e) {
        return e.ParamName();
    }
    return "no error";
}

// The names of the bus messages of the given types, in the order they were sent.
class BusRecorder {
public:
    // Pairs the types with the names by position: Of<A, B>({"a", "b"}) reports A as "a" and B as
    // "b". The comma fold runs from left to right, so i++ is well ordered; too few names make at()
    // throw, and extra ones are ignored. The handlers hold the recorder's address, so it is
    // created on the heap and does not move.
    template <class... T>
    static std::unique_ptr<BusRecorder> Of(const std::vector<std::string>& names)
    {
        auto recorder = std::make_unique<BusRecorder>();
        std::size_t i = 0;
        (recorder->Listen<T>(names.at(i++)), ...);
        return recorder;
    }

    template <class T>
    void Listen(std::string name)
    {
        subscriptions_.push_back(Launcher::Zelm::Reactive::MessageBus::Current().Listen<T>(
            [this, name](const T& message) {
                std::lock_guard lock(mutex_);
                // Chosen at compile time for each message type: one with an IsBusy member is
                // recorded with its value, such as "busy(true)" for the name "busy", and others
                // need no such member to compile.
                if constexpr (requires { message.IsBusy; })
                    sent_.push_back(name + (message.IsBusy ? "(true)" : "(false)"));
                else
                    sent_.push_back(name);
            }));
    }

    std::vector<std::string> Sent() const
    {
        // Returns a copy made under the lock, so a message arriving meanwhile cannot change the
        // list while the test compares it.
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> sent_;
    // Declared last and so destroyed first, while the mutex and the list that the handlers use
    // still exist.
    std::vector<Updater::Core::Common::Subscription> subscriptions_;
};

} // namespace UpdateRoadTests
