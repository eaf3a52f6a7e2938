#pragma once

#include "Launcher.Zelm/Enums/PipelineState.h"
#include "Launcher.Zelm/Messages/UpdaterInitializedMessage.h"
#include "Launcher.Zelm/Reactive/DecimalMetaType.h"
#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/Services/IVersionService.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include "Updater.Core/Common/Decimal.h"
#include "Updater.Core/Models/UpdaterEvent.h"
#include "Updater.Core/Services/IUpdaterService.h"

#include <QBindable>
#include <QFuture>
#include <QProperty>
#include <QString>

#include <exception>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

namespace Launcher::Zelm::ViewModels {

// The footer's progress block: decides what follows the updater initialisation (self-update,
// start-up check or an offered update), runs the update runs and turns the updater's events into a
// phase and a percentage. Progress events are summed on the publishing threads; only rounded,
// changed percentages are posted to the UI thread.
class FooterViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString ProgressText READ ProgressText WRITE SetProgressText NOTIFY ProgressTextChanged BINDABLE bindableProgressText)
    Q_PROPERTY(QString ProgressPercentage READ ProgressPercentage WRITE SetProgressPercentage NOTIFY ProgressPercentageChanged BINDABLE bindableProgressPercentage)
    Q_PROPERTY(Updater::Core::Common::Decimal ProgressValue READ ProgressValue WRITE SetProgressValue NOTIFY ProgressValueChanged BINDABLE bindableProgressValue)
    Q_PROPERTY(Launcher::Zelm::Enums::PipelineState PipelineState READ PipelineState WRITE SetPipelineState NOTIFY PipelineStateChanged BINDABLE bindablePipelineState)
    Q_PROPERTY(bool IsUpdateButtonEnabled READ IsUpdateButtonEnabled WRITE SetIsUpdateButtonEnabled NOTIFY IsUpdateButtonEnabledChanged BINDABLE bindableIsUpdateButtonEnabled)
    Q_PROPERTY(bool IsUpdateButtonVisible READ IsUpdateButtonVisible WRITE SetIsUpdateButtonVisible NOTIFY IsUpdateButtonVisibleChanged BINDABLE bindableIsUpdateButtonVisible)

public:
    enum class FinishResult : std::int32_t { Success = 0, Error = 1, Cancelled = 2 };

    // Launcher updater version built into this program; a configuration announcing a greater one
    // makes the launcher replace itself.
    static constexpr std::int32_t LauncherUpdaterVersion = 7;

    // What the container does not provide: the program folder (default: the executable's folder)
    // and whether a launcher package may come over plain http (default: the build's setting).
    struct Options {
        std::optional<std::filesystem::path> ProgramFolder;
        bool AllowHttpPackageUrl = DefaultAllowHttpPackageUrl();
    };

    // Null services throw ArgumentNullException naming "updaterService" or "versionService".
    FooterViewModel(std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                    std::shared_ptr<Services::IVersionService> versionService);
    FooterViewModel(std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                    std::shared_ptr<Services::IVersionService> versionService, Options options);
    ~FooterViewModel() override;

    // LauncherAllowHttpPackageUrl of the build.
    static bool DefaultAllowHttpPackageUrl() noexcept;

    QString ProgressText() const { return progressText_.value(); }
    void SetProgressText(const QString& value) { progressText_.setValue(value); }
    QBindable<QString> bindableProgressText() { return &progressText_; }

    QString ProgressPercentage() const { return progressPercentage_.value(); }
    void SetProgressPercentage(const QString& value) { progressPercentage_.setValue(value); }
    QBindable<QString> bindableProgressPercentage() { return &progressPercentage_; }

    // Stores the value, then sets ProgressPercentage to its integer part and "%".
    Updater::Core::Common::Decimal ProgressValue() const { return progressValue_.value(); }
    void SetProgressValue(const Updater::Core::Common::Decimal& value);
    QBindable<Updater::Core::Common::Decimal> bindableProgressValue() { return &progressValue_; }

    // Stores the state, then shows the update button exactly in Idle.
    Enums::PipelineState PipelineState() const { return pipelineState_.value(); }
    void SetPipelineState(Enums::PipelineState value);
    QBindable<Enums::PipelineState> bindablePipelineState() { return &pipelineState_; }

    bool IsUpdateButtonEnabled() const { return isUpdateButtonEnabled_.value(); }
    void SetIsUpdateButtonEnabled(bool value) { isUpdateButtonEnabled_.setValue(value); }
    QBindable<bool> bindableIsUpdateButtonEnabled() { return &isUpdateButtonEnabled_; }

    bool IsUpdateButtonVisible() const { return isUpdateButtonVisible_.value(); }
    void SetIsUpdateButtonVisible(bool value) { isUpdateButtonVisible_.setValue(value); }
    QBindable<bool> bindableIsUpdateButtonVisible() { return &isUpdateButtonVisible_; }

    Reactive::ReactiveCommand<>* UpdateCommand() const noexcept { return updateCommand_; }
    Reactive::ReactiveCommand<>* CancelCommand() const noexcept { return cancelCommand_; }
    Reactive::ReactiveCommand<>* FullCheckCommand() const noexcept { return fullCheckCommand_; }
    Reactive::ReactiveCommand<Messages::UpdaterInitializedMessage>* InitializationCommand() const noexcept
    {
        return initializationCommand_;
    }

    // The operations behind the commands; UI thread.
    QFuture<void> HandleInitializationMessage(const Messages::UpdaterInitializedMessage& message);
    QFuture<void> OnUpdateClicked();
    QFuture<void> OnCancelClicked();
    QFuture<void> ExecuteStartupCheck();
    QFuture<void> ExecuteUpdate();
    QFuture<void> ExecuteFullCheck();
    // Downloads the launcher package, unpacks it into ".selfupdate", starts its "Launcher.exe" as
    // the installer and ends the process. Never fails outward.
    QFuture<void> ExecuteSelfUpdate(const QString& url);

    // Sums of the current run, per phase (the processed ones grow on the publishing threads).
    std::int64_t CheckTotalSize() const noexcept;
    std::int64_t CheckProcessedSize() const noexcept;
    std::int64_t DownloadTotalSize() const noexcept;
    std::int64_t DownloadProcessedSize() const noexcept;
    std::int64_t DecompressTotalSize() const noexcept;
    std::int64_t DecompressProcessedSize() const noexcept;

    const std::filesystem::path& ProgramFolder() const noexcept { return programFolder_; }

signals:
    void ProgressTextChanged();
    void ProgressPercentageChanged();
    void ProgressValueChanged();
    void PipelineStateChanged();
    void IsUpdateButtonEnabledChanged();
    void IsUpdateButtonVisibleChanged();

private:
    struct RunKind;
    struct EventState;

    void CreateTokenSource();
    void SetFinishState(FinishResult result);
    void ThrowIfNotInitialized() const;
    void SetupEventSubscriptions();
    void SetupMessageBusSubscriptions();

    QFuture<void> Run(const RunKind& kind);
    void EndRun(const RunKind& kind, std::exception_ptr error, std::int32_t serverVersion);
    std::int32_t ServerVersion() const;
    void DeleteUpdaterFolder();
    void DeleteSelfUpdateFolder() const;
    void FailSelfUpdate(std::exception_ptr error);

    // processed / total * 100, rounded to the given decimals with ties to even; 0 when total < 1.
    static Updater::Core::Common::Decimal Share(std::int64_t processed, std::int64_t total, int decimals);

    void OnCheckStarted(const Updater::Core::Models::UpdaterEvent& event);
    void OnCheckFinished(const Updater::Core::Models::UpdaterEvent& event);
    void OnDownloadFinished(const Updater::Core::Models::UpdaterEvent& event);
    void OpenPhase(Updater::Core::Models::PipelineType pipeline, std::int64_t totalSize, const QString& text);
    void OnProgress(Updater::Core::Models::PipelineType pipeline, const Updater::Core::Common::Decimal& percentage);

    std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService_;
    std::shared_ptr<Services::IVersionService> versionService_;
    std::filesystem::path programFolder_;
    bool allowHttpPackageUrl_ = false;

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FooterViewModel, QString, progressText_,
        QStringLiteral("Загрузка конфигурации..."), &FooterViewModel::ProgressTextChanged)
    Q_OBJECT_BINDABLE_PROPERTY(FooterViewModel, QString, progressPercentage_, &FooterViewModel::ProgressPercentageChanged)
    Q_OBJECT_BINDABLE_PROPERTY(FooterViewModel, Updater::Core::Common::Decimal, progressValue_,
        &FooterViewModel::ProgressValueChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FooterViewModel, Enums::PipelineState, pipelineState_,
        Enums::PipelineState::Idle, &FooterViewModel::PipelineStateChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FooterViewModel, bool, isUpdateButtonEnabled_, false,
        &FooterViewModel::IsUpdateButtonEnabledChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FooterViewModel, bool, isUpdateButtonVisible_, true,
        &FooterViewModel::IsUpdateButtonVisibleChanged)

    // What the publishing threads share with the view model: the phase mirror, the counters and
    // the progress chains. It outlives the view model while an event is still being handled.
    std::shared_ptr<EventState> events_;

    std::unique_ptr<std::stop_source> tokenSource_;

    Reactive::ReactiveCommand<>* updateCommand_ = nullptr;
    Reactive::ReactiveCommand<>* cancelCommand_ = nullptr;
    Reactive::ReactiveCommand<>* fullCheckCommand_ = nullptr;
    Reactive::ReactiveCommand<Messages::UpdaterInitializedMessage>* initializationCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels
