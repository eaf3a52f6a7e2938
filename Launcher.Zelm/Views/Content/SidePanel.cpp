/*
 * Builds the frame that a form view then fills. The constructor lays a right-aligned column into
 * the view and keeps two of its layouts: rows and separators go into container_, while the close
 * button goes into block_, below the stack.
 */
#include "Launcher.Zelm/Views/Content/SidePanel.h"

#include "Launcher.Zelm/Views/Markup.h"
#include "Launcher.Zelm/Views/WindowButtons.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace Launcher::Zelm::Views::Content {

SidePanel::SidePanel(QWidget* view, const QString& title, const QString& subtitle)
{
    auto* side = Markup::Panel({"SideBlock"});
    auto* outer = Markup::Vertical(view);
    outer->addWidget(side, 0, Qt::AlignRight);
    block_ = Markup::Vertical(side);
    auto* stack = Markup::Panel({"SideContainer"});
    block_->addWidget(stack, 0, Qt::AlignTop);
    // The stretch comes before anything added to block_ later, so a cancel button is pushed to the
    // bottom however short the stack is.
    block_->addStretch(1);
    container_ = Markup::Vertical(stack);
    container_->addWidget(Markup::Text(title, {"Title"}));
    container_->addWidget(Markup::Text(subtitle, {"Subtitle"}));
    AddSeparator();
}

void SidePanel::AddSeparator(int topMargin)
{
    if (topMargin > 0)
        container_->addSpacing(topMargin);
    container_->addWidget(Markup::Panel({"HorizontalSeparator"}));
}

QPushButton* SidePanel::AddCancelButton()
{
    auto* button = Markup::Button(QStringLiteral("ЗАКРЫТЬ"), {"OutlineButton", "CancelButton"});
    WindowButtons::SetIsCancel(button);
    block_->addWidget(button, 0, Qt::AlignBottom);
    return button;
}

} // namespace Launcher::Zelm::Views::Content
