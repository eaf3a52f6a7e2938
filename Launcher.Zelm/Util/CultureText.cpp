/*
 * Decodes the text to code points, lower-cases them one at a time and writes UTF-16 again, so that
 * a character outside the basic plane is mapped whole.
 */
#include "Launcher.Zelm/Util/CultureText.h"

#include <QChar>

namespace Launcher::Zelm::Util {

QString CultureText::ToLower(const QString& text, const QLocale& locale)
{
    const bool turkic = locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        char32_t lower;
        // Tested before the general mapping, which would give a dotted i here too.
        if (turkic && c == U'I')
            lower = U'\u0131';
        else if (c == U'\u0130') // capital I with dot above: i, in every culture
            lower = U'i';
        else
            lower = QChar::toLower(c);
        if (QChar::requiresSurrogates(lower)) {
            out += QChar(QChar::highSurrogate(lower));
            out += QChar(QChar::lowSurrogate(lower));
        } else {
            out += QChar(static_cast<char16_t>(lower));
        }
    }
    return out;
}

} // namespace Launcher::Zelm::Util
