/*
 * Builds the settings panel as a column of labelled rows and binds their buttons to view-model
 * commands. AddRow gives every row the same shape, and the order of its calls is the order on
 * screen. The language buttons share one command and are told apart by opposite enabled
 * conditions. The data context is set after the widgets are built and before the first binding.
 */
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

// A setting row: its label on the left, its control on the right, then a separator.
void AddRow(SidePanel& panel, const QString& label, QWidget* control)
{
    auto* row = Markup::Panel({"ButtonRow"});
    auto* columns = Markup::Grid(row);
    columns->addWidget(Markup::Text(label), 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    columns->addWidget(control, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    // The label column takes all the spare width, which pushes the control to the right edge.
    columns->setColumnStretch(0, 1);
    panel.Container()->addWidget(row);
    // Added after every row, so the last setting also has a separator below it, ahead of the close
    // button.
    panel.AddSeparator();
}

} // namespace

SettingsFormView::SettingsFormView(QWidget* parent) : ReactiveUserControl(parent)
{
    WhenActivated();

    SidePanel panel(this, QStringLiteral("НАСТРОЙКИ"), QStringLiteral("Конфигурация игрового клиента"));

    // Two equal columns of a 74 x 17 grid: the first button aligned left, the second right.
    auto* languages = Markup::Panel({"LanguageButtons"});
    auto* toggle = Markup::Grid(languages);
    russian_ = Markup::Button(QStringLiteral("RUS"), {"PrimaryButton"});
    english_ = Markup::Button(QStringLiteral("ENG"), {"PrimaryButton"});
    toggle->addWidget(russian_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    toggle->addWidget(english_, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    // Equal stretch factors share the spare width evenly between the two buttons.
    toggle->setColumnStretch(0, 1);
    toggle->setColumnStretch(1, 1);
    AddRow(panel, QStringLiteral("Язык клиента"), languages);

    fullCheck_ = Markup::Button(QStringLiteral("ПРОВЕРИТЬ"), {"PrimaryButton"});
    AddRow(panel, QStringLiteral("Полная проверка клиента"), fullCheck_);
    clearCache_ = Markup::Button(QStringLiteral("ОЧИСТИТЬ"), {"PrimaryButton"});
    AddRow(panel, QStringLiteral("Очистка UserCache"), clearCache_);
    // This caption is repeated on the next button; the row labels tell the two apart.
    setupDirectX_ = Markup::Button(QStringLiteral("УСТАНОВИТЬ"), {"PrimaryButton"});
    AddRow(panel, QStringLiteral("DirectX"), setupDirectX_);
    setupLibs_ = Markup::Button(QStringLiteral("УСТАНОВИТЬ"), {"PrimaryButton"});
    AddRow(panel, QStringLiteral("MSVCPP"), setupLibs_);
    close_ = panel.AddCancelButton();

    // The bindings below dereference ViewModel(), so the context has to be in place first.
    SetDataContext(ServiceLocator::GetService<ViewModels::Content::SettingsFormViewModel>());
    // The button of the current language is disabled, so a click can only ask for the other one.
    // With IsRussianLanguage true, RUS is off and ENG is on, provided the shared command can
    // execute.
    Bind::EnabledUnless(russian_, ViewModel()->bindableIsRussianLanguage());
    Bind::Command(russian_, ViewModel()->SwitchLanguageCommand());
    Bind::Enabled(english_, ViewModel()->bindableIsRussianLanguage());
    // Adds a second condition to the button and doesn't replace the language one: both must hold.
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
