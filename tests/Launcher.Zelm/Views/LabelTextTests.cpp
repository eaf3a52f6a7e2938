#include "LauncherViewFixture.h"

#include "Launcher.Zelm/Views/ContentView.h"
#include "Launcher.Zelm/Views/NavigationView.h"
#include "Launcher.Zelm/Views/Navigation/UserBlockView.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

using namespace ViewTests;

namespace {

using LabelTextTest = LauncherViewTest;

QString Describe(const QLabel* label)
{
    return label->property("class").toStringList().join(u' ') + u' ' + label->text();
}

TEST_F(LabelTextTest, TextsFromTheWebApiAreShownAsWritten)
{
    // Markup in a name or an address is drawn as its characters: a rich text would draw one bold
    // or italic letter.
    auth->SetUser(LauncherTests::StubAuthService::Player("<b>x</b>", "<i>p</i>@example.com"));
    auto* user = Main().Navigation()->User();
    for (QLabel* label : {user->UserName(), user->UserEmail()}) {
        SCOPED_TRACE(Describe(label).toStdString());
        EXPECT_TRUE(label->text().startsWith(u'<'));
        const QRect ink = Ink(*label);
        EXPECT_NEAR(ink.width(), QFontMetrics(label->font()).boundingRect(label->text()).width(), 2);
    }
}

TEST_F(LabelTextTest, EveryTextStartsAtItsContentBox)
{
    auth->SetUser(LauncherTests::StubAuthService::Player("Игрок", "player@example.com"));
    auto* content = Main().Content();
    for (const bool settings : {true, false}) {
        SCOPED_TRACE(settings ? "settings panel" : "sign-in panel");
        content->ViewModel()->SetIsSettingsFormVisible(settings);
        content->ViewModel()->SetIsAuthFormVisible(!settings);
        int probed = 0;
        for (QLabel* label : Main().findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty() || !label->alignment().testFlag(Qt::AlignLeft))
                continue;
            SCOPED_TRACE(Describe(label).toStdString());
            // The first glyph's ink begins its side bearing after the content box's left edge.
            const int bearing = std::max(0, QFontMetrics(label->font()).leftBearing(label->text().front()));
            EXPECT_NEAR(Ink(*label).left(), label->contentsRect().left() + bearing, 1);
            ++probed;
        }
        // The panel's title, subtitle and rows, the user's name and e-mail, the language code.
        EXPECT_GE(probed, settings ? 10 : 6);
    }

    // The e-mail lines up with the name above it.
    auto* user = Main().Navigation()->User();
    const auto textLeft = [&](QLabel* label) { return InWindow(label).left() + label->contentsRect().left(); };
    EXPECT_EQ(textLeft(user->UserEmail()), textLeft(user->UserName()));
}

} // namespace
