#pragma once

// A button whose content is a tree of elements (its layout's children) instead of a text. While
// the pointer is over it the button carries the dynamic property pointerOver=true, so the sheets
// can restyle its content ("QPushButton[pointerOver="true"] QLabel"). The content never takes
// the pointer from the button.

#include <QPushButton>

namespace Launcher::Zelm::Views {

class ContentButton : public QPushButton {
    Q_OBJECT

public:
    explicit ContentButton(QWidget* content, const QStringList& classes, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void SetPointerOver(bool pointerOver);
};

} // namespace Launcher::Zelm::Views
