/*
 * Holds a fixed message text and forwards its close command to the callback given at construction;
 * without a callback, closing does nothing.
 */
#include "Launcher.Zelm/ViewModels/MessageWindowViewModel.h"

namespace Launcher::Zelm::ViewModels {

MessageWindowViewModel::MessageWindowViewModel(QString message, std::function<void()> onClose)
    : message_(std::move(message)), onClose_(std::move(onClose)),
      closeCommand_(Reactive::ReactiveCommand<>::Create([this] { CloseAction(); }, this))
{
}

void MessageWindowViewModel::CloseAction()
{
    if (onClose_)
        onClose_();
}

} // namespace Launcher::Zelm::ViewModels
