/*
 * Ties the lifetime of a view model's activation to the window that holds the view. An event
 * filter on the view notices a new parent and one on the window notices show and hide; both lead
 * to Activate or Deactivate, which attached_ makes harmless to repeat.
 */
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
    if (watched == view_ && event->type() == QEvent::ParentChange) {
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
    QWidget* window = view_->window();
    if (window == window_)
        return;
    // When the view is its own window, one filter serves both roles, so it must stay installed.
    if (window_ && window_ != view_)
        window_->removeEventFilter(this);
    // Ends the activation held under the old window before the new one is examined.
    Deactivate();
    window_ = window;
    if (window_ != view_)
        window_->installEventFilter(this);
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
