#pragma once

// Pixel probes for grabbed widgets.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <ostream>

// Lets GoogleTest print texts of Qt's.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace ViewTests {

// The widget as its window shows it: the window's own background shines through wherever the
// widget paints nothing.
inline QImage Grab(QWidget& widget)
{
    QWidget* window = widget.window();
    const QRect area(widget.mapTo(window, QPoint(0, 0)), widget.size());
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// The most frequent colour of the rectangle among the pixels far from the background: the colour
// of a text, whose fully covered pixels outnumber every shade of its anti-aliased edges.
inline QRgb TextColour(const QImage& image, const QRect& area, QRgb background)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = Rgb(image, x, y);
            const int distance = std::abs(qRed(p) - qRed(background))
                + std::abs(qGreen(p) - qGreen(background)) + std::abs(qBlue(p) - qBlue(background));
            if (distance > 96)
                ++counts[p];
        }
    QRgb best = background;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

inline int Count(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += match(Rgb(image, x, y)) ? 1 : 0;
    return count;
}

// The bounding box of what the widget paints itself (no window background), in its own coordinates.
inline QRect Ink(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

inline QString Hex(QRgb rgb)
{
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace ViewTests
