/*
 * Counts activations: the step from zero to one runs the stored blocks into a fresh set of
 * disposables, and the return to zero disposes that set.
 */
#include "Launcher.Zelm/Reactive/ViewModelActivator.h"

namespace Launcher::Zelm::Reactive {

using Updater::Core::Common::Subscription;

void ViewModelActivator::WhenActivated(Block block)
{
    blocks_.push_back(std::move(block));
}

Subscription ViewModelActivator::Activate()
{
    if (++refCount_ == 1) {
        activation_ = std::make_unique<Disposables>();
        for (const auto& block : blocks_)
            block(*activation_);
    }
    // The handle may outlive the activator (a view destroyed after its view model).
    return Subscription([weak = std::weak_ptr<ViewModelActivator*>(self_)] {
        if (auto self = weak.lock())
            (*self)->Deactivate();
    });
}

void ViewModelActivator::Deactivate()
{
    if (refCount_ == 0 || --refCount_ > 0)
        return;
    // Taking the set out of the member first means code reached from Dispose already finds the
    // activator inactive and empty.
    if (auto activation = std::move(activation_))
        activation->Dispose();
}

} // namespace Launcher::Zelm::Reactive
