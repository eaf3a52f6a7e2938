#pragma once

// The three launcher font families, embedded as ":/Assets/Fonts/<family>.ttf". Each file holds
// one face whose family name is its file name, so a style picks a weight by naming the family
// ("font-family: Stratum2Bold"), never by a font weight.

#include <QString>
#include <QStringList>

namespace Launcher::Zelm::Styles {

class Fonts {
public:
    static inline const QString Stratum2Bold = QStringLiteral("Stratum2Bold");
    static inline const QString Stratum2Medium = QStringLiteral("Stratum2Medium");
    static inline const QString Stratum2Regular = QStringLiteral("Stratum2Regular");

    // The three families in the order above.
    static QStringList Families();

    // The resource path of a family's font file.
    static QString ResourcePath(const QString& family);

    // Registers the three files with the application's font database once; later calls do
    // nothing. When StartRegistration began the work, waits for it. Throws
    // InvalidOperationException when a file is missing or holds another family (again on every
    // later call). UI thread, after the QGuiApplication exists.
    static void Register();

    // Begins the registration on a pool thread and returns at once (the font database is
    // thread-safe); Register waits for it. The first use sets up the font database, which reads
    // the whole fontconfig configuration: the start-up begins it before its splash window, which
    // shows no text, and calls Register before the first window that does.
    static void StartRegistration();

    // Waits for a registration begun, without its error: the application calls it before it goes,
    // so that no pool thread still registers while the font database is torn down.
    static void WaitForRegistration() noexcept;
};

} // namespace Launcher::Zelm::Styles
