/*
 * Checks the navigation bar's layout, texts and colours, and the hover pictures of its icon
 * buttons and of the header's. Tests drive the real widgets with mouse events or change the
 * fixture's stub services, then compare pixels of Shot() with expected colours or with an earlier
 * shot. Rectangles from InWindow() serve as the areas to probe, so they have to be in the same
 * coordinates as the shot. Since a shot is a still picture, a new one is taken after each change
 * of state.
 */
#include "LauncherViewFixture.h"

#include "Launcher.Zelm/Views/ContentButton.h"
#include "Launcher.Zelm/Views/HeaderView.h"
#include "Launcher.Zelm/Views/NavigationView.h"
#include "Launcher.Zelm/Views/Navigation/LanguageBlockView.h"
#include "Launcher.Zelm/Views/Navigation/LinksGroupView.h"
#include "Launcher.Zelm/Views/Navigation/SocialGroupView.h"
#include "Launcher.Zelm/Views/Navigation/UserBlockView.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

using namespace ViewTests;
using Launcher::Zelm::Views::Navigation::UserBlockView;

namespace {

// The bar's background without an alpha part, as Rgb() masks alpha away before colours are
// compared.
constexpr QRgb Bar = 0x212121;

class NavigationViewsTest : public LauncherViewTest {
protected:
    UserBlockView* User() { return Main().Navigation()->User(); }

    // The rectangle of the pixels that differ from the background.
    static QRect Drawn(const QImage& image, const QRect& area, QRgb background)
    {
        // Starts as a null rectangle, and uniting that with a pixel gives just the pixel. If
        // nothing differs from the background, the result stays null.
        QRect drawn;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (Rgb(image, x, y) != background)
                    drawn |= QRect(x, y, 1, 1);
        return drawn;
    }
};

TEST_F(NavigationViewsTest, BarPartsLieSideBySideCentredInTheBar)
{
    auto* nav = Main().Navigation();
    QList<QFrame*> separators;
    // QLabel is a QFrame too, so the search also finds labels; the style class picks out the
    // separators.
    for (QFrame* frame : nav->findChildren<QFrame*>())
        if (frame->property("class").toStringList().contains("VerticalSeparator"))
            separators.append(frame);
    // The checks below index up to separators[3], so a wrong count has to stop the test here.
    ASSERT_EQ(separators.size(), 4);
    // findChildren() follows the object tree, not the screen, so the separators are sorted from
    // left to right before they are indexed.
    std::sort(separators.begin(), separators.end(), [&](QFrame* a, QFrame* b) { return InWindow(a).x() < InWindow(b).x(); });
    for (QFrame* separator : separators) {
        EXPECT_EQ(InWindow(separator).top(), 32);
        EXPECT_EQ(InWindow(separator).size(), QSize(1, 70));
    }
    EXPECT_EQ(InWindow(separators[0]).x(), 82);
    EXPECT_EQ(InWindow(nav->Links()).x(), 83);
    EXPECT_EQ(InWindow(separators[1]).x(), InWindow(nav->Links()).right() + 1);
    EXPECT_EQ(InWindow(nav->Socials()).width(), 15 + 119 + 15);
    EXPECT_EQ(InWindow(nav->Language()).width(), 87);
    EXPECT_EQ(InWindow(nav->User()).right(), 1099);
    EXPECT_EQ(InWindow(separators[3]).x() + 1, InWindow(nav->User()).x());

    // The emblem, centred in its 82 x 70 cell; three 20 x 20 social buttons centred in thirds.
    const QImage picture(QStringLiteral(":/Assets/emblem.png"));
    ASSERT_EQ(picture.size(), QSize(42, 32));
    // The shot holds colours already blended with the bar, so the transparent picture is painted
    // over the bar's colour before the two are compared exactly.
    QImage emblem(picture.size(), QImage::Format_RGB32);
    emblem.fill(QColor::fromRgb(Bar));
    // The temporary painter ends with this statement, so the image is complete and free of a
    // painter when it is compared.
    QPainter(&emblem).drawImage(0, 0, picture);
    const QImage shot = Shot();
    // Centring gives x = (82 - 42) / 2 = 20 and y = (70 - 32) / 2 = 19, to which the bar's top at
    // 32 is added.
    EXPECT_EQ(shot.copy(20, 32 + 19, 42, 32), emblem);
    // Takes off the 15 px margins on both sides, leaving the 119 px that the three buttons share.
    const QRect socials = InWindow(nav->Socials()).adjusted(15, 0, -15, 0);
    const QPushButton* social[] = {nav->Socials()->VkButton(), nav->Socials()->TelegramButton(),
                                   nav->Socials()->DiscordButton()};
    for (int i = 0; i < 3; ++i) {
        const QRect button = InWindow(social[i]);
        EXPECT_EQ(button.size(), QSize(20, 20));
        // The middles of the thirds lie at 1/6, 3/6 and 5/6 of the width. For 119 px integer
        // division gives 19, 59 and 99, and the tolerance of one pixel absorbs the rounding.
        EXPECT_LE(std::abs(button.center().x() - (socials.left() + socials.width() * (2 * i + 1) / 6)), 1);
        EXPECT_LE(std::abs(button.center().y() - (32 + 35)), 1);
    }
    // Links: the first 21 px into its column, 30 px between them.
    const auto& links = nav->Links()->Buttons();
    EXPECT_EQ(InWindow(links[0]).x(), 83 + 21);
    for (int i = 1; i < links.size(); ++i)
        EXPECT_EQ(InWindow(links[i]).x(), InWindow(links[i - 1]).right() + 1 + 30);
    EXPECT_LE(std::abs(InWindow(links[0]).center().y() - (32 + 35)), 1);
}

TEST_F(NavigationViewsTest, LanguageButtonRunsItsCommand)
{
    auto* language = Main().Navigation()->Language();
    QTest::mouseClick(language->LanguageButton(), Qt::LeftButton);
    // The text is polled because the command may finish after the click has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return language->LanguageText()->text() == "EN"; }));
    EXPECT_EQ(version->LauncherLanguage(), Launcher::Zelm::Enums::Languages::En);
}

TEST_F(NavigationViewsTest, SignedOutShowsTheSignInButtonInTheAccentColour)
{
    auto* user = User();
    EXPECT_EQ(user->UserName()->text(), "Не авторизован");
    EXPECT_EQ(user->UserEmail()->text(), "Войдите чтобы играть");
    EXPECT_TRUE(user->LoginButton()->isVisible());
    EXPECT_FALSE(user->LogoutButton()->isVisible());

    const QImage shot = Shot();
    const QRect login = InWindow(user->LoginButton());
    EXPECT_EQ(login.height(), 15);
    // The button's 6 px left margin is the bar's; the button itself is amber with dark text.
    EXPECT_EQ(Hex(Rgb(shot, login.left() + 3, login.center().y())), Hex(Bar));
    // Seven pixels in is just past the 6 px margin, and one row down keeps the probe near the top
    // edge, away from the text.
    EXPECT_EQ(Hex(Rgb(shot, login.left() + 7, login.top() + 1)), "#FFBA00");
    // The margin has to be left out: its colour is far from amber and equals the expected text
    // colour, so its pixels would be counted as text and could hide a wrong one.
    EXPECT_EQ(Hex(TextColour(shot, login.adjusted(6, 0, 0, 0), 0xFFBA00)), "#212121");
    EXPECT_EQ(Hex(TextColour(shot, InWindow(user->UserName()), Bar)), "#FFFFFF");
    EXPECT_EQ(Hex(TextColour(shot, InWindow(user->UserEmail()), Bar)), "#7E7E7E");
}

TEST_F(NavigationViewsTest, SignedInShowsTheUserAndTheSignOutButton)
{
    // The texts are read straight after this call with no wait, so the view has to show the new
    // user by the time SetUser() returns.
    auth->SetUser(LauncherTests::StubAuthService::Player("Игрок", "player@example.com"));
    auto* user = User();
    EXPECT_EQ(user->UserName()->text(), "Игрок");
    EXPECT_EQ(user->UserEmail()->text(), "player@example.com");
    EXPECT_FALSE(user->LoginButton()->isVisible());
    // The pixel probes below need the button laid out on screen, so a hidden one ends the test.
    ASSERT_TRUE(user->LogoutButton()->isVisible());

    const QImage shot = Shot();
    const QRect logout = InWindow(user->LogoutButton());
    EXPECT_EQ(Hex(Rgb(shot, logout.left() + 7, logout.top() + 1)), "#720000");
    EXPECT_EQ(Hex(TextColour(shot, logout.adjusted(6, 0, 0, 0), 0x720000)), "#FFFFFF");

    Hover(user->LogoutButton());
    EXPECT_EQ(Hex(Rgb(Shot(), logout.left() + 7, logout.top() + 1)), "#9D0000");
}

TEST_F(NavigationViewsTest, HoveredLinkTurnsAmberWithoutABackground)
{
    QPushButton* account = Main().Navigation()->Links()->Buttons().at(1);
    // Guards the index above: if the links change order, the test stops here instead of probing
    // another button.
    ASSERT_EQ(account->text(), "ЛИЧНЫЙ КАБИНЕТ");
    const QRect area = InWindow(account);
    EXPECT_EQ(Hex(TextColour(Shot(), area, Bar)), "#FFFFFF");

    Hover(account);
    const QImage hovered = Shot();
    EXPECT_EQ(Hex(TextColour(hovered, area, Bar)), "#FFBA00");
    // The corner of the button holds no text, so it would show any background painted behind the
    // link.
    EXPECT_EQ(Hex(Rgb(hovered, area.left(), area.top())), Hex(Bar));

    // The button is held down while the shot is taken, and released only after that shot has been
    // checked.
    QTest::mousePress(account, Qt::LeftButton);
    const QImage pressed = Shot();
    EXPECT_EQ(Hex(TextColour(pressed, area, Bar)), "#FFBA00");
    EXPECT_EQ(Hex(Rgb(pressed, area.left(), area.top())), Hex(Bar));
    QTest::mouseRelease(account, Qt::LeftButton);
}

TEST_F(NavigationViewsTest, LanguageButtonColoursItsCodeAndSwapsTheFlagFrameUnderThePointer)
{
    auto* language = Main().Navigation()->Language();
    EXPECT_EQ(language->LanguageText()->text(), "RU");
    const QRect text = InWindow(language->LanguageText());
    const QRect frame = InWindow(language->FlagBorder());
    EXPECT_EQ(frame.size(), QSize(22, 18));
    const QImage before = Shot();
    EXPECT_EQ(Hex(TextColour(before, text, Bar)), "#FFFFFF");

    Hover(language->LanguageButton());
    const QImage after = Shot();
    EXPECT_EQ(Hex(TextColour(after, text, Bar)), "#FFBA00");
    // Only a difference is required here, because the frame's hover picture has no single colour
    // to probe.
    EXPECT_NE(before.copy(frame), after.copy(frame));
    // The flag itself stays as it was inside the frame.
    const QRect flag = InWindow(language->FlagIcon());
    // The frame is 22 x 18 and the flag 16 x 12, which leaves 6 px in each direction for the frame
    // around it.
    EXPECT_EQ(flag.size(), QSize(16, 12));
    EXPECT_EQ(before.copy(flag), after.copy(flag));

    Unhover();
    // Shots are repeated until the frame matches its first picture, since the repaint may come
    // after the pointer has left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shot().copy(frame) == before.copy(frame); }));
}

TEST_F(NavigationViewsTest, IconButtonsShowTheirHoverPictureAtTheSameSize)
{
    auto* socials = Main().Navigation()->Socials();
    auto* header = Main().Header();
    // Each case gives the picture's size, the colour behind the button and whether the picture
    // sits on the button's bottom edge. The collapse picture is a single row in a button 11 px
    // high, so it cannot be tested for vertical centring.
    const struct {
        QPushButton* button;
        QSize icon;
        QRgb background;
        bool atBottom;
    } cases[] = {
        {socials->VkButton(), {19, 11}, Bar, false},
        {socials->TelegramButton(), {16, 14}, Bar, false},
        {socials->DiscordButton(), {18, 14}, Bar, false},
        {header->CloseButton(), {12, 12}, 0x1C1C1C, false},
        {header->CollapseButton(), {11, 1}, 0x1C1C1C, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->property("class").toStringList().join(' ').toStdString());
        const QRect area = InWindow(c.button);
        const QImage before = Shot();
        Hover(c.button);
        const QImage after = Shot();
        // Moves the pointer off before any check, so the next case does not start with this button
        // hovered.
        Unhover();
        EXPECT_NE(before.copy(area), after.copy(area));
        // The pictures' own transparent edges aside, both are drawn unscaled in the same place.
        const QRect normal = Drawn(before, area, c.background);
        const QRect hovered = Drawn(after, area, c.background);
        // Equal bounds show that the hover picture neither shifts nor changes size when it
        // replaces the normal one.
        EXPECT_EQ(normal, hovered);
        EXPECT_LE(normal.width(), c.icon.width());
        EXPECT_LE(normal.height(), c.icon.height());
        // Transparent edge columns are not seen as drawn, so up to two may be absent: a 19 px
        // picture passes with 17 to 19 drawn columns.
        EXPECT_GE(normal.width(), c.icon.width() - 2);
        if (c.atBottom) {
            EXPECT_EQ(normal.bottom(), area.bottom());
        } else {
            EXPECT_LE(std::abs(normal.center().x() - area.center().x()), 1);
            EXPECT_LE(std::abs(normal.center().y() - area.center().y()), 1);
        }
    }
}

} // namespace
