#pragma once

// The element vocabulary of the views' trees: panels, texts, buttons and layouts with the style
// classes the sheets match (the dynamic property "class", a QStringList). Layouts have no margins
// and no spacing of their own; the sheets give the sizes and margins.
//
// Trees are built from the root down: every element is made in the widget that will hold it. A
// subtree built apart and then placed would be restyled, widget by widget, at every placement.

#include <QString>
#include <QStringList>

class QAbstractButton;
class QBoxLayout;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace Launcher::Zelm::Views {

class Markup {
public:
    // Gives the widget its style classes.
    template <class W>
    static W* Classed(W* widget, const QStringList& classes)
    {
        SetClasses(widget, classes);
        return widget;
    }

    // A border, grid or stack panel: a frame that paints what its style gives it.
    static QFrame* Panel(QWidget* parent, const QStringList& classes = {});
    // Plain text, placed exactly at its content box (no automatic indent).
    static QLabel* Text(QWidget* parent, const QString& text, const QStringList& classes = {});
    static QLabel* Image(QWidget* parent, const QString& resource, const QStringList& classes = {});
    // A push button that takes Enter while it has the focus (see TakesEnter).
    static QPushButton* Button(QWidget* parent, const QString& content, const QStringList& classes);
    // A focused button clicks on Enter itself, so only an Enter that no control handles reaches
    // the window's default button.
    static void TakesEnter(QAbstractButton* button);

    static QBoxLayout* Horizontal(QWidget* panel);
    static QBoxLayout* Vertical(QWidget* panel);
    static QGridLayout* Grid(QWidget* panel);

private:
    static void SetClasses(QWidget* widget, const QStringList& classes);
};

} // namespace Launcher::Zelm::Views
