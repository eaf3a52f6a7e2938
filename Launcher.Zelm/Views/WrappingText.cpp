#include "Launcher.Zelm/Views/WrappingText.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace Launcher::Zelm::Views {

WrappingText::WrappingText(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setIndent(0);
}

QSize WrappingText::Chrome() const
{
    return rect().size() - contentsRect().size() + QSize(2 * margin(), 2 * margin());
}

qreal WrappingText::LayOut(QTextLayout& layout, qreal width) const
{
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString lines = text();
    lines.replace(u'\n', QChar::LineSeparator);
    layout.setText(lines);
    layout.setFont(font());
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrappingText::heightForWidth(int width) const
{
    const QSize chrome = Chrome();
    QTextLayout layout;
    return static_cast<int>(std::ceil(LayOut(layout, std::max(1, width - chrome.width())))) + chrome.height();
}

QSize WrappingText::sizeHint() const
{
    // One line as wide as the text needs.
    const int width = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + Chrome().width();
    return {width, heightForWidth(width)};
}

QSize WrappingText::minimumSizeHint() const
{
    const QSize chrome = Chrome();
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(u'W') + chrome.width(), metrics.height() + chrome.height()};
}

void WrappingText::paintEvent(QPaintEvent* event)
{
    // The frame: the sheet's background and border.
    QFrame::paintEvent(event);
    const QRectF area = QRectF(contentsRect()).adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout;
    const qreal height = LayOut(layout, area.width());
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - height;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

} // namespace Launcher::Zelm::Views
