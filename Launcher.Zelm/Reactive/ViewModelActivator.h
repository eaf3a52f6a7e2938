#pragma once

#include "Launcher.Zelm/Reactive/Disposables.h"

#include "Updater.Core/Common/Subscription.h"

#include <functional>
#include <memory>
#include <vector>

namespace Launcher::Zelm::Reactive {

// Runs a view model's activation blocks when its first view activates it and disposes what they
// added when the last one deactivates it. UI thread only.
class ViewModelActivator {
public:
    using Block = std::function<void(Disposables& activation)>;

    // Registers a block run on every activation.
    void WhenActivated(Block block);

    // Activates; the handle deactivates when disposed. Activations nest: the blocks run on the
    // first, the activation's disposables are disposed when the last handle is disposed.
    [[nodiscard]] Updater::Core::Common::Subscription Activate();

    bool IsActive() const noexcept { return refCount_ > 0; }

private:
    void Deactivate();

    std::vector<Block> blocks_;
    std::unique_ptr<Disposables> activation_;
    int refCount_ = 0;
    std::shared_ptr<ViewModelActivator*> self_ = std::make_shared<ViewModelActivator*>(this);
};

} // namespace Launcher::Zelm::Reactive
