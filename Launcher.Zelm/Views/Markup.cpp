#include "Launcher.Zelm/Views/Markup.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace Launcher::Zelm::Views {

void Markup::SetClasses(QWidget* widget, const QStringList& classes)
{
    if (!classes.isEmpty())
        widget->setProperty("class", classes);
}

QFrame* Markup::Panel(const QStringList& classes)
{
    return Classed(new QFrame(), classes);
}

QLabel* Markup::Text(const QString& text, const QStringList& classes)
{
    auto* label = Classed(new QLabel(text), classes);
    // Texts come from outside too (the user's name and e-mail, the updater's messages): never markup.
    label->setTextFormat(Qt::PlainText);
    // A label whose sheet gives it a margin or border would add Qt's automatic indent on top.
    label->setIndent(0);
    return label;
}

QLabel* Markup::Image(const QString& resource, const QStringList& classes)
{
    auto* image = Classed(new QLabel(), classes);
    if (!resource.isEmpty())
        image->setPixmap(QPixmap(resource));
    image->setAlignment(Qt::AlignCenter);
    return image;
}

QPushButton* Markup::Button(const QString& content, const QStringList& classes)
{
    return Classed(new QPushButton(content), classes);
}

namespace {

template <class L>
L* Bare(L* layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

QBoxLayout* Markup::Horizontal(QWidget* panel)
{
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
