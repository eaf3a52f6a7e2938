#pragma once

// The frame both side panels share: a right-aligned translucent column (SideBlock) with the
// title, subtitle and a separator at the top of its stack (SideContainer) and the close button
// at its bottom. The stack's 20 px side inset is carried by its children (the sheets), since a
// Qt layout cannot let the separators run out of their container to the panel's full width.

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace Launcher::Zelm::Views::Content {

class SidePanel {
public:
    SidePanel(QWidget* view, const QString& title, const QString& subtitle);

    // The stack under the title block; the form adds its rows here, made in Stack().
    QBoxLayout* Container() const noexcept { return container_; }
    QWidget* Stack() const noexcept { return stack_; }

    // A full-width separator, topMargin px below the previous element.
    void AddSeparator(int topMargin = 0);

    // "ЗАКРЫТЬ" at the bottom of the panel, a cancel button of the window.
    QPushButton* AddCancelButton();

private:
    QWidget* side_;
    QWidget* stack_;
    QBoxLayout* block_;
    QBoxLayout* container_;
};

} // namespace Launcher::Zelm::Views::Content
