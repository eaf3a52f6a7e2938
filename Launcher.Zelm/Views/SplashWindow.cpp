/*
 * Builds a fixed 100 by 100 window with the emblem in the middle, using plain Qt widgets and no
 * markup helpers.
 */
#include "Launcher.Zelm/Views/SplashWindow.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace Launcher::Zelm::Views {

SplashWindow::SplashWindow()
{
    setWindowIcon(QIcon(QStringLiteral(":/Assets/emblem.png")));
    // Qt style sheets write the namespace separator :: as --, so this selector matches the class
    // by its qualified name.
    setStyleSheet(QStringLiteral("Launcher--Zelm--Views--SplashWindow { background-color: #FF1C1C1C; }"));
    setFixedSize(100, 100);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* emblem = new QLabel(this);
    emblem->setFixedSize(42, 42);
    emblem->setAlignment(Qt::AlignCenter);
    emblem->setPixmap(QPixmap(QStringLiteral(":/Assets/emblem.png")));
    grid->addWidget(emblem, 0, 0, Qt::AlignCenter);
}

} // namespace Launcher::Zelm::Views
