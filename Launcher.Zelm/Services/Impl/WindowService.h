#pragma once

// The window operations of the view models on the current launcher window (first the splash
// window, then the main window). UI thread only; holds no lock.

#include "Launcher.Zelm/Services/IWindowService.h"

#include <QPointer>
#include <QWidget>

namespace Launcher::Zelm::Services::Impl {

class WindowService final : public IWindowService {
public:
    WindowService() = default;

    // A top-level widget; null: ArgumentNullException("window"), any other object:
    // ArgumentException naming "window".
    void SetWindow(QObject* window) override;
    void Minimize() override;
    void Close() override;
    // Throws before anything is created when no window is set. The message window is modal on the
    // current window and deletes itself when closed; the task ends then.
    QFuture<void> ShowMessageWindow(const QString& message, std::function<void()> onClose = {}) override;
    // The system's move of the window; nothing once the window has no native window.
    void BeginMoveDrag(const Models::PointerPressedArgs& args) override;

    QWidget* Window() const { return window_; }

private:
    QWidget* RequireWindow() const;

    QPointer<QWidget> window_;
};

} // namespace Launcher::Zelm::Services::Impl
