#pragma once

// Lower-casing by the case rules of a culture, without relying on the locale data of the Qt build
// (a Qt without ICU lower-cases every locale alike). Each code point is mapped on its own by the
// Unicode simple lower-case mapping, except under Turkish and Azerbaijani, where the capital I
// becomes the dotless ı and the capital İ becomes i.

#include <QLocale>
#include <QString>

namespace Launcher::Zelm::Util {

class CultureText {
public:
    CultureText() = delete;

    static QString ToLower(const QString& text, const QLocale& locale);
};

} // namespace Launcher::Zelm::Util
