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
    side_ = Markup::Panel(view, {"SideBlock"});
    Markup::Vertical(view)->addWidget(side_, 0, Qt::AlignRight);
    block_ = Markup::Vertical(side_);
    stack_ = Markup::Panel(side_, {"SideContainer"});
    block_->addWidget(stack_, 0, Qt::AlignTop);
    block_->addStretch(1);
    container_ = Markup::Vertical(stack_);
    container_->addWidget(Markup::Text(stack_, title, {"Title"}));
    container_->addWidget(Markup::Text(stack_, subtitle, {"Subtitle"}));
    AddSeparator();
}

void SidePanel::AddSeparator(int topMargin)
{
    if (topMargin > 0)
        container_->addSpacing(topMargin);
    container_->addWidget(Markup::Panel(stack_, {"HorizontalSeparator"}));
}

QPushButton* SidePanel::AddCancelButton()
{
    auto* button = Markup::Button(side_, QStringLiteral("ЗАКРЫТЬ"), {"OutlineButton", "CancelButton"});
    WindowButtons::SetIsCancel(button);
    block_->addWidget(button, 0, Qt::AlignBottom);
    return button;
}

} // namespace Launcher::Zelm::Views::Content
