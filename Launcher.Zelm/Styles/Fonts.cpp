/*
 * Loads the embedded launcher fonts and checks that each file really provides the family that
 * style sheets will ask for by name.
 */
#include "Launcher.Zelm/Styles/Fonts.h"

#include "Updater.Core/Common/Exceptions.h"

#include <QFontDatabase>

namespace Launcher::Zelm::Styles {

QStringList Fonts::Families()
{
    return {Stratum2Bold, Stratum2Medium, Stratum2Regular};
}

QString Fonts::ResourcePath(const QString& family)
{
    return QStringLiteral(":/Assets/Fonts/%1.ttf").arg(family);
}

void Fonts::Register()
{
    static bool registered = false;
    if (registered)
        return;
    for (const QString& family : Families()) {
        const int id = QFontDatabase::addApplicationFont(ResourcePath(family));
        if (id < 0 || QFontDatabase::applicationFontFamilies(id) != QStringList{family})
            throw Updater::Core::Common::InvalidOperationException(
                "Font resource " + ResourcePath(family).toStdString() + " does not hold the family "
                + family.toStdString());
    }
    // Set only after the last family has passed, so a call that threw leaves it false and the next
    // call tries again from the first family.
    registered = true;
}

} // namespace Launcher::Zelm::Styles
