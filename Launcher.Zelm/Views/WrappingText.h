#pragma once

// A plain text that wraps at word boundaries and, where one word is longer than a line, inside
// that word (a QLabel clips such a word on both sides). Horizontal and vertical alignment as a
// label's.

#include <QLabel>

class QTextLayout;

namespace Launcher::Zelm::Views {

class WrappingText : public QLabel {
public:
    explicit WrappingText(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the box, border, padding and margin take around the text.
    QSize Chrome() const;
    // Breaks the text into lines of the width; gives the lines' height.
    qreal LayOut(QTextLayout& layout, qreal width) const;
};

} // namespace Launcher::Zelm::Views
