#pragma once

#include "Launcher.Zelm/Reactive/ViewModelActivator.h"

#include "Updater.Core/Common/Subscription.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace Launcher::Zelm::Views {

// Makes a view activatable: its view model is activated when the view's window opens (or the view
// joins a window that is open) and deactivated when the window closes, the view leaves it or is
// destroyed. The window is the top-level widget above the view, followed through every reparenting
// of the view and of its ancestors; hiding the view or a panel around it inside the window changes
// nothing. A minimised window stays active. Lives as a child of the view.
class ViewActivation final : public QObject {
public:
    using ActivatorOf = std::function<Reactive::ViewModelActivator*()>;

    ViewActivation(QWidget* view, ActivatorOf activatorOf);
    ~ViewActivation() override;

    // The view's data context changed: an active view moves its activation to the new one.
    void DataContextChanged();
    bool IsActive() const noexcept { return activation_.IsActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HookWindow();
    void Activate();
    void Deactivate();

    QWidget* view_;
    ActivatorOf activatorOf_;
    // The view's ancestors up to and including its window, each watched for a new parent.
    std::vector<QPointer<QWidget>> ancestors_;
    QPointer<QWidget> window_;
    bool attached_ = false;
    Updater::Core::Common::Subscription activation_;
};

} // namespace Launcher::Zelm::Views
