#include "Launcher.Zelm/Views/ContentButton.h"

#include "Launcher.Zelm/Views/Markup.h"

#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QStyle>

namespace Launcher::Zelm::Views {

ContentButton::ContentButton(const QStringList& classes, QWidget* parent)
    : QPushButton(parent), content_(Markup::Panel(this))
{
    Markup::Classed(this, classes);
    Markup::TakesEnter(this);
    setProperty("pointerOver", false);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    Markup::Horizontal(this)->addWidget(content_);
}

QSize ContentButton::sizeHint() const
{
    // QPushButton would measure its text and icon, which this class leaves empty, so the size
    // comes from the layout the constructor installs.
    return layout()->totalSizeHint();
}

QSize ContentButton::minimumSizeHint() const
{
    return layout()->totalMinimumSize();
}

bool ContentButton::event(QEvent* event)
{
    if (event->type() == QEvent::Enter)
        SetPointerOver(true);
    else if (event->type() == QEvent::Leave)
        SetPointerOver(false);
    return QPushButton::event(event);
}

void ContentButton::SetPointerOver(bool pointerOver)
{
    if (property("pointerOver").toBool() == pointerOver)
        return;
    setProperty("pointerOver", pointerOver);
    // Attribute selectors are matched when a widget is polished: restyle the button and its content.
    style()->unpolish(this);
    style()->polish(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
        child->update();
    }
    update();
}

} // namespace Launcher::Zelm::Views
