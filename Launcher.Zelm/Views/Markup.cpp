#include "Launcher.Zelm/Views/Markup.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace Launcher::Zelm::Views {

void Markup::SetClasses(QWidget* widget, const QStringList& classes)
{
    // An empty list leaves the property untouched, so it does not clear classes set earlier.
    if (!classes.isEmpty())
        widget->setProperty("class", classes);
}

QFrame* Markup::Panel(QWidget* parent, const QStringList& classes)
{
    return Classed(new QFrame(parent), classes);
}

QLabel* Markup::Text(QWidget* parent, const QString& text, const QStringList& classes)
{
    auto* label = Classed(new QLabel(text, parent), classes);
    // Texts come from outside too (the user's name and e-mail, the updater's messages): never markup.
    label->setTextFormat(Qt::PlainText);
    // A label whose sheet gives it a margin or border would add Qt's automatic indent on top.
    label->setIndent(0);
    return label;
}

QLabel* Markup::Image(QWidget* parent, const QString& resource, const QStringList& classes)
{
    auto* image = Classed(new QLabel(parent), classes);
    if (!resource.isEmpty())
        image->setPixmap(QPixmap(resource));
    image->setAlignment(Qt::AlignCenter);
    return image;
}

namespace {

// Clicks its button on an Enter press while the button has the focus. Outside dialogs Qt's buttons
// leave Enter to their window, which would click the window's default button instead.
class EnterClicks final : public QObject {
public:
    explicit EnterClicks(QAbstractButton* button) : QObject(button), button_(button) { button->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != button_ || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !button_->hasFocus() || !button_->isEnabled())
            return false;
        button_->click();
        key->accept();
        return true;
    }

private:
    QAbstractButton* button_;
};

} // namespace

QPushButton* Markup::Button(QWidget* parent, const QString& content, const QStringList& classes)
{
    auto* button = Classed(new QPushButton(content, parent), classes);
    TakesEnter(button);
    return button;
}

void Markup::TakesEnter(QAbstractButton* button)
{
    new EnterClicks(button);
}

namespace {

template <class L>
L* Bare(L* layout)
{
    // A new Qt layout takes its margins and spacing from the style, so both are zeroed here.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

QBoxLayout* Markup::Horizontal(QWidget* panel)
{
    // Passing the panel to the constructor installs the layout on it. A widget can hold only one
    // layout, so each panel gets one such call.
    return Bare(new QHBoxLayout(panel));
}

QBoxLayout* Markup::Vertical(QWidget* panel)
{
    return Bare(new QVBoxLayout(panel));
}

QGridLayout* Markup::Grid(QWidget* panel)
{
    return Bare(new QGridLayout(panel));
}

} // namespace Launcher::Zelm::Views
