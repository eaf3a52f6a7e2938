#include "Launcher.Zelm/Views/Content/AuthFormView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Content/SidePanel.h"
#include "Launcher.Zelm/Views/DataValidationErrors.h"
#include "Launcher.Zelm/Views/Markup.h"
#include "Launcher.Zelm/Views/WindowButtons.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Launcher::Zelm::Views::Content {

namespace {

// A label over its validated text box. A password box shows each character as "*".
DataValidationErrors* AddField(const SidePanel& panel, const QString& label, QLineEdit::EchoMode echoMode)
{
    auto* block = Markup::Panel(panel.Stack(), {"AuthFieldBlock"});
    panel.Container()->addWidget(block);
    auto* stack = Markup::Vertical(block);
    stack->addWidget(Markup::Text(block, label), 0, Qt::AlignLeft);
    auto* input = Markup::Classed(new QLineEdit(), {"InputField"});
    input->setEchoMode(echoMode);
    // The box's own sheet is set before the box is placed: set on a placed box that is not yet
    // polished, it would leave the password character the box already took from the style.
    if (echoMode == QLineEdit::Password)
        input->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    auto* field = new DataValidationErrors(input, block);
    stack->addWidget(field);
    return field;
}

} // namespace

AuthFormView::AuthFormView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    SidePanel panel(this, QStringLiteral("АВТОРИЗАЦИЯ"), QStringLiteral("Введите данные аккаунта"));
    email_ = AddField(panel, QStringLiteral("Email"), QLineEdit::Normal);
    password_ = AddField(panel, QStringLiteral("Пароль"), QLineEdit::Password);
    panel.AddSeparator(20);
    loginButton_ = Markup::Button(panel.Stack(), QStringLiteral("ВОЙТИ"), {"PrimaryButton", "AuthLoginButton"});
    WindowButtons::SetIsDefault(loginButton_);
    panel.Container()->addWidget(loginButton_);
    cancelButton_ = panel.AddCancelButton();

    SetDataContext(ServiceLocator::GetService<ViewModels::Content::AuthFormViewModel>());
    Bind::TwoWayText(EmailField(), ViewModel()->bindableEmail());
    Bind::Errors(email_, ViewModel().get(), QStringLiteral("Email"));
    Bind::TwoWayText(PasswordField(), ViewModel()->bindablePassword());
    Bind::Errors(password_, ViewModel().get(), QStringLiteral("Password"));
    Bind::Command(loginButton_, ViewModel()->LoginCommand());
    Bind::Command(cancelButton_, ViewModel()->CancelCommand());
}

// Usable only once the constructor has stored email_, which has no initial value.
QLineEdit* AuthFormView::EmailField() const noexcept
{
    return email_->Field();
}

QLineEdit* AuthFormView::PasswordField() const noexcept
{
    return password_->Field();
}

} // namespace Launcher::Zelm::Views::Content

// Stands outside the namespaces, so the class is given by its full name.
LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::Content::AuthFormView)
