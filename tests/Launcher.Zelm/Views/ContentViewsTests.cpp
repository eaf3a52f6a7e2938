#include "LauncherViewFixture.h"

#include "Launcher.Zelm/Messages/BusyStateMessage.h"
#include "Launcher.Zelm/Reactive/MessageBus.h"
#include "Launcher.Zelm/Views/Content/AuthFormView.h"
#include "Launcher.Zelm/Views/Content/SettingsFormView.h"
#include "Launcher.Zelm/Views/ContentView.h"
#include "Launcher.Zelm/Views/DataValidationErrors.h"

#include "Support/EventLoop.h"
#include "Support/TempDir.h"

#include "Updater.Core/Platform/Utf8.h"

#include <QFrame>
#include <QLineEdit>

#include <fstream>
#include <QPushButton>

using namespace ViewTests;
using Launcher::Zelm::Views::ContentView;

namespace {

class ContentViewsTest : public LauncherViewTest {
protected:
    // Goes through Main(), so the first call in a test also builds and shows the window; state the
    // window should start with has to be set before it.
    ContentView* Content() { return Main().Content(); }

    // Sets only its own flag and leaves the other panel's alone, so a test that switches panels
    // has to clear the other flag itself.
    void ShowAuthForm() { Content()->ViewModel()->SetIsAuthFormVisible(true); }
    void ShowSettingsForm() { Content()->ViewModel()->SetIsSettingsFormVisible(true); }

    // Fills the view model, not the widgets, so it also works while the form is hidden. It returns
    // void because ASSERT_TRUE needs that; a failed assertion leaves this helper but not the
    // calling test.
    void FillValidForm()
    {
        auto vm = Content()->AuthForm()->ViewModel();
        vm->SetEmail(QStringLiteral("player@example.com"));
        vm->SetPassword(QStringLiteral("secret-password"));
        ASSERT_TRUE(vm->LoginCommand()->CanExecute());
    }

    // Finds the lines by the "class" property that the style sheets select on, not by object name.
    // The layout test takes element 1 as the lower line, so the order in which the form creates
    // them matters.
    QList<QFrame*> Separators(QWidget* form)
    {
        QList<QFrame*> separators;
        for (QFrame* frame : form->findChildren<QFrame*>())
            if (frame->property("class").toStringList().contains("HorizontalSeparator"))
                separators.append(frame);
        return separators;
    }
};

TEST_F(ContentViewsTest, PanelsCoverTheRightEdgeOfTheBackground)
{
    // Converted to the same format as Shot(), so that pixels of both can be compared directly.
    const QImage background = QImage(QStringLiteral(":/Assets/bg.png")).convertToFormat(QImage::Format_RGB32);
    // The sample points below are pixels of this picture. A resource that is not found gives an
    // empty image, and the test stops here instead of reading outside it.
    ASSERT_EQ(background.size(), QSize(1100, 537));
    const QPoint inPanel(1000, 300);
    const QPoint leftOfPanel(700, 300);
    // The picture starts at the top of the content area, so a picture row y is row top + y in the
    // shot; columns need no shift.
    const int top = InWindow(Content()).top();

    QImage shot = Shot();
    EXPECT_EQ(Hex(Rgb(shot, inPanel.x(), top + inPanel.y())), Hex(Rgb(background, inPanel.x(), inPanel.y())));
    EXPECT_FALSE(Content()->AuthForm()->isVisible());
    EXPECT_FALSE(Content()->SettingsForm()->isVisible());

    for (const bool auth : {true, false}) {
        SCOPED_TRACE(auth ? "sign-in panel" : "settings panel");
        Content()->ViewModel()->SetIsAuthFormVisible(auth);
        Content()->ViewModel()->SetIsSettingsFormVisible(!auth);
        QWidget* form = auth ? static_cast<QWidget*>(Content()->AuthForm()) : Content()->SettingsForm();
        ASSERT_TRUE(form->isVisible());
        shot = Shot();
        // #F0212121 over the picture: nearly the panel colour, the picture faintly through it.
        const QRgb panel = Rgb(shot, inPanel.x(), top + inPanel.y());
        // Alpha 0xF0 is 240 of 255, which leaves 15 parts for the picture. With a red of 200
        // beneath, (33 * 240 + 200 * 15) / 255 gives 42; the tolerance of 2 absorbs rounding in
        // the blending.
        const QRgb under = Rgb(background, inPanel.x(), inPanel.y());
        EXPECT_NEAR(qRed(panel), (0x21 * 240 + qRed(under) * 15) / 255, 2);
        EXPECT_NEAR(qBlue(panel), (0x21 * 240 + qBlue(under) * 15) / 255, 2);
        // x = 700 lies left of the panel's edge at 771, so the picture must show there unchanged.
        EXPECT_EQ(Hex(Rgb(shot, leftOfPanel.x(), top + leftOfPanel.y())), Hex(Rgb(background, leftOfPanel.x(), leftOfPanel.y())));

        // Every separator runs across the panel's full 329 px.
        const auto separators = Separators(form);
        EXPECT_EQ(separators.size(), auth ? 2 : 6);
        // A separator widget may include space above its line, so only its bottom row is compared.
        // For a height of 21 the top edge moves down by 20, which leaves a rectangle one pixel
        // high.
        for (QFrame* separator : separators)
            EXPECT_EQ(InWindow(separator).adjusted(0, InWindow(separator).height() - 1, 0, 0),
                      QRect(1100 - 329, InWindow(separator).bottom(), 329, 1));
    }
}

TEST_F(ContentViewsTest, SignInFormLayout)
{
    // Valid fields enable the sign-in button; the amber sampled below is its enabled colour.
    FillValidForm();
    ShowAuthForm();
    auto* form = Content()->AuthForm();
    const auto separators = Separators(form);
    ASSERT_EQ(separators.size(), 2);
    const QRect password = InWindow(form->PasswordErrors()->parentWidget());
    // Relies on the separators coming in top-to-bottom order. In the check below, + 1 is needed
    // because QRect::bottom() is the last row inside the rectangle, not the first one after it.
    const QRect second = InWindow(separators[1]);
    // The second separator keeps its own 20 px above it; the button 27 px below, full width.
    EXPECT_EQ(second.top(), password.bottom() + 1 + 20);
    const QRect login = InWindow(form->LoginButton());
    EXPECT_EQ(login.top(), second.bottom() + 1);
    // The 27 px margin belongs to the button's widget, so its rectangle is 65 px high while only
    // the lower 38 are painted amber.
    EXPECT_EQ(login.height(), 27 + 38);
    const QImage shot = Shot();
    // Halfway down the painted part: 27 px of margin and 19 of the 38 px.
    const int y = login.top() + 27 + 19;
    // Pairs of neighbouring pixels pin down the edges: 791 and 1079 are the first and last amber
    // columns, 790 and 1080 are already outside. Rows 26 and 27 do the same for the upper edge.
    EXPECT_EQ(Hex(Rgb(shot, 1100 - 329 + 20, y)), "#FFBA00");
    EXPECT_EQ(Hex(Rgb(shot, 1100 - 20 - 1, y)), "#FFBA00");
    EXPECT_NE(Hex(Rgb(shot, 1100 - 329 + 19, y)), "#FFBA00");
    EXPECT_NE(Hex(Rgb(shot, 1100 - 20, y)), "#FFBA00");
    EXPECT_NE(Hex(Rgb(shot, 1100 - 329 + 30, login.top() + 26)), "#FFBA00");
    EXPECT_EQ(Hex(Rgb(shot, 1100 - 329 + 30, login.top() + 27)), "#FFBA00");
    // The close button: 38 high, 20 px in from the sides and 17 above the panel's bottom.
    const QRect close = InWindow(form->CancelButton());
    const QRect content = InWindow(Content());
    // Here the margin is at the bottom, so the widget reaches the end of the content area although
    // its outline stops 17 px earlier.
    EXPECT_EQ(close.bottom(), content.bottom());
    EXPECT_EQ(close.height(), 38 + 17);
    EXPECT_EQ(close.width(), 329);
    EXPECT_EQ(Hex(Rgb(shot, close.left() + 20, close.top() + 5)), "#FFFFFF");
    // Row 37 is the last of the 38 px outline, counted from 0, so white here shows that the left
    // edge reaches down to it.
    EXPECT_EQ(Hex(Rgb(shot, close.left() + 20, close.top() + 37)), "#FFFFFF");
    // Field text boxes: at least 38 high, stretched to the stack's width.
    const QRect email = InWindow(form->EmailField());
    EXPECT_EQ(email.width(), 329 - 40);
    EXPECT_GE(email.height(), 14 + 38);
}

// The margins are part of the button widgets, so Qt counts the pointer as over the button there
// too. The test separates that from the outlined area, which alone may change colour or react to a
// press.
TEST_F(ContentViewsTest, ButtonsTakeNeitherHoverNorPressesInTheirMargin)
{
    ShowAuthForm();
    auto* close = Content()->AuthForm()->CancelButton();
    ASSERT_TRUE(close->isEnabled());
    const QRect area = InWindow(close);
    // A point on the outline's left edge, 20 px in and clear of the corner.
    const QPoint frame(area.left() + 20, area.top() + 10);
    // Grabs the window anew on each call, so the waits below see later repaints.
    const auto frameColour = [&] { return Hex(Rgb(Shot(), frame.x(), frame.y())); };
    EXPECT_EQ(frameColour(), "#FFFFFF");

    // In the 17 px below the border and the 20 px beside it: the outline stays white, a press
    // does not close the form.
    for (const QPoint margin : {QPoint(close->width() / 2, close->height() - 5), QPoint(5, 10)}) {
        QTest::mouseMove(&Main(), QPoint(1, 1));
        QTest::mouseMove(close, margin);
        // Without proof that the pointer has reached the widget, an unchanged white outline would
        // say nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return close->underMouse(); }));
        EXPECT_EQ(frameColour(), "#FFFFFF");
        // Sent to the native window in window coordinates, so Qt itself picks the receiving
        // widget. A click aimed at the button widget would bypass that choice.
        QTest::mouseClick(Main().windowHandle(), Qt::LeftButton, {}, area.topLeft() + margin);
        // A close that was only queued by the click gets its chance to run before the check.
        TestSupport::DrainEvents();
        EXPECT_TRUE(Content()->AuthForm()->isVisible());
    }

    // Ten pixels down is inside the outline, so the hover colour must appear. The next move stays
    // within the same widget but enters its margin, and the colour must go again without a leave
    // event from the widget.
    QTest::mouseMove(close, QPoint(close->width() / 2, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameColour() == "#AF2626"; }));
    QTest::mouseMove(close, QPoint(close->width() / 2, close->height() - 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameColour() == "#FFFFFF"; }));
}

// The expected texts come from the view model, so the wording can change freely. The extra
// isEmpty() checks keep two empty lists from passing as a match.
TEST_F(ContentViewsTest, FieldsShowTheirViewModelErrorsBelowThem)
{
    ShowAuthForm();
    auto* form = Content()->AuthForm();
    auto vm = form->ViewModel();
    form->EmailField()->setFocus();
    QTest::keyClicks(form->EmailField(), "not-an-address");
    EXPECT_EQ(vm->Email(), "not-an-address");
    EXPECT_EQ(form->EmailErrors()->Errors(), vm->GetErrors("Email"));
    EXPECT_FALSE(form->EmailErrors()->Errors().isEmpty());

    QTest::keyClicks(form->EmailField(), "@example.com");
    EXPECT_TRUE(form->EmailErrors()->Errors().isEmpty());
    vm->SetPassword(QStringLiteral("123"));
    EXPECT_EQ(form->PasswordErrors()->Errors(), vm->GetErrors("Password"));
    EXPECT_FALSE(form->PasswordErrors()->Errors().isEmpty());
    // The password's error must not spill over to the e-mail field.
    EXPECT_TRUE(form->EmailErrors()->Errors().isEmpty());
}

TEST_F(ContentViewsTest, PasswordShowsStarsAndReachesTheViewModelOnEveryKey)
{
    ShowAuthForm();
    auto* field = Content()->AuthForm()->PasswordField();
    field->setFocus();
    QTest::keyClicks(field, "abc");
    EXPECT_EQ(Content()->AuthForm()->ViewModel()->Password(), "abc");
    // The field still has the focus here, so the value must arrive while typing and not first when
    // the field is left.
    QTest::keyClicks(field, "def");
    EXPECT_EQ(Content()->AuthForm()->ViewModel()->Password(), "abcdef");
    EXPECT_EQ(field->displayText(), "******");

    // Otherwise an InputField like the e-mail field: the same font and, unfocused, the grey border.
    auto* email = Content()->AuthForm()->EmailField();
    EXPECT_EQ(field->font().family(), email->font().family());
    EXPECT_EQ(field->font().pixelSize(), 14);
    // Moves the focus away from the password field, since the grey border is its unfocused look.
    email->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return email->hasFocus(); }));
    const QRect box = InWindow(field);
    EXPECT_EQ(Hex(Rgb(Shot(), box.left(), box.bottom())), "#7E7E7E");
}

TEST_F(ContentViewsTest, EnterSignsInOnlyFromTheShownValidForm)
{
    auto* form = Content()->AuthForm();
    FillValidForm();

    // Hidden form: its button exists, but Enter does nothing.
    QTest::keyClick(&Main(), Qt::Key_Return);
    // Key_Return is the main key and Key_Enter the one on the number pad; both have to be ignored.
    QTest::keyClick(&Main(), Qt::Key_Enter);
    // Lets a wrongly started sign-in report its message before the list is checked.
    TestSupport::DrainEvents();
    EXPECT_TRUE(window->Messages.empty());

    // Shown but invalid: the button is disabled, Enter does nothing.
    ShowAuthForm();
    form->ViewModel()->SetPassword(QStringLiteral("123"));
    EXPECT_FALSE(form->LoginButton()->isEnabled());
    QTest::keyClick(form->EmailField(), Qt::Key_Return);
    TestSupport::DrainEvents();
    EXPECT_TRUE(window->Messages.empty());

    // Shown and valid: Enter from a field reaches the window and signs in once.
    form->ViewModel()->SetPassword(QStringLiteral("secret-password"));
    QTest::keyClick(form->PasswordField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Messages.empty(); }));
    // Sign-in against the stub service ends in this general error, so the message is the sign that
    // the command ran. Comparing the whole list also rejects a second run recorded by then.
    EXPECT_EQ(window->Messages, std::vector<std::string>{"Неизвестная ошибка. Пожалуйста, попробуйте позже."});
}

TEST_F(ContentViewsTest, EnterOnAFocusedButtonClicksThatButtonNotTheDefault)
{
    auto* form = Content()->AuthForm();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        FillValidForm();
        ShowAuthForm();
        form->CancelButton()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->CancelButton()->hasFocus(); }));
        QTest::keyClick(form->CancelButton(), key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }));
        TestSupport::DrainEvents();
        // The form was cancelled (its fields emptied), no sign-in ran.
        EXPECT_EQ(form->ViewModel()->Email(), "");
        EXPECT_TRUE(window->Messages.empty());
    }
}

TEST_F(ContentViewsTest, EscapeClosesTheShownPanelOnly)
{
    auto* auth = Content()->AuthForm();
    // The filled but hidden form serves as a marker: its cancel command empties the fields, so
    // text that survives Escape shows that only the settings panel reacted.
    FillValidForm();
    ShowSettingsForm();

    QTest::keyClick(&Main(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Content()->SettingsForm()->isVisible(); }));
    EXPECT_FALSE(Content()->ViewModel()->IsSettingsFormVisible());
    // The hidden sign-in form's cancel did not run: it would have emptied the fields.
    EXPECT_EQ(auth->ViewModel()->Email(), "player@example.com");
    EXPECT_EQ(auth->EmailField()->text(), "player@example.com");

    ShowAuthForm();
    // Sent to the field and not to the window, so Escape has to work from inside the form as well.
    QTest::keyClick(auth->EmailField(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth->isVisible(); }));
    EXPECT_EQ(auth->ViewModel()->Email(), "");
}

TEST_F(ContentViewsTest, SettingsFormFollowsEveryRunAfterItsPanelWasClosed)
{
    // A client folder where every maintenance button has something to act on.
    TestSupport::TempDir client;
    std::filesystem::create_directories(client / "cache");
    std::filesystem::create_directories(client / "redist");
    std::ofstream(client / "redist" / "directx.exe") << "x";
    std::ofstream(client / "redist" / "vsc_redist.x64.exe") << "x";
    programFolder = QString::fromStdString(Updater::Core::Platform::Utf8::FromPath(client.Path()));

    auto* settings = Content()->SettingsForm();
    const auto enabledButtons = [&] {
        std::string state;
        for (QPushButton* button : {settings->FullCheckButton(), settings->ClearCacheButton(), settings->SetupDirectXButton(),
                                    settings->SetupLibsButton()})
            state += button->isEnabled() ? '1' : '0';
        return state;
    };
    const auto busy = [](bool isBusy) {
        Launcher::Zelm::Reactive::MessageBus::Current().SendMessage(Launcher::Zelm::Messages::BusyStateMessage{isBusy});
        TestSupport::DrainEvents();
    };
    const auto close = [&] {
        QTest::mouseClick(settings->CloseButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->isVisible(); }));
    };

    // Opened and closed before the first run ends: the end of that run still reaches the form.
    ShowSettingsForm();
    ASSERT_TRUE(settings->isVisible());
    busy(true);
    EXPECT_EQ(enabledButtons(), "0000");
    close();
    busy(false);
    EXPECT_EQ(enabledButtons(), "1111");

    // Closed again: a later run locks every button while it goes and frees them at its end.
    ShowSettingsForm();
    ASSERT_TRUE(settings->isVisible());
    close();
    busy(true);
    EXPECT_EQ(enabledButtons(), "0000");
    ShowSettingsForm();
    EXPECT_EQ(enabledButtons(), "0000");
    close();
    busy(false);
    EXPECT_EQ(enabledButtons(), "1111");
    EXPECT_TRUE(settings->ViewModel()->FullCheckCommand()->CanExecute());
}

TEST_F(ContentViewsTest, LanguageToggleShowsTheChosenLanguageInAmber)
{
    ShowSettingsForm();
    auto* settings = Content()->SettingsForm();
    QPushButton* rus = settings->RussianButton();
    QPushButton* eng = settings->EnglishButton();
    EXPECT_EQ(InWindow(rus).size().width(), 35);
    // QRect::right() is the last column inside, hence the - 1: a right of 100 and a left of 105
    // leave 4 free columns.
    EXPECT_EQ(InWindow(eng).left() - InWindow(rus).right() - 1, 4);
    EXPECT_EQ(InWindow(eng).right(), 1100 - 20 - 1);

    // Samples one pixel in from the corner, where the fill shows and no letter is in the way.
    const auto fill = [&](QPushButton* button) {
        const QRect area = InWindow(button);
        return Hex(Rgb(Shot(), area.left() + 1, area.top() + 1));
    };
    // The fixture's settings start in Russian, and the button of the chosen language is the
    // disabled one.
    EXPECT_FALSE(rus->isEnabled());
    EXPECT_TRUE(eng->isEnabled());
    EXPECT_EQ(fill(rus), "#FFBA00");
    EXPECT_EQ(fill(eng), "#313131");
    Hover(eng);
    EXPECT_EQ(fill(eng), "#FFD83B");

    QTest::mouseClick(eng, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->ViewModel()->IsRussianLanguage(); }));
    // The click left the pointer on the English button; it is taken away so that the colours below
    // come from the choice and not from hovering.
    Unhover();
    EXPECT_TRUE(rus->isEnabled());
    EXPECT_FALSE(eng->isEnabled());
    EXPECT_EQ(fill(rus), "#313131");
    EXPECT_EQ(fill(eng), "#FFBA00");
}

TEST_F(ContentViewsTest, SettingRowButtonsStandOnTheRight)
{
    ShowSettingsForm();
    auto* settings = Content()->SettingsForm();
    for (QPushButton* button : {settings->FullCheckButton(), settings->ClearCacheButton(), settings->SetupDirectXButton(),
                                settings->SetupLibsButton()}) {
        // Names the button in a failure message, since the same checks run for four of them.
        SCOPED_TRACE(button->text().toStdString());
        const QRect area = InWindow(button);
        EXPECT_EQ(area.size(), QSize(74, 17));
        EXPECT_EQ(area.right(), 1100 - 20 - 1);
        EXPECT_EQ(button->font().pixelSize(), 11);
    }
}

} // namespace
