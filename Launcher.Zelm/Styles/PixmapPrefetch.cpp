#include "Launcher.Zelm/Styles/PixmapPrefetch.h"

#include "Updater.Core/Common/Tasks.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>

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

} // namespace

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
    using Decoded = std::vector<std::pair<QString, QImage>>;
    // The continuation's context must outlive the decoding (Qt 6.4 asserts on a context destroyed
    // in between), so it is an object of its own on context's thread, gone once the cache is filled.
    auto* receiver = new QObject();
    receiver->moveToThread(context->thread());
    return Updater::Core::Common::Tasks::Run([paths] {
               Decoded decoded;
               for (const QString& path : paths) {
                   QImage image = QImageReader(path).read();
                   // The form a pixmap keeps a picture with alpha in, as QPixmap's loading makes it.
                   if (image.format() == QImage::Format_ARGB32)
                       image.convertTo(QImage::Format_ARGB32_Premultiplied);
                   if (!image.isNull())
                       decoded.emplace_back(CacheKey(path), std::move(image));
               }
               return decoded;
           })
        .then(receiver, [receiver](Decoded decoded) {
            for (auto& [key, image] : decoded) {
                QPixmap cached;
                if (!QPixmapCache::find(key, &cached))
                    QPixmapCache::insert(key, QPixmap::fromImage(std::move(image)));
            }
            receiver->deleteLater();
        });
}

} // namespace Launcher::Zelm::Styles
