#include "Launcher.Zelm/Styles/PixmapPrefetch.h"

#include "Updater.Core/Common/Tasks.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Launcher::Zelm::Styles {

namespace {

// Each byte of value, lowest first, as its low then its high hex digit.
template <class T>
QString Hex(T value)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(int(sizeof(T) * 2));
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        const auto byte = static_cast<unsigned char>(value >> (8 * i));
        text += QLatin1Char(digits[byte & 0xF]);
        text += QLatin1Char(digits[byte >> 4]);
    }
    return text;
}

using Decoded = std::vector<std::pair<QString, QImage>>;

// A 32-bit picture with an alpha channel whose every pixel is opaque.
bool IsOpaque(const QImage& image)
{
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(row, row + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

std::mutex decodingMutex;
std::vector<QFuture<Decoded>> decodings;

// Puts the pictures into the cache unless a pixmap is already there. UI thread.
void Insert(const Decoded& pictures)
{
    for (const auto& [key, image] : pictures) {
        QPixmap cached;
        if (!QPixmapCache::find(key, &cached))
            QPixmapCache::insert(key, QPixmap::fromImage(image));
    }
}

} // namespace

void PixmapPrefetch::FillCache()
{
    std::vector<QFuture<Decoded>> pending;
    {
        std::lock_guard lock(decodingMutex);
        pending = decodings;
    }
    for (auto& decoding : pending) {
        decoding.waitForFinished();
        if (!decoding.isCanceled() && decoding.resultCount() > 0)
            Insert(decoding.result());
    }
}

void PixmapPrefetch::WaitForDecoding()
{
    std::vector<QFuture<Decoded>> pending;
    {
        std::lock_guard lock(decodingMutex);
        pending.swap(decodings);
    }
    for (auto& decoding : pending)
        decoding.waitForFinished();
}

QString PixmapPrefetch::CacheKey(const QString& path)
{
    const QFileInfo info(path);
    constexpr unsigned pixmapType = 0; // QPlatformPixmap::PixmapType
    return QStringLiteral("qt_pixmap") + info.absoluteFilePath()
        + Hex<unsigned>(static_cast<unsigned>(info.lastModified().toSecsSinceEpoch()))
        + Hex<quint64>(static_cast<quint64>(info.size())) + Hex<unsigned>(pixmapType);
}

QFuture<void> PixmapPrefetch::Start(QObject* context, const QStringList& paths)
{
    auto filled = std::make_shared<QPromise<void>>();
    filled->start();
    // A watcher on context's thread fills the cache. Destroyed with context before the decoding
    // ends, it drops the pictures (and the returned task ends cancelled); a continuation with a
    // context could run after its context was gone.
    auto* watcher = new QFutureWatcher<Decoded>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, filled] {
        Insert(watcher->future().result());
        filled->finish();
        watcher->deleteLater();
    });
    QFuture<Decoded> decoding = Updater::Core::Common::Tasks::Run([paths] {
        Decoded decoded;
        for (const QString& path : paths) {
            QImage image = QImageReader(path).read();
            // The form a pixmap keeps the picture in, as QPixmap's loading makes it, so that the
            // pixmap shares these pixels: opaque pictures as RGB32, others premultiplied.
            if (IsOpaque(image))
                image.reinterpretAsFormat(QImage::Format_RGB32);
            else if (image.format() == QImage::Format_ARGB32)
                image.convertTo(QImage::Format_ARGB32_Premultiplied);
            if (!image.isNull())
                decoded.emplace_back(CacheKey(path), std::move(image));
        }
        return decoded;
    });
    {
        std::lock_guard lock(decodingMutex);
        std::erase_if(decodings, [](const QFuture<Decoded>& f) { return f.isFinished(); });
        decodings.push_back(decoding);
    }
    watcher->setFuture(decoding);
    return filled->future();
}

} // namespace Launcher::Zelm::Styles
