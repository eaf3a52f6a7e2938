/*
 * Gives launcher windows their frameless look and places them once, on the first show requested by
 * the program.
 */
#include "Launcher.Zelm/Views/Window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dwmapi.h>
#endif

namespace Launcher::Zelm::Views {

Window::Window(QWidget* owner, Qt::WindowFlags flags)
    : QWidget(owner, flags | Qt::Window | Qt::FramelessWindowHint)
{
    // Without this attribute a QWidget subclass does not paint its style sheet background.
    setAttribute(Qt::WA_StyledBackground);
}

void Window::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring from the system or showing again after a hide must not recentre a window the user
    // has moved.
    if (event->spontaneous() || placed_)
        return;
    placed_ = true;
    CentreOnOwnerOrScreen();
#ifdef Q_OS_WIN
    // Windows 11 rounds the corners of top-level windows unless told otherwise.
    const DWORD doNotRound = 1; // DWMWCP_DONOTROUND
    // Windows versions that do not know this attribute return an error, which is ignored.
    DwmSetWindowAttribute(reinterpret_cast<HWND>(winId()), 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */,
                          &doNotRound, sizeof doNotRound);
#endif
}

void Window::CentreOnOwnerOrScreen()
{
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    // A hidden or minimised owner has no useful frame, but its screen is still used.
    if (owner && owner->isVisible() && !owner->isMinimized())
        area = owner->frameGeometry();
    else if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (!area.isValid())
        return;
    QRect frame = frameGeometry();
    // An owner at (100, 100) sized 1000 by 600 puts a 400 by 200 window at (400, 300).
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

} // namespace Launcher::Zelm::Views
