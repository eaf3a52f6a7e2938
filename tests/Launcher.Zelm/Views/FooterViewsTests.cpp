/*
 * Drives the footer of the real, shown main window through its view models and reads the outcome
 * from widgets and from the window's pixels. Each test reaches the footer through the fixture's
 * window, changes a view model property or moves the pointer, then compares state, geometry and
 * colours. InWindow and Shot share the window's coordinates, so a widget's rectangle indexes
 * straight into the image. An image is a snapshot, so every change needs a new Shot before its
 * colours can be checked.
 */
#include "LauncherViewFixture.h"

#include "Launcher.Zelm/Enums/PipelineState.h"
#include "Launcher.Zelm/Views/FooterView.h"
#include "Launcher.Zelm/Views/Footer/FooterButtonsView.h"
#include "Launcher.Zelm/Views/ProgressBar.h"

#include <QLabel>
#include <QPushButton>

#include <string>

using namespace ViewTests;
using Launcher::Zelm::Enums::PipelineState;
using Launcher::Zelm::Views::FooterView;
using Updater::Core::Common::Decimal;

namespace {

// Has no alpha byte, so the equality test in the row scan matches only pixels passed to it with
// alpha zero.
constexpr QRgb Lime = 0x9CFF00;

class FooterViewsTest : public LauncherViewTest {
protected:
    // The first call in a test builds and shows the window, so any state the window must start
    // with has to be set earlier.
    FooterView* Footer() { return Main().Footer(); }
};

TEST_F(FooterViewsTest, ProgressBarFillsItsTrackFromTheLeft)
{
    auto* bar = Footer()->ProgressBar();
    const QRect track = InWindow(bar);
    EXPECT_EQ(track.height(), 6);
    EXPECT_EQ(bar->Maximum(), 100.0);
    const int inner = track.width() - 4; // 1 px frame and 1 px margin on each side

    // A track 100 px wide has an inner width of 96, so the three cases expect 0, 48 and 96 lime
    // pixels in a filled row.
    const struct {
        int value;
        int filled;
    } cases[] = {{0, 0}, {50, inner / 2}, {100, inner}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Footer()->ViewModel()->SetProgressValue(Decimal(c.value));
        EXPECT_EQ(bar->Value(), c.value);
        const QImage shot = Shot();
        // Frame, track and the 2 px lime fill from the left.
        EXPECT_EQ(Hex(Rgb(shot, track.left(), track.top())), "#393939");
        // QRect's right and bottom are inclusive, so this is the last pixel inside the bar.
        EXPECT_EQ(Hex(Rgb(shot, track.right(), track.bottom())), "#393939");
        EXPECT_EQ(Hex(Rgb(shot, track.left() + 1, track.top() + 1)), "#212121");
        // Of the six rows, 0 and 5 are frame, 1 and 4 margin, 2 and 3 fill; even at 100 the margin
        // must stay unfilled.
        EXPECT_EQ(Hex(Rgb(shot, track.right() - 1, track.top() + 4)), "#212121");
        // Every row is counted over its full width, so lime that spills onto the frame or margin
        // fails as well as a wrong length.
        for (int y = track.top(); y <= track.bottom(); ++y) {
            const int lime = Count(shot, QRect(track.left(), y, track.width(), 1), [](QRgb p) { return p == Lime; });
            EXPECT_EQ(lime, (y == track.top() + 2 || y == track.top() + 3) ? c.filled : 0) << "row " << y - track.top();
        }
        // The counts do not tell where in a row the lime lies; this pins its start. At 0 that
        // pixel belongs to the empty track.
        if (c.filled > 0) {
            EXPECT_EQ(Hex(Rgb(shot, track.left() + 2, track.top() + 2)), Hex(Lime));
        }
    }
}

TEST_F(FooterViewsTest, ProgressBarWritesItsValueBackThroughTheViewModel)
{
    auto vm = Footer()->ViewModel();
    // The opposite direction to the previous test: the widget is changed and the view model has to
    // follow.
    Footer()->ProgressBar()->SetValue(37.5);
    EXPECT_EQ(vm->ProgressValue(), Decimal::Parse("37.5"));
    // The fraction is dropped, not rounded: 37.5 reads as 37%.
    EXPECT_EQ(vm->ProgressPercentage(), "37%");
    EXPECT_EQ(Footer()->ProgressPercentage()->text(), "37%");

    vm->SetProgressText(QStringLiteral("Проверка файлов..."));
    EXPECT_EQ(Footer()->ProgressText()->text(), "Проверка файлов...");
    EXPECT_EQ(InWindow(Footer()->ProgressText()).left(), 20 + 1 + 10);
    // 20 + 836 is the first column past the progress block, and the first 1 steps back onto its
    // last column, as right() is inclusive. The 122 equals the 11 + 111 width of the update and
    // cancel buttons' place. The result is column 722.
    EXPECT_EQ(InWindow(Footer()->ProgressPercentage()).right(), 20 + 836 - 1 - 1 - 10 - 122);
}

TEST_F(FooterViewsTest, UpdateAndCancelShareOnePlace)
{
    auto* footer = Footer();
    auto vm = footer->ViewModel();
    vm->SetIsUpdateButtonVisible(true);
    EXPECT_TRUE(footer->UpdateButton()->isVisible());
    EXPECT_FALSE(footer->CancelButton()->isVisible());
    const QRect update = InWindow(footer->UpdateButton());

    vm->SetIsUpdateButtonVisible(false);
    EXPECT_FALSE(footer->UpdateButton()->isVisible());
    // Stops the test here if the button is hidden, since the geometry and colours below are only
    // meaningful for a shown one.
    ASSERT_TRUE(footer->CancelButton()->isVisible());
    EXPECT_EQ(InWindow(footer->CancelButton()), update);
    // 111 x 33 after an 11 px margin, the outline's white frame at its edge.
    EXPECT_EQ(update.size(), QSize(11 + 111, 33));
    // The cancel button's frame: the outline's white while a run can be cancelled, its grey while
    // nothing runs.
    const struct {
        PipelineState state;
        bool enabled;
        const char* frame;
    } cases[] = {{PipelineState::Downloading, true, "#FFFFFF"}, {PipelineState::Idle, false, "#9E9E9E"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Launcher::Zelm::Enums::ToString(c.state)));
        vm->SetPipelineState(c.state);
        // Set after the state, so the cancel button is showing whatever the state change did to
        // this flag.
        vm->SetIsUpdateButtonVisible(false);
        ASSERT_TRUE(footer->CancelButton()->isVisible());
        EXPECT_EQ(footer->CancelButton()->isEnabled(), c.enabled);
        const QImage shot = Shot();
        EXPECT_EQ(Hex(Rgb(shot, update.left() + 11, update.center().y())), c.frame);
        EXPECT_EQ(Hex(Rgb(shot, update.right(), update.center().y())), c.frame);
        // Five pixels in is still within the 11 px margin, so the footer's background must show
        // there, not the button.
        EXPECT_EQ(Hex(Rgb(shot, update.left() + 5, update.center().y())), "#292929");
    }
    EXPECT_EQ(footer->UpdateButton()->text(), "ОБНОВИТЬ");
    EXPECT_EQ(footer->CancelButton()->text(), "ОТМЕНА");
}

TEST_F(FooterViewsTest, ButtonTextSizesAreTheFootersOwn)
{
    // pixelSize() is -1 for a font sized in points, so these checks also require the sizes to be
    // given in pixels.
    EXPECT_EQ(Footer()->UpdateButton()->font().pixelSize(), 12);
    EXPECT_EQ(Footer()->CancelButton()->font().pixelSize(), 12);
    EXPECT_EQ(Footer()->Buttons()->PlayButton()->font().pixelSize(), 18);
    EXPECT_EQ(Footer()->Buttons()->SignInButton()->font().pixelSize(), 18);
}

TEST_F(FooterViewsTest, PlayOrSignInFollowsTheSession)
{
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "signed out");
        auth->SetUser(signedIn ? LauncherTests::StubAuthService::Player() : nullptr);
        Launcher::Zelm::Views::Footer::FooterButtonsView view;
        // This view is never shown, so isVisible() would be false for both buttons; isVisibleTo
        // asks whether the button would appear if the view did.
        EXPECT_EQ(view.PlayButton()->isVisibleTo(&view), signedIn);
        EXPECT_EQ(view.SignInButton()->isVisibleTo(&view), !signedIn);
        EXPECT_TRUE(view.SettingsButton()->isVisibleTo(&view));
    }

    // In the footer the one visible button stands right after the gear.
    auth->SetUser(LauncherTests::StubAuthService::Player());
    // The window is first built here, after the user was set, so its footer starts out signed in.
    auto* buttons = Footer()->Buttons();
    EXPECT_TRUE(buttons->PlayButton()->isVisible());
    EXPECT_FALSE(buttons->SignInButton()->isVisible());
    EXPECT_EQ(InWindow(buttons->PlayButton()).left(), InWindow(buttons->SettingsButton()).right() + 1);

    // Play in its amber while it can run; a play command that cannot run leaves "ИГРАТЬ" in place
    // in the disabled colours.
    const QRect play = InWindow(buttons->PlayButton());
    // Both flags are set outright, so the enabled state does not depend on what the footer's start
    // left in them.
    buttons->ViewModel()->SetIsBusy(false);
    buttons->ViewModel()->SetIsUpdateRequired(false);
    EXPECT_TRUE(buttons->PlayButton()->isEnabled());
    EXPECT_EQ(Hex(Rgb(Shot(), play.left() + 2, play.top() + 2)), "#FFBA00");
    buttons->ViewModel()->SetIsBusy(true);
    EXPECT_FALSE(buttons->PlayButton()->isEnabled());
    EXPECT_TRUE(buttons->PlayButton()->isVisible());
    const QImage shot = Shot();
    EXPECT_EQ(Hex(Rgb(shot, play.left() + 2, play.top() + 2)), "#9E9E9E");
    EXPECT_EQ(Hex(TextColour(shot, play, 0x9E9E9E)), "#212121");
}

TEST_F(FooterViewsTest, GearButtonLightensUnderThePointerAndDarkensPressed)
{
    auto* gear = Footer()->Buttons()->SettingsButton();
    const QRect area = InWindow(gear);
    EXPECT_EQ(area.size(), QSize(53, 53));
    const QPoint corner(area.left() + 2, area.top() + 2);
    EXPECT_EQ(Hex(Rgb(Shot(), corner.x(), corner.y())), "#D8A61F");
    // The gear sits in the middle, at its own size.
    const QImage shot = Shot();
    // Anything that is not exactly the resting background counts as gear, including blended edge
    // pixels.
    const auto gearPixel = [](QRgb p) { return p != 0xD8A61F; };
    // In a 53 px button the centre is 26 px in, so the square covers offsets 15 to 37 and leaves
    // 15 px on each side.
    const QRect middle(area.center() - QPoint(11, 11), QSize(23, 23));
    // Without this a missing icon would pass the next check as 0 equal to 0.
    EXPECT_GT(Count(shot, middle, gearPixel), 0);
    EXPECT_EQ(Count(shot, area, gearPixel), Count(shot, middle, gearPixel));

    Hover(gear);
    EXPECT_EQ(Hex(Rgb(Shot(), corner.x(), corner.y())), "#E6B535");
    QTest::mousePress(gear, Qt::LeftButton);
    EXPECT_EQ(Hex(Rgb(Shot(), corner.x(), corner.y())), "#C4961A");
    QTest::mouseRelease(gear, Qt::LeftButton);
}

} // namespace
