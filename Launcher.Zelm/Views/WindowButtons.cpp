/*
 * Turns Enter and Escape into button clicks by marking buttons with dynamic properties. SetRole
 * marks a button and gives it a watcher; when the button is shown, the watcher makes sure its
 * window has one key handler; on a key press that handler looks for a marked button to click. The
 * state lives in the properties and in child objects, so Qt parent ownership cleans it up.
 */
#include "Launcher.Zelm/Views/WindowButtons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

namespace Launcher::Zelm::Views {

namespace {

constexpr const char* DefaultRole = "IsDefault";
constexpr const char* CancelRole = "IsCancel";

// Handles the two keys for one window; a child of that window.
class WindowKeyHandler final : public QObject {
public:
    // Neither helper class declares Q_OBJECT, so findChild cannot tell its type from a plain
    // QObject; the object name is what identifies it.
    static constexpr const char* Name = "WindowKeyHandler";

    explicit WindowKeyHandler(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QString::fromLatin1(Name));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_ || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const char* role = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            role = DefaultRole;
        else if (key->key() == Qt::Key_Escape)
            role = CancelRole;
        if (role == nullptr)
            return false;
        // Searched afresh on each press, so buttons added, hidden or disabled since the last one
        // are taken into account without any bookkeeping.
        for (QAbstractButton* button : window_->findChildren<QAbstractButton*>()) {
            if (button->property(role).toBool() && button->isVisible() && button->isEnabled()) {
                button->click();
                key->accept();
                // Returning true keeps the press from the window's own handler; with no match the
                // filter returns false and normal handling goes on.
                return true;
            }
        }
        return false;
    }

private:
    QWidget* window_;
};

// Makes sure the window a button is shown in has its key handler: a button that was never shown
// cannot react, so its Show event is early enough.
class ButtonWatcher final : public QObject {
public:
    explicit ButtonWatcher(QAbstractButton* button) : QObject(button)
    {
        setObjectName(QStringLiteral("WindowButtonWatcher"));
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            // Looked up on show because a button may be marked before it is placed in its final
            // window.
            QWidget* window = static_cast<QWidget*>(watched)->window();
            // Several marked buttons share one handler; a second one could click twice for a
            // single press.
            if (window->findChild<WindowKeyHandler*>(QString::fromLatin1(WindowKeyHandler::Name),
                                                      Qt::FindDirectChildrenOnly) == nullptr)
                new WindowKeyHandler(window);
        }
        return false;
    }
};

void SetRole(QAbstractButton* button, const char* role)
{
    button->setProperty(role, true);
    // A button given both roles, or the same role twice, keeps a single watcher.
    if (button->findChild<ButtonWatcher*>(QStringLiteral("WindowButtonWatcher"), Qt::FindDirectChildrenOnly) == nullptr)
        new ButtonWatcher(button);
}

} // namespace

void WindowButtons::SetIsDefault(QAbstractButton* button)
{
    SetRole(button, DefaultRole);
}

void WindowButtons::SetIsCancel(QAbstractButton* button)
{
    SetRole(button, CancelRole);
}

bool WindowButtons::IsDefault(const QAbstractButton* button)
{
    // A button that was never marked has no such property, and the invalid QVariant converts to
    // false.
    return button->property(DefaultRole).toBool();
}

bool WindowButtons::IsCancel(const QAbstractButton* button)
{
    return button->property(CancelRole).toBool();
}

} // namespace Launcher::Zelm::Views
