#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Launcher::Zelm::Styles {

// Decodes pictures the style sheets name on a pool thread and puts them in the pixmap cache under
// the key QPixmap's file loading looks up, so the first polish that needs them finds them decoded.
// A picture that is not ready in time is decoded by that polish as usual.
class PixmapPrefetch final {
public:
    // The cache key QPixmap uses for a picture loaded from the file (or resource) at path.
    static QString CacheKey(const QString& path);

    // Decodes each of paths off the UI thread; the cache is filled on context's thread.
    static QFuture<void> Start(QObject* context, const QStringList& paths);

    // Waits for every decoding started and puts its pictures into the cache now, without waiting
    // for the watchers' turn of the event loop: the window about to be polished would otherwise
    // decode a picture that is still being decoded all over again. UI thread.
    static void FillCache();

    // Waits until every decoding started has ended (they need no UI thread): the application
    // calls it before it goes, so no picture is still being decoded while the process ends.
    static void WaitForDecoding();
};

} // namespace Launcher::Zelm::Styles
