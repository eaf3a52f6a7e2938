#include "Launcher.Zelm/Services/Impl/WindowService.h"
#include "Launcher.Zelm/Styles/StyleLoader.h"
#include "Launcher.Zelm/Views/MessageWindow.h"
#include "Launcher.Zelm/Views/SplashWindow.h"
#include "Pixels.h"
#include "Updater.Core/Common/Exceptions.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace ViewTests;
using Launcher::Zelm::Services::Impl::WindowService;
using Launcher::Zelm::Styles::StyleLoader;
using Launcher::Zelm::Views::MessageWindow;
using Launcher::Zelm::Views::SplashWindow;
using Launcher::Zelm::Views::Window;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::InvalidOperationException;

namespace {

// Runs the call and returns the message of the InvalidOperationException it throws. A call that
// throws nothing yields a text that matches no expected message, so the comparison fails readably;
// exceptions of other types pass through to GoogleTest.
template <class F>
std::string InvalidOperationText(F&& call)
{
    try {
        call();
    } catch (const InvalidOperationException& error) {
        return error.Message();
    }
    return "(no InvalidOperationException)";
}

// Returns the first visible message window, or null. Hidden ones are skipped because a closed
// window can stay in the top-level list until it is deleted.
MessageWindow* OpenMessageWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MessageWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

QPoint ScreenCentre()
{
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

class MessageWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StyleLoader::Load(*qApp); }

    void SetUp() override
    {
        owner_ = std::make_unique<Window>();
        owner_->resize(600, 400);
        // Half of 600 x 400 puts the owner's centre on the screen's, and the extra offset moves it
        // 40 px right and 30 px down. Centring on the owner and centring on the screen then give
        // clearly different positions.
        owner_->move(ScreenCentre() - QPoint(300, 200) + QPoint(40, 30));
        owner_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_.get()));
        service_.SetWindow(owner_.get());
    }

    MessageWindow* Show(const QString& message, std::function<void()> onClose = {})
    {
        closed_ = service_.ShowMessageWindow(message, std::move(onClose));
        MessageWindow* window = OpenMessageWindow();
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    // Members are destroyed in reverse order, so the service goes before the owner window whose
    // pointer it was given.
    std::unique_ptr<Window> owner_;
    WindowService service_;
    QFuture<void> closed_;
};

TEST_F(MessageWindowTest, OkClosesTheWindowFirstThenRunsOnCloseOnce)
{
    int calls = 0;
    // Starts as true so that a callback that never runs fails the check below as well.
    bool openDuringCallback = true;
    MessageWindow* window = Show(QStringLiteral("Ошибка соединения"), [&] {
        ++calls;
        // Looks for a visible message window from inside the callback; finding none shows that the
        // window was hidden before the callback ran.
        openDuringCallback = OpenMessageWindow() != nullptr;
    });
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->OkButton()->text(), QString::fromUtf8("\xD0\x9E\xD0\x9A")); // Cyrillic О, К
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->parentWidget(), owner_.get());

    QTest::mouseClick(window->OkButton(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(openDuringCallback);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed_.isFinished(); }));
    // A later click on the owner must not run the callback a second time.
    QTest::mouseClick(owner_.get(), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
}

TEST_F(MessageWindowTest, ClosingAnyOtherWayRunsNeitherCloseNorOnClose)
{
    int calls = 0;
    MessageWindow* window = Show(QStringLiteral("Сообщение"), [&] { ++calls; });
    ASSERT_NE(window, nullptr);

    // Escape is sent to the window and to its button, since either may be the one that holds the
    // keyboard focus.
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window->OkButton(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible()) << "Escape closes nothing";

    // Closing without the button still has to finish the future, so that a waiting caller
    // continues, but it must not run the callback.
    window->close(); // as the system would
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed_.isFinished(); }));
    EXPECT_EQ(calls, 0);
}

TEST_F(MessageWindowTest, EnterOnTheFocusedOkButtonClosesIt)
{
    int calls = 0;
    MessageWindow* window = Show(QStringLiteral("Сообщение"), [&] { ++calls; });
    ASSERT_NE(window, nullptr);
    window->OkButton()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->OkButton()->hasFocus(); }));
    QTest::keyClick(window->OkButton(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed_.isFinished(); }));
    EXPECT_EQ(calls, 1);
}

TEST_F(MessageWindowTest, GrowsWithTheMessageUpToItsMaximum)
{
    struct Case {
        const char* Name;
        QString Message;
    };
    const QString longText = QStringLiteral("Не удалось загрузить файлы обновления. ").repeated(40);
    for (const Case& c : {Case{"short", QStringLiteral("Готово")},
                          Case{"one long line", QStringLiteral("Очень длинное сообщение ").repeated(3)},
                          Case{"beyond both limits", longText}}) {
        SCOPED_TRACE(c.Name);
        MessageWindow* window = Show(c.Message);
        ASSERT_NE(window, nullptr);
        EXPECT_LE(window->width(), 500);
        EXPECT_LE(window->height(), 300);
        // The button sits centred at the bottom, 31 px inside the window's edge.
        const QRect button(window->OkButton()->mapTo(window, QPoint(0, 0)), window->OkButton()->size());
        EXPECT_EQ(button.size(), QSize(100, 30));
        EXPECT_EQ(button.bottom(), window->height() - 1 - 31);
        EXPECT_LE(std::abs(button.center().x() - window->rect().center().x()), 1);
        // The text sits above the button with 20 px between them.
        const QRect text(window->MessageText()->mapTo(window, QPoint(0, 0)), window->MessageText()->size());
        EXPECT_EQ(text.bottom() + 1 + 20, button.top());
        EXPECT_GE(text.left(), 31);
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed_.isFinished(); }));
    }
    // A short message: the 100 px button decides the width and one line of text the height, inside
    // 10 px of background, the 1 px frame and 20 px of margin on each side.
    MessageWindow* small = Show(QStringLiteral("Готово"));
    ASSERT_NE(small, nullptr);
    QTextLayout oneLine(QStringLiteral("Готово"), small->MessageText()->font());
    oneLine.beginLayout();
    QTextLine first = oneLine.createLine();
    first.setLineWidth(500);
    const int line = static_cast<int>(std::ceil(first.height()));
    oneLine.endLayout();
    EXPECT_EQ(small->size(), QSize(2 * 31 + 100, 2 * 31 + line + 20 + 30));
    small->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed_.isFinished(); }));
    MessageWindow* wide = Show(longText);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->size(), QSize(500, 300));
    EXPECT_TRUE(wide->MessageText()->wordWrap());
    wide->close();
}

TEST_F(MessageWindowTest, AWordLongerThanTheTextWidthBreaksInsideIt)
{
    const QString word = QStringLiteral("https://cdn.example/patches/") + QString(120, u'a');
    MessageWindow* window = Show(QStringLiteral("Ошибка: ") + word);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 500);
    QLabel* text = window->MessageText();
    const QRect box = text->contentsRect();
    const QRect ink = Ink(*text);
    // Nothing is cut at either side; the word goes on over the next lines.
    EXPECT_GT(ink.left(), box.left());
    EXPECT_LT(ink.right(), box.right());
    const QFontMetrics metrics(text->font());
    const int lines = static_cast<int>(std::ceil(double(metrics.horizontalAdvance(text->text())) / box.width()));
    EXPECT_GE(lines, 3);
    EXPECT_GT(ink.height(), (lines - 1) * metrics.lineSpacing());
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed_.isFinished(); }));
}

TEST_F(MessageWindowTest, FrameBackgroundAndCentring)
{
    MessageWindow* window = Show(QStringLiteral("Сообщение"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QImage image = Grab(*window);
    EXPECT_EQ(Hex(Rgb(image, 5, 5)), "#1C1C1C");
    // The frame lies 10 px inside the window: dark at 5, amber at 10 and dark again at 12.
    // Subtracting 11 from the size gives the mirrored pixel at the far corner, for example 489 in
    // a width of 500.
    EXPECT_EQ(Hex(Rgb(image, 10, 10)), "#FFBA00");
    EXPECT_EQ(Hex(Rgb(image, window->width() - 11, window->height() - 11)), "#FFBA00");
    EXPECT_EQ(Hex(Rgb(image, 12, 12)), "#1C1C1C");
    const QLabel* text = window->MessageText();
    // Grab() takes a mutable reference because QWidget::grab() is not const.
    const QImage textImage = Grab(*const_cast<QLabel*>(text));
    EXPECT_EQ(Hex(TextColour(textImage, textImage.rect(), 0x1C1C1C)), "#FFFFFF");
    EXPECT_LE((window->frameGeometry().center() - owner_->frameGeometry().center()).manhattanLength(), 1);
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed_.isFinished(); }));

    // With the owner minimised, the message is expected at the screen's centre instead of the
    // owner's.
    owner_->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner_->isMinimized(); }));
    MessageWindow* onScreen = Show(QStringLiteral("Сообщение"));
    ASSERT_NE(onScreen, nullptr);
    EXPECT_LE((onScreen->frameGeometry().center() - ScreenCentre()).manhattanLength(), 1);
    onScreen->close();
}

TEST(WindowServiceTest, EveryOperationNeedsAWindowAndNothingIsCreatedWithout)
{
    WindowService service;
    // The count is taken before the call, so a window created ahead of the exception would show up
    // as a difference.
    const auto before = QApplication::topLevelWidgets().size();
    bool called = false;
    EXPECT_EQ(InvalidOperationText([&] { service.ShowMessageWindow("текст", [&] { called = true; }); }),
              "Главное окно не установлено. Вызовите SetWindow() для главного окна перед использованием "
              "ShowMessageWindow.");
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    EXPECT_FALSE(called);

    const std::string noWindow = "Window не установлен. Вызовите SetWindow() перед использованием.";
    EXPECT_EQ(InvalidOperationText([&] { service.Minimize(); }), noWindow);
    EXPECT_EQ(InvalidOperationText([&] { service.Close(); }), noWindow);
    EXPECT_EQ(InvalidOperationText([&] { service.BeginMoveDrag({}); }), noWindow);
    try {
        service.SetWindow(nullptr);
        FAIL() << "no error";
    } catch (const ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "window");
    }
}

TEST(WindowServiceTest, MinimisesClosesAndStartsTheMoveOnTheCurrentWindow)
{
    WindowService service;
    Window first;
    Window current;
    service.SetWindow(&first);
    // The second call replaces the first window. The last check relies on this: only the current
    // window may react.
    service.SetWindow(&current);
    current.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&current));
    EXPECT_NO_THROW(service.BeginMoveDrag({QPointF(5, 5)})); // the offscreen platform has no system move
    service.Minimize();
    EXPECT_TRUE(QTest::qWaitFor([&] { return current.isMinimized(); }));
    service.Close();
    EXPECT_FALSE(current.isVisible());
    EXPECT_FALSE(first.isMinimized());
}

TEST(SplashWindowTest, SmallSquareWithTheEmblemInTheMiddleOfTheScreen)
{
    StyleLoader::Load(*qApp);
    SplashWindow splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_EQ(splash.size(), QSize(100, 100));
    EXPECT_EQ(splash.minimumSize(), splash.maximumSize());
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Its own icon, the emblem picture, not the application's (here a red square).
    const QIcon applicationIcon = qApp->windowIcon();
    QPixmap red(16, 16);
    red.fill(Qt::red);
    qApp->setWindowIcon(QIcon(red));
    const QImage icon = SplashWindow().windowIcon().pixmap(QSize(42, 32)).toImage();
    qApp->setWindowIcon(applicationIcon);
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32),
              QImage(QStringLiteral(":/Assets/emblem.png")).convertToFormat(QImage::Format_ARGB32));
    EXPECT_LE((splash.frameGeometry().center() - ScreenCentre()).manhattanLength(), 1);

    const QImage image = Grab(splash);
    EXPECT_EQ(Hex(Rgb(image, 2, 2)), "#1C1C1C");
    EXPECT_EQ(Hex(Rgb(image, 28, 50)), "#1C1C1C"); // just left of the 42 px emblem
    EXPECT_EQ(Hex(Rgb(image, 50, 56)), "#FFBA00");  // the middle of the emblem's chevron
}

} // namespace
