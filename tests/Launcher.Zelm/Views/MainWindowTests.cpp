/*
 * Checks the main window's fixed layout pixel by pixel and how its header answers the mouse.
 * Geometry is compared in window coordinates, and colours are sampled from one grab of the window.
 * Header tests send clicks to the native window, and the fixture's recording window service notes
 * the resulting requests by name. Those records add up within a test, so they are cleared wherever
 * a later check must see only its own clicks.
 */
#include "LauncherViewFixture.h"

#include "Launcher.Zelm/Views/ContentView.h"
#include "Launcher.Zelm/Views/FooterView.h"
#include "Launcher.Zelm/Views/Footer/FooterButtonsView.h"
#include "Launcher.Zelm/Views/HeaderView.h"
#include "Launcher.Zelm/Views/NavigationView.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

using namespace ViewTests;
using Launcher::Zelm::Views::MainWindow;

namespace {

using MainWindowTest = LauncherViewTest;

TEST_F(MainWindowTest, IsAFixedFramelessWindowOfFiveRows)
{
    MainWindow& main = Main();
    EXPECT_EQ(main.size(), QSize(1100, 731));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(main.minimumSize(), main.maximumSize());
    EXPECT_TRUE(main.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(main.windowTitle(), "Launcher.Zelm");
    EXPECT_FALSE(main.windowIcon().isNull());
    // value(0) yields an invalid size when the icon has none, so an empty icon fails here instead
    // of reading out of range.
    EXPECT_EQ(main.windowIcon().availableSizes().value(0), QSize(42, 32));
    const QRect screen = main.screen()->availableGeometry();
    // Centres are whole pixels, so halving an odd difference may leave one off; the sum of both
    // offsets may be at most 1.
    EXPECT_LE((main.frameGeometry().center() - screen.center()).manhattanLength(), 1);

    // The rows follow each other without gaps, yet their heights add up to 732 in a window of 731.
    // The footer's last row is therefore cut off, and y 730 is the lowest that can be sampled.
    const std::vector<std::pair<QWidget*, QRect>> rows{
        {main.Header(), QRect(0, 0, 1100, 31)},      {main.Separator(), QRect(0, 31, 1100, 1)},
        {main.Navigation(), QRect(0, 32, 1100, 70)}, {main.Content(), QRect(0, 102, 1100, 537)},
        {main.Footer(), QRect(0, 639, 1100, 93)},
    };
    for (const auto& [row, expected] : rows)
        EXPECT_EQ(InWindow(row), expected) << row->metaObject()->className();

    const QImage shot = Shot();
    EXPECT_EQ(Hex(Rgb(shot, 600, 3)), "#1C1C1C");   // header
    EXPECT_EQ(Hex(Rgb(shot, 600, 31)), "#303030");  // separator
    EXPECT_EQ(Hex(Rgb(shot, 90, 34)), "#212121");   // navigation, right of the emblem's separator
    EXPECT_EQ(Hex(Rgb(shot, 82, 60)), "#303030");   // the separator after the emblem
    EXPECT_EQ(Hex(Rgb(shot, 5, 730)), "#212121");   // the footer's last shown row
}

TEST_F(MainWindowTest, FooterPartsFillItsInnerWidth)
{
    MainWindow& main = Main();
    auto* footer = main.Footer();
    auto* buttons = footer->Buttons();
    const QRect progress = InWindow(footer->ProgressBarBlock());
    const QRect settings = InWindow(buttons->SettingsButton());
    // No user is set in this test, so the sign-in button is the one measured in the place it
    // shares with play.
    const QRect play = InWindow(buttons->SignInButton());
    EXPECT_EQ(progress, QRect(20, 659, 836, 53));
    EXPECT_EQ(settings, QRect(876, 659, 53, 53));
    EXPECT_EQ(play, QRect(929, 659, 151, 53));
    // From left to right: 20 + 836 = 856, a gap of 20 to 876, the gear up to 929, then 151 more to
    // 1080, which leaves 20 px at the right edge.
    EXPECT_EQ(play.right() + 1, 1100 - 20);
}

// A press and release where the window system would deliver them: to the widget under the
// pointer, handed to its parents while unhandled.
void Click(MainWindow& main, QPoint inWindow, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(main.windowHandle(), button, {}, inWindow);
    QTest::mouseRelease(main.windowHandle(), button, {}, inWindow);
}

TEST_F(MainWindowTest, HeaderDragsOnALeftPressThatNoButtonTook)
{
    auto* header = Main().Header();
    const QPoint emptyArea(500, 15);
    const QPoint onTitle = InWindow(header->Title()).center();

    Click(Main(), emptyArea);
    EXPECT_EQ(window->Calls, std::vector<std::string>{"BeginMoveDrag"});
    Click(Main(), onTitle);
    // The list still holds the first click's entry, so the press on the title adds exactly one.
    EXPECT_EQ(window->Calls, (std::vector<std::string>{"BeginMoveDrag", "BeginMoveDrag"}));
    // Must stop the test on a mismatch, because the next line indexes the list.
    ASSERT_EQ(window->DragArgs.size(), 2u);
    EXPECT_EQ(window->DragArgs[0].GlobalPosition.toPoint(), Main().mapToGlobal(emptyArea));

    window->Calls.clear();
    Click(Main(), emptyArea, Qt::RightButton);
    Click(Main(), onTitle, Qt::MiddleButton);
    EXPECT_TRUE(window->Calls.empty());
}

TEST_F(MainWindowTest, HeaderDragsOnEveryPressOfADoubleClick)
{
    const QPoint emptyArea(500, 15);
    const QPoint onTitle = InWindow(Main().Header()->Title()).center();
    for (const QPoint point : {emptyArea, onTitle}) {
        // Both lists start empty for each point, as the loop below compares every recorded
        // position with the current one.
        window->Calls.clear();
        window->DragArgs.clear();
        // The window system's double click: the second press comes as a double-click event.
        QTest::mouseDClick(Main().windowHandle(), Qt::LeftButton, {}, point);
        // One drag for each press; if the double-click event were ignored, only the first would be
        // listed.
        EXPECT_EQ(window->Calls, (std::vector<std::string>{"BeginMoveDrag", "BeginMoveDrag"}));
        for (const auto& args : window->DragArgs)
            EXPECT_EQ(args.GlobalPosition.toPoint(), Main().mapToGlobal(point));
    }
}

TEST_F(MainWindowTest, HeaderButtonsOnlyMinimiseOrClose)
{
    auto* header = Main().Header();
    // Gives x 1057 to 1067, which leaves 11 px before the close button at 1079.
    EXPECT_EQ(InWindow(header->CollapseButton()), QRect(1100 - 32 - 11, 9, 11, 11));
    EXPECT_EQ(InWindow(header->CloseButton()), QRect(1100 - 9 - 12, 9, 12, 12));

    Click(Main(), InWindow(header->CollapseButton()).center());
    // The list must hold nothing else: a press that also reached the header would add
    // BeginMoveDrag.
    EXPECT_EQ(window->Calls, std::vector<std::string>{"Minimize"});
    window->Calls.clear();
    Click(Main(), InWindow(header->CloseButton()).center());
    EXPECT_EQ(window->Calls, std::vector<std::string>{"Close"});
}

} // namespace
