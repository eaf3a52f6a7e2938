#include "Launcher.Zelm/Views/MessageWindow.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Markup.h"
#include "Launcher.Zelm/Views/WrappingText.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Launcher::Zelm::Views {

namespace {

constexpr int WindowMargin = 10;
constexpr int FrameBorder = 1;
constexpr int ContentMargin = 20;
constexpr int TextToButton = 20;
constexpr QSize ButtonSize{100, 30};
// The space around the content, both sides together: 2 * (10 + 1 + 20) = 62, the same across and
// down.
constexpr int Chrome = 2 * (WindowMargin + FrameBorder + ContentMargin);

} // namespace

MessageWindow::MessageWindow() : message_(new WrappingText), ok_(new QPushButton(QStringLiteral("ОК")))
{
    setStyleSheet(QStringLiteral(
        "Launcher--Zelm--Views--MessageWindow { background-color: #FF1C1C1C; }"
        "QFrame#MessageFrame { border: 1px solid #FFFFBA00; background-color: #00FFFFFF; }"
        "QLabel#MessageText { color: #FFFFFFFF; font-size: 14px; border: none; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(WindowMargin, WindowMargin, WindowMargin, WindowMargin);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("MessageFrame"));
    outer->addWidget(frame);

    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(ContentMargin, ContentMargin, ContentMargin, ContentMargin);
    grid->setVerticalSpacing(TextToButton);
    grid->setRowStretch(0, 1);

    message_->setObjectName(QStringLiteral("MessageText"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    grid->addWidget(message_, 0, 0);

    ok_->setProperty("class", QStringList{QStringLiteral("PrimaryButton")});
    ok_->setFixedSize(ButtonSize);
    ok_->setAutoDefault(false);
    ok_->setDefault(false);
    Markup::TakesEnter(ok_);
    grid->addWidget(ok_, 1, 0, Qt::AlignHCenter);

    WhenActivated();
}

void MessageWindow::OnDataContextChanged()
{
    // Without a view model the previous text and size stay as they are.
    if (!ViewModel())
        return;
    message_->setText(ViewModel()->Message());
    Bind::Command(ok_, ViewModel()->CloseCommand());
    FitToMessage();
}

void MessageWindow::FitToMessage()
{
    // The text takes its one-line width up to what the frame leaves, then wraps.
    ensurePolished();
    // Polishing applies the sheet's 14 px font. Without it the metrics could be taken from the
    // default font.
    message_->ensurePolished();
    const QFontMetrics metrics(message_->font());
    const int widest = MaximumSize.width() - Chrome;
    // No word-wrap flag is passed, so lines break only at newlines and the result is the width of
    // the longest one.
    const int natural = metrics.boundingRect(QRect(0, 0, widest, 0), Qt::AlignCenter, message_->text()).width();
    // The widest content is 500 - 62 = 438. A 150 px text gets 151, a 600 px text gets 438 and
    // wraps, and a 40 px text is raised to the button's 100.
    const int contentWidth = std::max(std::min(natural + 1, widest), ButtonSize.width());
    const int textHeight = message_->heightForWidth(contentWidth);
    // A text 17 px high gives 17 + 20 + 30 + 62 = 129. Beyond 188 px of text the sum passes 300
    // and the window stops growing.
    const int height = std::min(textHeight + TextToButton + ButtonSize.height() + Chrome, MaximumSize.height());
    setFixedSize(contentWidth + Chrome, height);
}

} // namespace Launcher::Zelm::Views

LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::MessageWindow)
