#pragma once

// The default and cancel buttons of a window. An Enter key press that reaches the window unhandled
// clicks its default button and an Escape press its cancel button; only a button that is
// effectively visible (itself and every ancestor shown) and effectively enabled reacts, the first
// such one in the window's tree, and the press is then handled. A window may hold several of each
// (panels that are shown one at a time).

class QAbstractButton;

namespace Launcher::Zelm::Views {

class WindowButtons {
public:
    static void SetIsDefault(QAbstractButton* button);
    static void SetIsCancel(QAbstractButton* button);

    static bool IsDefault(const QAbstractButton* button);
    static bool IsCancel(const QAbstractButton* button);
};

} // namespace Launcher::Zelm::Views
