#include "Launcher.Zelm/App.h"

#include "Support/Unprivileged.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Test programs of the application object itself: the launcher's App on the offscreen platform,
// with a home folder of its own (the secure store lives under Documents).
int main(int argc, char** argv)
{
    TestSupport::Unprivileged::DropIfAsked(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char home[] = "/tmp/launcher-app-home-XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 2;
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", QByteArray(home) + "/.config");
    Launcher::Zelm::App app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromLocal8Bit(home)).removeRecursively();
    return result;
}
