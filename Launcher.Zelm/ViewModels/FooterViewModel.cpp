#include "Launcher.Zelm/ViewModels/FooterViewModel.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Launcher::Zelm::ViewModels {

using Updater::Core::Common::Decimal;
using Updater::Core::Common::Tasks;

struct FooterViewModel::RunKind {};
struct FooterViewModel::ProgressChain {};

FooterViewModel::FooterViewModel(std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                                 std::shared_ptr<Services::IVersionService> versionService)
    : FooterViewModel(std::move(updaterService), std::move(versionService), Options{})
{
}

FooterViewModel::FooterViewModel(std::shared_ptr<Updater::Core::Services::IUpdaterService> updaterService,
                                 std::shared_ptr<Services::IVersionService> versionService, Options options)
    : updaterService_(std::move(updaterService)), versionService_(std::move(versionService)),
      allowHttpPackageUrl_(options.AllowHttpPackageUrl)
{
    if (!updaterService_)
        throw Updater::Core::Common::ArgumentNullException("updaterService");
    if (!versionService_)
        throw Updater::Core::Common::ArgumentNullException("versionService");
    programFolder_ = options.ProgramFolder ? *options.ProgramFolder
                                           : QFileInfo(QCoreApplication::applicationDirPath()).filesystemAbsoluteFilePath();
    updateCommand_ = Reactive::ReactiveCommand<>::CreateFromTask([this] { return OnUpdateClicked(); },
        [this] { return IsUpdateButtonEnabled(); }, this);
    cancelCommand_ = Reactive::ReactiveCommand<>::CreateFromTask([this] { return OnCancelClicked(); },
        [this] { return PipelineState() != Enums::PipelineState::Idle && PipelineState() != Enums::PipelineState::Finished; }, this);
    fullCheckCommand_ = Reactive::ReactiveCommand<>::CreateFromTask([this] { return ExecuteFullCheck(); }, this);
    initializationCommand_ = Reactive::ReactiveCommand<Messages::UpdaterInitializedMessage>::CreateFromTask(
        [this](const Messages::UpdaterInitializedMessage& message) { return HandleInitializationMessage(message); }, this);
}

FooterViewModel::~FooterViewModel() = default;

bool FooterViewModel::DefaultAllowHttpPackageUrl() noexcept { return LAUNCHER_ALLOW_HTTP_PACKAGE_URL != 0; }

void FooterViewModel::SetProgressValue(const Decimal& value)
{
    progressValue_.setValue(value);
}

void FooterViewModel::SetPipelineState(Enums::PipelineState value)
{
    pipelineState_.setValue(value);
    SetIsUpdateButtonVisible(value == Enums::PipelineState::Idle);
}

QFuture<void> FooterViewModel::HandleInitializationMessage(const Messages::UpdaterInitializedMessage&) { return Tasks::CompletedTask(); }
QFuture<void> FooterViewModel::OnUpdateClicked() { return Tasks::CompletedTask(); }
QFuture<void> FooterViewModel::OnCancelClicked() { return Tasks::CompletedTask(); }
QFuture<void> FooterViewModel::ExecuteStartupCheck() { return Tasks::CompletedTask(); }
QFuture<void> FooterViewModel::ExecuteUpdate() { return Tasks::CompletedTask(); }
QFuture<void> FooterViewModel::ExecuteFullCheck() { return Tasks::CompletedTask(); }
QFuture<void> FooterViewModel::ExecuteSelfUpdate(const QString&) { return Tasks::CompletedTask(); }

} // namespace Launcher::Zelm::ViewModels
