// Draws the launcher's images into a folder at build time, each at the pixel size the views draw
// it at, and writes the emblem a second time as a Windows icon with one 32-bpp image.
//
// usage: LauncherZelmAssetGenerator OUTPUT_FOLDER

#include "Launcher.Zelm/Styles/Palette.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QSize>
#include <QString>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <vector>

namespace {

namespace Palette = Launcher::Zelm::Styles::Palette;

// Takes 0xAARRGGBB and keeps the alpha byte, which QColor's plain QRgb constructor would ignore.
QColor Colour(QRgb rgba)
{
    return QColor::fromRgba(rgba);
}

// Resting and hover shades of the button and social icons; the avatar's figure uses the resting
// one too.
constexpr QRgb IconDefault = 0xFF7E7E7E;
constexpr QRgb IconHover = Palette::PrimaryText;

void Background(QPainter& p, QSize size)
{
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(0x2A, 0x22, 0x14));
    sky.setColorAt(0.55, QColor(0x14, 0x12, 0x10));
    sky.setColorAt(1.0, QColor(0x08, 0x08, 0x08));
    p.fillRect(QRect(QPoint(0, 0), size), sky);

    // At 1100 by 537 the glow is centred near (792, 204) with a radius of about 322. Its outer
    // stop has alpha 0, and the gradient continues with that stop beyond the radius, so the rest
    // of the sky stays as it was.
    QRadialGradient glow(size.width() * 0.72, size.height() * 0.38, size.height() * 0.6);
    glow.setColorAt(0.0, QColor(0xFF, 0xBA, 0x00, 0x38));
    glow.setColorAt(1.0, QColor(0xFF, 0xBA, 0x00, 0x00));
    p.fillRect(QRect(QPoint(0, 0), size), glow);

    // Three ridges of hills, darker towards the viewer.
    const int layers = 3;
    // Drawn back to front, each ridge covering the foot of the one before. The base lines lie at
    // 62, 74 and 86 percent of the height: about 333, 397 and 462 for a height of 537.
    for (int layer = 0; layer < layers; ++layer) {
        QPainterPath ridge;
        const double base = size.height() * (0.62 + 0.12 * layer);
        ridge.moveTo(0, size.height());
        // Samples every 10 pixels. The width should be a multiple of 10, as 1100 is; otherwise the
        // last stretch slants from the last sample down to the bottom right corner.
        for (int x = 0; x <= size.width(); x += 10) {
            // The two waves move the line by at most 28 + 14 = 42 pixels, so the lowest ridge
            // stays above y = 504 in a 537 pixel image. Wavelength and phase depend on the layer,
            // which keeps the ridges from running parallel.
            const double y = base - 28.0 * std::sin(x / (90.0 + 40 * layer) + layer)
                - 14.0 * std::sin(x / (37.0 + 11 * layer));
            ridge.lineTo(x, y);
        }
        ridge.lineTo(size.width(), size.height());
        ridge.closeSubpath();
        // Gives 28, 20 and 12. A fourth layer would still get 4, but a fifth would go negative and
        // have no valid colour.
        const int shade = 0x1C - 0x08 * layer;
        p.fillPath(ridge, QColor(shade, shade, shade));
    }
}

void Emblem(QPainter& p, QSize size)
{
    // An amber chevron over a bar: the service's mark.
    const double w = size.width();
    const double h = size.height();
    // Points down, as y grows downwards. At 42 by 32 the arms are 9.6 pixels thick and the tip
    // ends at y = 27.2, which leaves a gap of 1.6 above the bar starting at 28.8.
    QPolygonF chevron{{0, 0}, {w * 0.5, h * 0.55}, {w, 0}, {w, h * 0.3}, {w * 0.5, h * 0.85},
                      {0, h * 0.3}};
    p.setPen(Qt::NoPen);
    p.setBrush(Colour(Palette::Accent));
    p.drawPolygon(chevron);
    p.setBrush(Colour(Palette::AccentHover));
    p.drawRect(QRectF(w * 0.3, h * 0.9, w * 0.4, h * 0.1));
}

// Head and shoulders in fixed coordinates for a 32 by 32 image. The shoulder ellipse reaches down
// to y = 41, so the lower edge of the image cuts it and only its upper part shows.
void Avatar(QPainter& p, QSize size)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Colour(Palette::Separator));
    p.drawRect(QRect(QPoint(0, 0), size));
    p.setBrush(Colour(IconDefault));
    p.drawEllipse(QRectF(10, 5, 12, 12));
    p.drawEllipse(QRectF(4, 19, 24, 22));
}

// Walks 16 points in steps of 22.5 degrees, with radius 11 for even points and 8.5 for odd ones,
// which gives eight pointed teeth. The radii do not scale: at 23 by 23 the centre is 11.5, so a
// tip ends half a pixel inside the edge. The hole is cut from the path and stays transparent.
void Gear(QPainter& p, QSize size)
{
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double angle = i * M_PI / teeth;
        const double radius = (i % 2 == 0) ? 11.0 : 8.5;
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, 3.5, 3.5);
    p.fillPath(gear.subtracted(hole), Colour(Palette::Navigation));
}

// Returns a drawing function that holds the colour by value, because it is called from the asset
// table after this call has returned.
std::function<void(QPainter&, QSize)> Cross(QRgb colour)
{
    return [colour](QPainter& p, QSize size) {
        p.setPen(QPen(Colour(colour), 1.6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(0.5, 0.5), QPointF(size.width() - 0.5, size.height() - 0.5));
        p.drawLine(QPointF(size.width() - 0.5, 0.5), QPointF(0.5, size.height() - 0.5));
    };
}

// The image size is the whole shape: 11 by 1 becomes a dash one pixel high.
std::function<void(QPainter&, QSize)> Fill(QRgb colour)
{
    return [colour](QPainter& p, QSize size) { p.fillRect(QRect(QPoint(0, 0), size), Colour(colour)); };
}

std::function<void(QPainter&, QSize)> Frame(QRgb colour)
{
    return [colour](QPainter& p, QSize size) {
        p.setPen(QPen(Colour(colour), 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen makes drawRect cover one pixel more than the rectangle in each
        // direction. Taking one off, 21 by 17 for a 22 by 18 image, keeps the right and bottom
        // lines on the canvas.
        p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    };
}

// Painted in layers, so the order matters: ground, white diagonals, thinner red diagonals, white
// cross, narrower red cross. The crosses use fixed coordinates for 16 by 12.
void FlagEn(QPainter& p, QSize size)
{
    const QRect all(QPoint(0, 0), size);
    p.fillRect(all, QColor(0x01, 0x21, 0x69));
    p.setPen(QPen(Qt::white, 2.4));
    // QRect's right and bottom are the last pixel inside, here 15 and 11. The added points move
    // the line ends to the true corners, such as (16, 12).
    p.drawLine(all.topLeft(), all.bottomRight() + QPoint(1, 1));
    p.drawLine(all.topRight() + QPoint(1, 0), all.bottomLeft() + QPoint(0, 1));
    p.setPen(QPen(QColor(0xC8, 0x10, 0x2E), 0.9));
    p.drawLine(all.topLeft(), all.bottomRight() + QPoint(1, 1));
    p.drawLine(all.topRight() + QPoint(1, 0), all.bottomLeft() + QPoint(0, 1));
    p.fillRect(QRect(6, 0, 4, 12), Qt::white);
    p.fillRect(QRect(0, 4, 16, 4), Qt::white);
    p.fillRect(QRect(7, 0, 2, 12), QColor(0xC8, 0x10, 0x2E));
    p.fillRect(QRect(0, 5, 16, 2), QColor(0xC8, 0x10, 0x2E));
}

// Three bands of 4 pixels fill a height of 12; the size is ignored, so the asset has to be 16 by
// 12.
void FlagRu(QPainter& p, QSize)
{
    p.fillRect(QRect(0, 0, 16, 4), Qt::white);
    p.fillRect(QRect(0, 4, 16, 4), QColor(0x00, 0x39, 0xA6));
    p.fillRect(QRect(0, 8, 16, 4), QColor(0xD5, 0x2B, 0x1E));
}

std::function<void(QPainter&, QSize)> Vk(QRgb colour)
{
    // Two letters drawn as strokes: a V and a K side by side.
    return [colour](QPainter& p, QSize) {
        // The square caps add half the pen width, one pixel, at each end: the K's upright from y =
        // 1 to 10 covers the full height of 11.
        p.setPen(QPen(Colour(colour), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPolyline(QPolygonF{{1, 1}, {5, 10}, {9, 1}});
        p.drawLine(QPointF(12, 1), QPointF(12, 10));
        p.drawPolyline(QPolygonF{{18, 1}, {13, 5.5}, {18, 10}});
    };
}

std::function<void(QPainter&, QSize)> Telegram(QRgb colour)
{
    // A paper plane.
    return [colour](QPainter& p, QSize) {
        p.setPen(Qt::NoPen);
        p.setBrush(Colour(colour));
        // The outline spans the 16 by 14 image. The run (7, 9), (12, 3.5), (5.5, 8) cuts a thin
        // slit into it, which reads as the fold.
        p.drawPolygon(QPolygonF{{0, 6}, {16, 0}, {13, 14}, {7, 9}, {12, 3.5}, {5.5, 8}});
    };
}

std::function<void(QPainter&, QSize)> Discord(QRgb colour)
{
    // A rounded controller with two eyes.
    return [colour](QPainter& p, QSize size) {
        QPainterPath body;
        // Leaves one pixel row free at the top and bottom. The eyes at x = 6 and 12 are symmetric
        // about the middle of an image 18 wide, and are cut out rather than painted.
        body.addRoundedRect(QRectF(0, 1, size.width(), size.height() - 2), 5, 5);
        QPainterPath eyes;
        eyes.addEllipse(QPointF(6, 7), 1.8, 2);
        eyes.addEllipse(QPointF(12, 7), 1.8, 2);
        p.fillPath(body.subtracted(eyes), Colour(colour));
    };
}

// One image to produce. Path is relative to the output folder, and Size is both the size of the
// image and the argument passed to Draw.
struct Asset {
    QString Path;
    QSize Size;
    std::function<void(QPainter&, QSize)> Draw;
};

// Several drawing functions use fixed coordinates, so a size changed here needs a matching change
// there. main recognises "emblem.png" by this exact path when it writes the icon.
std::vector<Asset> Assets()
{
    return {
        {"bg.png", {1100, 537}, Background},
        {"emblem.png", {42, 32}, Emblem},
        {"Icons/avatar.png", {32, 32}, Avatar},
        {"Icons/gear.png", {23, 23}, Gear},
        {"Icons/Buttons/close-default.png", {12, 12}, Cross(IconDefault)},
        {"Icons/Buttons/close-hover.png", {12, 12}, Cross(IconHover)},
        {"Icons/Buttons/collapse-default.png", {11, 1}, Fill(IconDefault)},
        {"Icons/Buttons/collapse-hover.png", {11, 1}, Fill(IconHover)},
        {"Icons/Flags/flag-border-default.png", {22, 18}, Frame(Palette::ProgressFrame)},
        {"Icons/Flags/flag-border-hover.png", {22, 18}, Frame(Palette::Accent)},
        {"Icons/Flags/flag-en.png", {16, 12}, FlagEn},
        {"Icons/Flags/flag-ru.png", {16, 12}, FlagRu},
        {"Icons/Socials/vk-default.png", {19, 11}, Vk(IconDefault)},
        {"Icons/Socials/vk-hover.png", {19, 11}, Vk(IconHover)},
        {"Icons/Socials/tg-default.png", {16, 14}, Telegram(IconDefault)},
        {"Icons/Socials/tg-hover.png", {16, 14}, Telegram(IconHover)},
        {"Icons/Socials/dc-default.png", {18, 14}, Discord(IconDefault)},
        {"Icons/Socials/dc-hover.png", {18, 14}, Discord(IconHover)},
    };
}

QImage Render(const Asset& asset)
{
    QImage image(asset.Size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory; without the fill, pixels that are not drawn on
    // would be random. A fresh painter for each asset also keeps pens and brushes from carrying
    // over.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    asset.Draw(painter, asset.Size);
    // Ends painting before the image is handed out.
    painter.end();
    return image;
}

// An .ico file with one uncompressed 32-bpp image (BGRA rows bottom-up, then the 1-bpp AND mask).
QByteArray Icon(const QImage& source)
{
    // Guarantees 32-bit pixels with alpha not premultiplied, which the QRgb casts below rely on.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    // Mask rows take one bit per pixel, padded to 4 bytes. A width of 42 gives (73 / 32) * 4 = 8
    // bytes, so for 42 by 32 imageBytes is 40 + 5376 + 256 = 5672.
    const int maskStride = ((width + 31) / 32) * 4;
    const quint32 pixelBytes = quint32(width * height * 4);
    const quint32 maskBytes = quint32(maskStride * height);
    const quint32 imageBytes = 40 + pixelBytes + maskBytes;

    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // The icon format is little-endian, while QDataStream writes big-endian unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    // ICONDIR and its one entry.
    out << quint16(0) << quint16(1) << quint16(1);
    // Width and height have one byte each, so 256 is the limit: it wraps to 0, which the format
    // reads as 256. The image data starts at offset 22, after the 6-byte header and the 16-byte
    // entry.
    out << quint8(width) << quint8(height) << quint8(0) << quint8(0) << quint16(1) << quint16(32)
        << imageBytes << quint32(6 + 16);
    // BITMAPINFOHEADER; the height counts the image and its mask.
    out << quint32(40) << qint32(width) << qint32(height * 2) << quint16(1) << quint16(32)
        << quint32(0) << quint32(pixelBytes + maskBytes) << qint32(0) << qint32(0) << quint32(0)
        << quint32(0);
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            out << quint8(qBlue(row[x])) << quint8(qGreen(row[x])) << quint8(qRed(row[x]))
                << quint8(qAlpha(row[x]));
    }
    // The alpha channel decides; the AND mask marks the fully transparent pixels.
    for (int y = height - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray mask(maskStride, '\0');
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Padding bits stay 0.
        for (int x = 0; x < width; ++x)
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = char(mask[x / 8] | (0x80 >> (x % 8)));
        // Writes the bare bytes; streaming the QByteArray with << would put a length in front of
        // each row.
        out.writeRawData(mask.constData(), mask.size());
    }
    return data;
}

// Writes to a ".part" file first, so a write that fails never leaves a half-written file under the
// final name. The old file is removed because QFile::rename does not overwrite. A folder that
// cannot be created shows up as a failed open.
bool Write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path + ".part");
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush())
        return false;
    file.close();
    QFile::remove(path);
    return QFile::rename(path + ".part", path);
}

} // namespace

// Exits with 2 on wrong usage and with 1 at the first file that fails, leaving the files written
// before it in place; otherwise with 0.
int main(int argc, char** argv)
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: LauncherZelmAssetGenerator OUTPUT_FOLDER\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const Asset& asset : Assets()) {
        const QImage image = Render(asset);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The PNG is encoded in memory first, so an encoding error touches no file.
        if (!image.save(&buffer, "PNG") || !Write(folder + "/" + asset.Path, png)) {
            err << "cannot write " << folder << "/" << asset.Path << "\n";
            return 1;
        }
        if (asset.Path == "emblem.png" && !Write(folder + "/emblem.ico", Icon(image))) {
            err << "cannot write " << folder << "/emblem.ico\n";
            return 1;
        }
    }
    return 0;
}
