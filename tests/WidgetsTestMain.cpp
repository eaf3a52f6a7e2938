#include <QApplication>

#include <gtest/gtest.h>

// Test programs of widgets: a QApplication on the offscreen platform, so windows can be shown,
// driven with QTest and grabbed without a display.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
