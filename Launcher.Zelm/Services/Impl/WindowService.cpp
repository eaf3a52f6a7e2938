/*
 * Forwards window commands to one widget that SetWindow must supply first. The widget is held by a
 * QPointer, which turns null when the widget is destroyed, so later commands throw instead of
 * reaching a dead window.
 */
#include "Launcher.Zelm/Services/Impl/WindowService.h"

#include "Launcher.Zelm/ViewModels/MessageWindowViewModel.h"
#include "Launcher.Zelm/Views/MessageWindow.h"
#include "Updater.Core/Common/Exceptions.h"

#include <QPromise>
#include <QWindow>

#include <memory>

namespace Launcher::Zelm::Services::Impl {

using Updater::Core::Common::ArgumentException;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::InvalidOperationException;

void WindowService::SetWindow(QObject* window)
{
    if (!window)
        throw ArgumentNullException("window");
    auto* widget = qobject_cast<QWidget*>(window);
    if (!widget)
        throw ArgumentException("The window must be a top-level widget.", "window");
    window_ = widget;
}

void WindowService::Minimize()
{
    QWidget* window = RequireWindow();
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
}

void WindowService::Close()
{
    RequireWindow()->close();
}

QFuture<void> WindowService::ShowMessageWindow(const QString& message, std::function<void()> onClose)
{
    if (!window_)
        throw InvalidOperationException("Главное окно не установлено. Вызовите SetWindow() для главного окна "
                                        "перед использованием ShowMessageWindow.");

    auto* messageWindow = new Views::MessageWindow;
    const QPointer<Views::MessageWindow> opened(messageWindow);
    // Holds the message window weakly, since the window may be gone by the time the action runs;
    // onClose is still called then, and otherwise after the close request.
    auto closeAction = [opened, onClose = std::move(onClose)] {
        if (opened)
            opened->close();
        if (onClose)
            onClose();
    };
    messageWindow->SetDataContext(
        std::make_shared<ViewModels::MessageWindowViewModel>(message, std::move(closeAction)));

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> closed = promise->future();
    // The future is tied to destruction, not to the close action, so it also finishes when the
    // parent window is destroyed and takes this child with it.
    QObject::connect(messageWindow, &QObject::destroyed, [promise] { promise->finish(); });

    // Passing the flags again keeps it a separate window; setParent with the parent alone would
    // reset them and embed it in the launcher window. The parent must be set before show, as it is
    // the window that gets blocked.
    messageWindow->setParent(window_, messageWindow->windowFlags());
    messageWindow->setAttribute(Qt::WA_DeleteOnClose);
    messageWindow->setWindowModality(Qt::WindowModal);
    messageWindow->show();
    return closed;
}

void WindowService::BeginMoveDrag(const Models::PointerPressedArgs&)
{
    if (QWindow* handle = RequireWindow()->windowHandle())
        handle->startSystemMove();
}

QWidget* WindowService::RequireWindow() const
{
    if (!window_)
        throw InvalidOperationException("Window не установлен. Вызовите SetWindow() перед использованием.");
    return window_;
}

} // namespace Launcher::Zelm::Services::Impl
