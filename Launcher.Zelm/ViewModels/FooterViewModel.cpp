#include "Launcher.Zelm/ViewModels/FooterViewModel.h"

#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Messages/RequestFullCheckMessage.h"
#include "Launcher.Zelm/Messages/UpdateFinishedMessage.h"
#include "Launcher.Zelm/Reactive/Continuation.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"
#include "Launcher.Zelm/Reactive/TaskOutcome.h"
#include "Launcher.Zelm/Reactive/UiScheduler.h"
#include "Launcher.Zelm/Util/ProgramFolder.h"

#include "Updater.Core/Common/Cancellation.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/SaturatingMath.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/DirectoryTree.h"
#include "Updater.Core/Platform/FolderLock.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QCoreApplication>

#include <array>
#include <mutex>

namespace Launcher::Zelm::ViewModels {

namespace fs = std::filesystem;
using Phase = Enums::PipelineState;
using Messages::BusyStateMessage;
using Messages::UpdaterInitializedMessage;
using Reactive::MessageBus;
using Updater::Core::Common::Decimal;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::Log;
using Updater::Core::Logging::LogLevel;
using Updater::Core::Logging::LogValue;
using Updater::Core::Models::PipelineType;
using Updater::Core::Models::UpdaterEvent;
using Updater::Core::Models::UpdaterEventType;

namespace {

constexpr std::int64_t Mebibyte = 1048576;

// The arrays in EventState and the size getters rely on Check, Download and Decompress being 0, 1
// and 2.
std::size_t Index(PipelineType pipeline) { return static_cast<std::size_t>(pipeline); }

// The phase in which a pipeline's progress is shown: Check -> Checking, and so on.
Phase PhaseOf(PipelineType pipeline)
{
    // Relies on both enums keeping the same order, with each phase one higher than its pipeline.
    return static_cast<Phase>(static_cast<std::int32_t>(pipeline) + 1);
}

const char* ProgressLine(PipelineType pipeline)
{
    switch (pipeline) {
    case PipelineType::Check: return "Проверка файлов: {ProgressValue}%";
    case PipelineType::Download: return "Загрузка обновлений: {ProgressValue}%";
    case PipelineType::Decompress: return "Распаковка обновлений: {ProgressValue}%";
    }
    return "";
}

// Serves the log line only; the user sees the texts set in SetFinishState.
const char* ResultName(FooterViewModel::FinishResult result)
{
    switch (result) {
    case FooterViewModel::FinishResult::Success: return "Success";
    case FooterViewModel::FinishResult::Error: return "Error";
    case FooterViewModel::FinishResult::Cancelled: return "Cancelled";
    }
    return "?";
}

void Write(LogLevel level, const char* text, std::exception_ptr error = {})
{
    Log::Write(level, {}, error, text, {});
}

// The client folder's lock, taken before a run touches the folder. Another run holding it, of this
// launcher or of another, ends this one before it starts.
std::unique_ptr<Updater::Core::Platform::FolderLock> LockClientFolder(const fs::path& folder)
{
    auto lock = Updater::Core::Platform::FolderLock::TryAcquire(folder);
    if (!lock) {
        const std::string text = Updater::Core::Platform::Utf8::Display(folder);
        Log::Error("Another update run holds the client folder {Directory}; this run changes nothing", text);
        throw Updater::Core::Common::IOException("The client folder '" + text + "' is being updated by another run.");
    }
    return lock;
}

} // namespace

// One kind of update run: its updater operation, log lines and whether it saves the version.
struct FooterViewModel::RunKind {
    LogLevel StartLevel;
    const char* StartLine;
    LogLevel CancelLevel;
    const char* CancelLine;
    const char* ErrorLine;
    const char* SuccessLine; // null: the run neither saves the version nor announces the finish
    // One signature for the three runs, so Run can start them alike; the startup check and the
    // full check ignore clientVersion.
    std::function<QFuture<void>(Updater::Core::Services::IUpdaterService& updater, const std::string& folder,
                                std::int32_t clientVersion, std::stop_token token)>
        Operation;
};

// The state the publishing threads share with the view model. Owner is used only on the UI thread
// and only while Active holds; the view model clears Active before it goes.
struct FooterViewModel::EventState {
    struct Chain {
        std::mutex Mutex; // the distinct-until-changed stage lets one call through at a time
        // Empty before the first percentage, so even a first value of 0 is posted.
        std::optional<Decimal> Last;
    };

    std::atomic<bool> Active{true};
    FooterViewModel* Owner = nullptr;
    // Copy of the pipeline state for the publishing threads, written by SetPipelineState; the
    // bindable property is left to the UI thread.
    std::atomic<Phase> State{Phase::Idle};
    // Both arrays are indexed by Index(pipeline) and hold the bytes expected and the bytes done so
    // far.
    std::array<std::atomic<std::int64_t>, 3> Totals{};
    std::array<std::atomic<std::int64_t>, 3> Processed{};
    std::array<Chain, 3> Chains;

    // Runs the work on the UI thread while the view model lives.
    void Post(const std::shared_ptr<EventState>& self, std::function<void(FooterViewModel&)> work)
    {
        // The lambda owns a share of the state, so Active can still be read after the view model
        // is gone. It is tested when the work runs, not when it is posted, because the view model
        // may go in between.
        Reactive::UiScheduler::Post([self, work = std::move(work)] {
            if (self->Active.load())
                work(*self->Owner);
        });
    }

    // Lets the next run count from zero; the publishing threads only ever add to Processed.
    void Reset()
    {
        for (auto& total : Totals)
            total.store(0);
        for (auto& processed : Processed)
            processed.store(0);
    }
};

Decimal FooterViewModel::Share(std::int64_t processed, std::int64_t total, int decimals)
{
    if (total < 1)
        return Decimal(0);
    return (Decimal(processed) / Decimal(total) * Decimal(100)).Round(decimals);
}

FooterViewModel::FooterViewModel(std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                                 std::shared_ptr<Services::IVersionService> versionService)
    : FooterViewModel(std::move(updaterService), std::move(versionService), Options{})
{
}

FooterViewModel::FooterViewModel(std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                                 std::shared_ptr<Services::IVersionService> versionService, Options options)
    : updaterService_(std::move(updaterService)), versionService_(std::move(versionService)),
      allowHttpPackageUrl_(options.AllowHttpPackageUrl), events_(std::make_shared<EventState>())
{
    if (!updaterService_)
        throw Updater::Core::Common::ArgumentNullException("updaterService");
    if (!versionService_)
        throw Updater::Core::Common::ArgumentNullException("versionService");
    programFolder_ = options.ProgramFolder.value_or(Util::ProgramFolder::Path());
    events_->Owner = this;

    updateCommand_ = Reactive::ReactiveCommand<>::CreateFromTask([this] { return OnUpdateClicked(); },
        [this] { return IsUpdateButtonEnabled(); }, this);
    cancelCommand_ = Reactive::ReactiveCommand<>::CreateFromTask([this] { return OnCancelClicked(); },
        [this] {
            const auto state = PipelineState();
            return state != Phase::Idle && state != Phase::Finished;
        },
        this);
    fullCheckCommand_ = Reactive::ReactiveCommand<>::CreateFromTask([this] { return ExecuteFullCheck(); }, this);
    initializationCommand_ = Reactive::ReactiveCommand<UpdaterInitializedMessage>::CreateFromTask(
        [this](const UpdaterInitializedMessage& message) { return HandleInitializationMessage(message); }, this);

    // Writes that bypass the setter (a view binding both ways) still update the percentage text.
    connect(this, &FooterViewModel::ProgressValueChanged, this, [this] {
        SetProgressPercentage(QString::fromStdString(ProgressValue().Floor().Round(0).ToString()) + QLatin1Char('%'));
    });

    SetupEventSubscriptions();
    SetupMessageBusSubscriptions();
}

FooterViewModel::~FooterViewModel()
{
    // Posted work that runs after this point skips Owner, which is about to dangle.
    events_->Active.store(false);
}

bool FooterViewModel::DefaultAllowHttpPackageUrl() noexcept { return LAUNCHER_ALLOW_HTTP_PACKAGE_URL != 0; }

// Floor instead of rounding shows 99.9 as 99%, so 100% does not appear before the value is
// reached.
void FooterViewModel::SetProgressValue(const Decimal& value)
{
    progressValue_.setValue(value);
    SetProgressPercentage(QString::fromStdString(value.Floor().Round(0).ToString()) + QLatin1Char('%'));
}

// Keeps three things in step: the bindable property, the atomic copy that publishing threads
// compare against, and the update button, which is shown only in Idle.
void FooterViewModel::SetPipelineState(Phase value)
{
    pipelineState_.setValue(value);
    events_->State.store(value);
    SetIsUpdateButtonVisible(value == Phase::Idle);
}

std::int64_t FooterViewModel::CheckTotalSize() const noexcept { return events_->Totals[0].load(); }
std::int64_t FooterViewModel::CheckProcessedSize() const noexcept { return events_->Processed[0].load(); }
std::int64_t FooterViewModel::DownloadTotalSize() const noexcept { return events_->Totals[1].load(); }
std::int64_t FooterViewModel::DownloadProcessedSize() const noexcept { return events_->Processed[1].load(); }
std::int64_t FooterViewModel::DecompressTotalSize() const noexcept { return events_->Totals[2].load(); }
std::int64_t FooterViewModel::DecompressProcessedSize() const noexcept { return events_->Processed[2].load(); }

// ---- decision after the initialisation -------------------------------------------------------

QFuture<void> FooterViewModel::HandleInitializationMessage(const UpdaterInitializedMessage& message)
{
    // The outcomes are tried in a fixed order: without updater data nothing starts, a newer
    // launcher goes before any work on the client, and only then do the client versions count.
    if (!message.IsInitialized) {
        SetProgressText(QStringLiteral("Не удалось загрузить информацию об обновлениях."));
        SetIsUpdateButtonEnabled(false);
        return Tasks::CompletedTask();
    }

    const std::optional<std::string> url = updaterService_->ConfigurationService()->GetUpdaterUrl();
    // Without a configured address, a newer UpdaterVersion is passed over and the client decision
    // below applies.
    if (message.UpdaterVersion > LauncherUpdaterVersion && url.has_value())
        return ExecuteSelfUpdate(QString::fromStdString(*url));

    // With current 5 and latest 7 the button is enabled and the launcher waits for a click. With 7
    // and 7, or 8 and 7, the startup check begins at once.
    const bool older = message.CurrentVersion < message.LatestVersion;
    SetIsUpdateButtonEnabled(older);
    if (!older)
        return ExecuteStartupCheck();
    SetProgressText(QStringLiteral("Доступны обновления. Нажмите кнопку для их установки."));
    return Tasks::CompletedTask();
}

QFuture<void> FooterViewModel::OnUpdateClicked()
{
    ThrowIfNotInitialized();
    // A client without a saved version counts as 0, so against server version 7 it gets an update.
    // Equal versions get the startup check, which saves no version.
    const std::int32_t client = versionService_->CurrentVersion().value_or(0);
    if (client == ServerVersion())
        return ExecuteStartupCheck();
    return ExecuteUpdate();
}

QFuture<void> FooterViewModel::OnCancelClicked()
{
    // There is nothing to stop before the first run, and a second click during the same run has no
    // effect. The request is only a signal: the run closes later, when its operation ends and
    // EndRun sees the cancellation.
    if (!tokenSource_ || tokenSource_->stop_requested())
        return Tasks::CompletedTask();
    // Stop callbacks run inside request_stop, so the request has completed when it returns.
    tokenSource_->request_stop();
    Log::Debug("Отмена текущего процесса обновления.");
    return Tasks::CompletedTask();
}

void FooterViewModel::ThrowIfNotInitialized() const
{
    if (!updaterService_) {
        Log::Error("UpdaterService is not initialized.");
        throw Updater::Core::Common::InvalidOperationException("UpdaterService is not initialized.");
    }
}

// A stop_source cannot be reset after request_stop, so each run gets its own; with a shared one, a
// cancelled run would hand the next one a token that is already stopped.
void FooterViewModel::CreateTokenSource()
{
    tokenSource_ = std::make_unique<std::stop_source>();
}

std::int32_t FooterViewModel::ServerVersion() const
{
    const auto& list = updaterService_->ConfigurationService()->VersionsList();
    // No version list gives 0, the same number that stands for a client without a saved version.
    return list ? list->CurrentVersion : 0;
}

// ---- the three runs --------------------------------------------------------------------------

QFuture<void> FooterViewModel::ExecuteStartupCheck()
{
    // Static, here and in the next two methods, because Run's continuations keep a reference to
    // kind after the method has returned.
    static const RunKind kind{LogLevel::Debug, "Начало процесса проверки обновлений при запуске.", LogLevel::Debug,
        "Стартовая проверка обновлений была отменена пользователем.", "Ошибка при выполнении стартовой проверки.",
        nullptr, [](auto& updater, const std::string& folder, std::int32_t, std::stop_token token) {
            return updater.ExecuteStartupCheck(folder, token);
        }};
    return Run(kind);
}

QFuture<void> FooterViewModel::ExecuteUpdate()
{
    static const RunKind kind{LogLevel::Information, "Начало процесса обновления.", LogLevel::Information,
        "Процесс обновления был отменен пользователем.", "Ошибка при выполнении обновления.",
        "Обновление успешно завершено. Текущая версия: {CurrentVersion}",
        [](auto& updater, const std::string& folder, std::int32_t clientVersion, std::stop_token token) {
            return updater.ExecuteUpdate(folder, clientVersion, token);
        }};
    return Run(kind);
}

QFuture<void> FooterViewModel::ExecuteFullCheck()
{
    static const RunKind kind{LogLevel::Information, "Начало полной проверки обновлений.", LogLevel::Information,
        "Полная проверка обновлений была отменена пользователем.", "Ошибка при выполнении полной проверки обновлений.",
        "Полная проверка обновлений успешно завершена. Текущая версия: {CurrentVersion}",
        [](auto& updater, const std::string& folder, std::int32_t, std::stop_token token) {
            // Passes 0 in place of the saved version, as ExecuteUpdate does for a client that has
            // none.
            return updater.ExecuteUpdate(folder, 0, token);
        }};
    return Run(kind);
}

QFuture<void> FooterViewModel::Run(const RunKind& kind)
{
    Write(kind.StartLevel, kind.StartLine);

    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> result = done->future();
    done->start();
    // The client folder's lock, held until the run has ended (".updater" deleted after a success).
    auto folderLock = std::make_shared<std::unique_ptr<Updater::Core::Platform::FolderLock>>();
    // The end comes after whatever the updater's events have already posted to the UI thread, so
    // the finish state is the last one shown. Dropped (the run's task cancelled, the lock released)
    // if the view model goes first.
    auto end = [this, &kind, done, folderLock](std::exception_ptr error, std::int32_t serverVersion) {
        QMetaObject::invokeMethod(this, [this, &kind, done, folderLock, error, serverVersion] {
            EndRun(kind, error, serverVersion);
            folderLock->reset();
            done->finish();
        }, Qt::QueuedConnection);
    };

    QFuture<void> operation;
    try {
        CreateTokenSource();
        SetPipelineState(Phase::Idle);
        MessageBus::Current().SendMessage(BusyStateMessage{true});
        *folderLock = LockClientFolder(programFolder_);
        operation = kind.Operation(*updaterService_, Updater::Core::Platform::Utf8::FromPath(programFolder_),
                                   versionService_->CurrentVersion().value_or(0), tokenSource_->get_token());
    } catch (...) {
        end(std::current_exception(), 0);
        return result;
    }

    Reactive::Continuation::Then(this, operation, [this, &kind, end](QFuture<void> finished) {
        try {
            Reactive::TaskOutcome::Of(finished);
        } catch (...) {
            end(std::current_exception(), 0);
            return;
        }
        const std::int32_t server = ServerVersion();
        if (kind.SuccessLine == nullptr) {
            end(nullptr, server);
            return;
        }
        QFuture<void> save;
        try {
            save = versionService_->SaveCurrentVersion(server);
        } catch (...) {
            end(std::current_exception(), server);
            return;
        }
        Reactive::Continuation::Then(this, save, [end, server](QFuture<void> saved) {
            try {
                Reactive::TaskOutcome::Of(saved);
            } catch (...) {
                end(std::current_exception(), server);
                return;
            }
            end(nullptr, server);
        });
    });
    return result;
}

void FooterViewModel::EndRun(const RunKind& kind, std::exception_ptr error, std::int32_t serverVersion)
{
    if (!error) {
        try {
            SetFinishState(FinishResult::Success);
            if (kind.SuccessLine != nullptr) {
                Log::Information(kind.SuccessLine, serverVersion);
                MessageBus::Current().SendMessage(Messages::UpdateFinishedMessage{});
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error) {
        if (Updater::Core::Common::IsCancellation(error)) {
            Write(kind.CancelLevel, kind.CancelLine);
            SetFinishState(FinishResult::Cancelled);
        } else {
            Write(LogLevel::Error, kind.ErrorLine, error);
            SetFinishState(FinishResult::Error);
        }
    }
    MessageBus::Current().SendMessage(BusyStateMessage{false});
}

void FooterViewModel::SetFinishState(FinishResult result)
{
    // UI thread (every run ends there): the finish is shown and its result logged before the
    // updater's folder goes.
    SetPipelineState(Phase::Finished);
    events_->Reset();
    SetProgressValue(result == FinishResult::Success ? Decimal(100) : Decimal(0));
    SetIsUpdateButtonEnabled(result != FinishResult::Success);
    switch (result) {
    case FinishResult::Success: SetProgressText(QStringLiteral("Обновление завершено.")); break;
    case FinishResult::Error: SetProgressText(QStringLiteral("Произошла ошибка при проверке обновлений.")); break;
    case FinishResult::Cancelled: SetProgressText(QStringLiteral("Обновление отменено.")); break;
    }
    Log::Information("Обновление завершено. Результат: {Result}", ResultName(result));

    if (result == FinishResult::Success)
        DeleteUpdaterFolder();
}

void FooterViewModel::DeleteUpdaterFolder()
{
    const fs::path temp = programFolder_ / ".updater";
    try {
        using Updater::Core::Platform::DirectoryTree;
        if (DirectoryTree::Kind(temp) == DirectoryTree::EntryKind::None)
            return;
        DirectoryTree::RemoveAll(temp); // a link in its place goes itself, its target stays
        Log::Debug("Временная директория обновления удалена: {TempDirectory}", temp);
    } catch (...) {
        Log::Error(std::current_exception(), "Не удалось удалить временную директорию обновления: {TempDirectory}", temp);
    }
}

// ---- the updater's events --------------------------------------------------------------------

void FooterViewModel::SetupEventSubscriptions()
{
    auto& stream = updaterService_->Events();
    const auto state = events_;
    using Handler = void (FooterViewModel::*)(const UpdaterEvent&);

    // Phase switches: filtered on the publishing thread, handled on the UI thread.
    const auto phase = [&stream, state](UpdaterEventType type, PipelineType pipeline, Handler handler) {
        return stream.Subscribe([state, type, pipeline, handler](const UpdaterEvent& event) {
            if (event.EventType != type || event.PipelineType != pipeline)
                return;
            state->Post(state, [event, handler](FooterViewModel& vm) { (vm.*handler)(event); });
        });
    };

    // Progress chains: sum, percentage and distinct on the publishing thread; the UI thread logs
    // and moves the bar forward.
    const auto progress = [&stream, state](PipelineType pipeline) {
        return stream.Subscribe([state, pipeline](const UpdaterEvent& event) {
            if (event.EventType != UpdaterEventType::PipelineProgress || event.PipelineType != pipeline)
                return;
            const std::size_t i = Index(pipeline);
            const std::int64_t processed =
                Updater::Core::Common::SaturatingMath::AddTo(state->Processed[i], event.ProcessedSize);
            if (state->State.load() != PhaseOf(pipeline))
                return;
            const std::int64_t total = state->Totals[i].load();
            const Decimal percentage = total <= 0 ? Decimal(0) : Share(processed, total, 1);
            auto& chain = state->Chains[i];
            std::lock_guard lock(chain.Mutex);
            if (chain.Last.has_value() && *chain.Last == percentage)
                return;
            chain.Last = percentage;
            // Posted under the lock, so this chain's percentages reach the UI thread in order.
            state->Post(state, [pipeline, percentage](FooterViewModel& vm) { vm.OnProgress(pipeline, percentage); });
        });
    };

    Disposables().Add(phase(UpdaterEventType::PipelineStart, PipelineType::Check, &FooterViewModel::OnCheckStarted));
    Disposables().Add(phase(UpdaterEventType::PipelineFinish, PipelineType::Check, &FooterViewModel::OnCheckFinished));
    Disposables().Add(phase(UpdaterEventType::PipelineFinish, PipelineType::Download, &FooterViewModel::OnDownloadFinished));
    Disposables().Add(progress(PipelineType::Check));
    Disposables().Add(progress(PipelineType::Download));
    Disposables().Add(progress(PipelineType::Decompress));
    // Calls already posted are dropped once the subscriptions have ended.
    Disposables().Add([state] { state->Active.store(false); });
}

void FooterViewModel::OnCheckStarted(const UpdaterEvent& event)
{
    // Whole mebibytes, rounded down: 5767168 bytes are logged as 5.
    Log::Information("Начало проверки файлов: {TotalSize} мб", event.TotalSize / Mebibyte);
    // Run has just set Idle for a new run; a start event in any other phase is logged and changes
    // nothing.
    if (PipelineState() != Phase::Idle)
        return;
    SetPipelineState(Phase::Checking);
    events_->Totals[Index(PipelineType::Check)].store(event.TotalSize);
    SetProgressText(QStringLiteral("Проверка файлов..."));
    SetProgressValue(Decimal(0));
}

void FooterViewModel::OnCheckFinished(const UpdaterEvent& event)
{
    Log::Information("Проверка файлов завершена: {TotalSize} мб", event.TotalSize / Mebibyte);
    OpenPhase(PipelineType::Download, event.TotalSize, QStringLiteral("Загрузка обновлений..."));
}

void FooterViewModel::OnDownloadFinished(const UpdaterEvent& event)
{
    Log::Information("Загрузка обновлений завершена: {TotalSize} мб", event.TotalSize / Mebibyte);
    OpenPhase(PipelineType::Decompress, event.TotalSize, QStringLiteral("Распаковка обновлений..."));
}

void FooterViewModel::OpenPhase(PipelineType pipeline, std::int64_t totalSize, const QString& text)
{
    const std::size_t i = Index(pipeline);
    events_->Totals[i].store(totalSize);
    // Accepted from every earlier phase, never from this one or a later one.
    if (PipelineState() >= PhaseOf(pipeline))
        return;
    SetPipelineState(PhaseOf(pipeline));
    SetProgressText(text);
    SetProgressValue(Share(events_->Processed[i].load(), totalSize, 0));
}

void FooterViewModel::OnProgress(PipelineType pipeline, const Decimal& percentage)
{
    Log::Debug(ProgressLine(pipeline), percentage);
    // Sums are taken outside the chain's lock, so a smaller percentage can arrive after a larger
    // one; the bar skips it. Percentages of a phase that is not current are only logged.
    if (PipelineState() == PhaseOf(pipeline) && percentage > ProgressValue())
        SetProgressValue(percentage);
}

// ---- the bus ---------------------------------------------------------------------------------

void FooterViewModel::SetupMessageBusSubscriptions()
{
    auto& bus = MessageBus::Current();
    // The command passes the message to HandleInitializationMessage, which decides whether a run,
    // a self-update or nothing follows.
    Disposables().Add(bus.ListenOnUiThread<UpdaterInitializedMessage>(
        [this](const UpdaterInitializedMessage& message) { initializationCommand_->TryExecute(message); }));
    Disposables().Add(bus.ListenOnUiThread<Messages::RequestFullCheckMessage>(
        [this](const Messages::RequestFullCheckMessage&) { fullCheckCommand_->Execute(); }));
}

} // namespace Launcher::Zelm::ViewModels
