#pragma once

// A button whose content is a tree of elements (made in its Content panel) instead of a text. While
// the pointer is over it the button carries the dynamic property pointerOver=true, so the sheets
// can restyle its content ("QPushButton[pointerOver="true"] QLabel"). The content never takes
// the pointer from the button.

#include <QPushButton>

namespace Launcher::Zelm::Views {

class ContentButton : public QPushButton {
    Q_OBJECT

public:
    explicit ContentButton(const QStringList& classes, QWidget* parent = nullptr);

    // The panel that fills the button; the content's elements are made in it.
    QWidget* Content() const noexcept { return content_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void SetPointerOver(bool pointerOver);

    QWidget* content_;
};

} // namespace Launcher::Zelm::Views
