#include "Launcher.Zelm/Views/Content/SettingsFormView.h"

#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include "Launcher.Zelm/ServiceLocator.h"
#include "Launcher.Zelm/Views/Bind.h"
#include "Launcher.Zelm/Views/Content/SidePanel.h"
#include "Launcher.Zelm/Views/Markup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace Launcher::Zelm::Views::Content {

namespace {

// A setting row: its label on the left, its control on the right, then a separator. The control
// is made in the row.
template <class MakeControl>
auto AddRow(SidePanel& panel, const QString& label, MakeControl makeControl)
{
    auto* row = Markup::Panel(panel.Stack(), {"ButtonRow"});
    panel.Container()->addWidget(row);
    auto* columns = Markup::Grid(row);
    columns->addWidget(Markup::Text(row, label), 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* control = makeControl(row);
    columns->addWidget(control, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    columns->setColumnStretch(0, 1);
    panel.AddSeparator();
    return control;
}

QPushButton* Button(QWidget* parent, const QString& content)
{
    return Markup::Button(parent, content, {"PrimaryButton"});
}

// A setting row whose control is one button.
QPushButton* AddButtonRow(SidePanel& panel, const QString& label, const QString& content)
{
    return AddRow(panel, label, [&content](QWidget* row) { return Button(row, content); });
}

} // namespace

SettingsFormView::SettingsFormView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    SidePanel panel(this, QStringLiteral("НАСТРОЙКИ"), QStringLiteral("Конфигурация игрового клиента"));

    // Two equal columns of a 74 x 17 grid: the first button aligned left, the second right.
    AddRow(panel, QStringLiteral("Язык клиента"), [this](QWidget* row) {
        auto* languages = Markup::Panel(row, {"LanguageButtons"});
        auto* toggle = Markup::Grid(languages);
        russian_ = Button(languages, QStringLiteral("RUS"));
        english_ = Button(languages, QStringLiteral("ENG"));
        toggle->addWidget(russian_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        toggle->addWidget(english_, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
        toggle->setColumnStretch(0, 1);
        toggle->setColumnStretch(1, 1);
        return languages;
    });
    fullCheck_ = AddButtonRow(panel, QStringLiteral("Полная проверка клиента"), QStringLiteral("ПРОВЕРИТЬ"));
    clearCache_ = AddButtonRow(panel, QStringLiteral("Очистка UserCache"), QStringLiteral("ОЧИСТИТЬ"));
    setupDirectX_ = AddButtonRow(panel, QStringLiteral("DirectX"), QStringLiteral("УСТАНОВИТЬ"));
    setupLibs_ = AddButtonRow(panel, QStringLiteral("MSVCPP"), QStringLiteral("УСТАНОВИТЬ"));
    close_ = panel.AddCancelButton();

    SetDataContext(ServiceLocator::GetService<ViewModels::Content::SettingsFormViewModel>());
    Bind::EnabledUnless(russian_, ViewModel()->bindableIsRussianLanguage());
    Bind::Command(russian_, ViewModel()->SwitchLanguageCommand());
    Bind::Enabled(english_, ViewModel()->bindableIsRussianLanguage());
    Bind::Command(english_, ViewModel()->SwitchLanguageCommand());
    Bind::Command(fullCheck_, ViewModel()->FullCheckCommand());
    Bind::Command(clearCache_, ViewModel()->ClearCacheCommand());
    Bind::Command(setupDirectX_, ViewModel()->SetupDirectXCommand());
    Bind::Command(setupLibs_, ViewModel()->SetupLibsCommand());
    Bind::Command(close_, ViewModel()->CloseCommand());
}

} // namespace Launcher::Zelm::Views::Content

// Used at global scope, hence the fully qualified class name.
LAUNCHER_ZELM_REGISTER_VIEW(Launcher::Zelm::Views::Content::SettingsFormView)
