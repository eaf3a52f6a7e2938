/*
 * Builds the title bar's commands and forwards each of them to the window service. A command runs
 * its lambda, the lambda calls the public method of the same purpose, and that method hands the
 * call on unchanged.
 */
#include "Launcher.Zelm/ViewModels/HeaderViewModel.h"

#include "Updater.Core/Common/Exceptions.h"

namespace Launcher::Zelm::ViewModels {

using Reactive::ReactiveCommand;

HeaderViewModel::HeaderViewModel(std::shared_ptr<Services::IWindowService> windowService)
    : title_(QStringLiteral("MORVANE LAUNCHER"))
{
    // Tested before the move and before any command exists, so the three forwarding methods can
    // use windowService_ without a null check.
    if (!windowService)
        throw Updater::Core::Common::ArgumentNullException("windowService");
    windowService_ = std::move(windowService);
    minimizeCommand_ = ReactiveCommand<>::Create([this] { Minimize(); }, this);
    closeCommand_ = ReactiveCommand<>::Create([this] { Close(); }, this);
    beginMoveDragCommand_ = ReactiveCommand<Models::PointerPressedArgs>::Create(
        [this](const Models::PointerPressedArgs& args) { BeginMoveDrag(args); }, this);
}

HeaderViewModel::~HeaderViewModel() = default;

void HeaderViewModel::Minimize()
{
    windowService_->Minimize();
}

void HeaderViewModel::Close()
{
    windowService_->Close();
}

void HeaderViewModel::BeginMoveDrag(const Models::PointerPressedArgs& args)
{
    windowService_->BeginMoveDrag(args);
}

} // namespace Launcher::Zelm::ViewModels
