#pragma once

// Base of every launcher window: a top-level widget without system frame or title bar, square
// corners, painted by the style sheets (the root sheet makes it black; a window sets its own
// colour in its own sheet). When shown it centres itself on its owner, or on the screen when it
// has none or the owner is minimised.

#include <QWidget>

namespace Launcher::Zelm::Views {

class Window : public QWidget {
    Q_OBJECT

public:
    // flags are added to the frameless top-level window's own.
    explicit Window(QWidget* owner = nullptr, Qt::WindowFlags flags = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CentreOnOwnerOrScreen();

    bool placed_ = false;
};

} // namespace Launcher::Zelm::Views
