#include "Launcher.Zelm/Views/ViewActivation.h"

#include <QEvent>

namespace Launcher::Zelm::Views {

ViewActivation::ViewActivation(QWidget* view, ActivatorOf activatorOf)
    : QObject(view), view_(view), activatorOf_(std::move(activatorOf))
{
    view_->installEventFilter(this);
    HookWindow();
}

ViewActivation::~ViewActivation()
{
    activation_.Dispose();
}

void ViewActivation::DataContextChanged()
{
    // Before the window is shown there is nothing to move; Activate asks for the current activator
    // later.
    if (!attached_)
        return;
    Deactivate();
    Activate();
}

bool ViewActivation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        // A panel that held the view while it had no parent may have been put into a window.
        HookWindow();
    } else if (watched == window_) {
        // Spontaneous show and hide events come from the window system (minimise, restore).
        if (event->type() == QEvent::Show && !event->spontaneous())
            Activate();
        else if (event->type() == QEvent::Hide && !event->spontaneous())
            Deactivate();
    }
    return QObject::eventFilter(watched, event);
}

void ViewActivation::HookWindow()
{
    for (const QPointer<QWidget>& ancestor : ancestors_)
        if (ancestor)
            ancestor->removeEventFilter(this);
    ancestors_.clear();
    for (QWidget* ancestor = view_->isWindow() ? nullptr : view_->parentWidget(); ancestor != nullptr;
         ancestor = ancestor->isWindow() ? nullptr : ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        ancestors_.emplace_back(ancestor);
    }

    QWidget* window = view_->window();
    if (window == window_)
        return;
    Deactivate();
    window_ = window;
    if (window_->isVisible())
        Activate();
}

void ViewActivation::Activate()
{
    if (attached_)
        return;
    // Set even when there is no activator yet, so that a view model supplied later is activated by
    // DataContextChanged.
    attached_ = true;
    if (auto* activator = activatorOf_ ? activatorOf_() : nullptr)
        activation_ = activator->Activate();
}

void ViewActivation::Deactivate()
{
    if (!attached_)
        return;
    attached_ = false;
    activation_.Dispose();
}

} // namespace Launcher::Zelm::Views
