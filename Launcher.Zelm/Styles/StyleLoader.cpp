#include "Launcher.Zelm/Styles/StyleLoader.h"

#include "Launcher.Zelm/Styles/Fonts.h"
#include "Updater.Core/Common/Exceptions.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStyleFactory>

namespace Launcher::Zelm::Styles {

QStringList StyleLoader::SheetPaths()
{
    return {
        QStringLiteral(":/Styles/Styles.qss"),
        QStringLiteral(":/Styles/HeaderStyles.qss"),
        QStringLiteral(":/Styles/NavigationStyles.qss"),
        QStringLiteral(":/Styles/ContentStyles.qss"),
        QStringLiteral(":/Styles/Content/AuthFormStyles.qss"),
        QStringLiteral(":/Styles/Content/SettingsFormStyles.qss"),
        QStringLiteral(":/Styles/FooterStyles.qss"),
    };
}

QString StyleLoader::ComposeStyleSheet()
{
    QString sheet;
    for (const QString& path : SheetPaths()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            throw Updater::Core::Common::InvalidOperationException(
                "Style sheet resource " + path.toStdString() + " is missing");
        // Names the source of the rules that follow, which helps when reading the joined text.
        sheet += QStringLiteral("/* %1 */\n").arg(path);
        sheet += QString::fromUtf8(file.readAll());
        sheet += QLatin1Char('\n');
    }
    return sheet;
}

void StyleLoader::Load(QApplication& application, FontRegistration fonts)
{
    static bool loaded = false;
    if (loaded)
        return;
    const QString sheet = ComposeStyleSheet();
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // For windows that set no icon of their own (the message window).
    application.setWindowIcon(QIcon(QStringLiteral(":/Assets/emblem.ico")));
    if (fonts == FontRegistration::Wait)
        Fonts::Register();
    else
        Fonts::StartRegistration();
    application.setStyleSheet(sheet);
    loaded = true;
}

} // namespace Launcher::Zelm::Styles
