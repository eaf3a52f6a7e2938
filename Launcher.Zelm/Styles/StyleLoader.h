#pragma once

// Applies the launcher's look to the application once: the base theme (Qt's Fusion style, the
// same on every platform), the emblem as the default window icon, the three fonts, then one
// application style sheet made of the sheets
// below in this order. Where two rules of equal weight set the same property the later sheet
// wins, so an area sheet can keep a shared class's colours and change only its size; a widget's
// own style sheet wins over all of them.

#include <QString>
#include <QStringList>

class QApplication;

namespace Launcher::Zelm::Styles {

class StyleLoader {
public:
    // ":/Styles/Styles.qss" (windows and the shared classes), then the area sheets: header,
    // navigation, content with its sign-in and settings sheets, footer.
    static QStringList SheetPaths();

    // The sheets' texts joined in loading order. Throws InvalidOperationException when a sheet
    // resource is missing.
    static QString ComposeStyleSheet();

    enum class FontRegistration {
        Wait,         // the fonts are registered when Load returns
        InBackground, // begun on a pool thread; the caller calls Fonts::Register before any text
    };

    // Sets the base theme and the default window icon, registers the fonts and sets the composed
    // sheet on the application.
    // The first call does the work; later calls do nothing. UI thread.
    static void Load(QApplication& application, FontRegistration fonts = FontRegistration::Wait);
};

} // namespace Launcher::Zelm::Styles
