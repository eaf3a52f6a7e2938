#pragma once

// The window operations view models need without holding a window. UI thread only.

#include "Launcher.Zelm/Models/PointerPressedArgs.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>

namespace Launcher::Zelm::Services {

class IWindowService {
public:
    virtual ~IWindowService() = default;

    // The current window (a top-level widget); null throws ArgumentNullException("window").
    virtual void SetWindow(QObject* window) = 0;
    virtual void Minimize() = 0;
    virtual void Close() = 0;
    // A modal message window owned by the current window; the task ends when it closes. onClose
    // runs after the window closed through its button.
    virtual QFuture<void> ShowMessageWindow(const QString& message, std::function<void()> onClose = {}) = 0;
    virtual void BeginMoveDrag(const Models::PointerPressedArgs& args) = 0;
};

} // namespace Launcher::Zelm::Services
