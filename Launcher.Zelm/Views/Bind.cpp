/*
 * Connects view-model properties to Qt widgets. Most bindings go through OneWay, which applies the
 * current value and then registers a notifier that Keep stores in a child object of the widget.
 * Enabled state takes another path: its conditions are collected per widget and combined, so
 * separate bindings don't overwrite each other. The two-way bindings add a write-back path and
 * compare values to stop loops.
 */
#include "Launcher.Zelm/Views/Bind.h"

#include "Launcher.Zelm/Reactive/DecimalMetaType.h"
#include "Launcher.Zelm/Reactive/ReactiveValidationObject.h"
#include "Launcher.Zelm/Views/DataValidationErrors.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <vector>

namespace Launcher::Zelm::Views {

using Updater::Core::Common::Decimal;

namespace {

// Owns the notifiers of a widget's bindings; a child of the widget.
class BindingHolder final : public QObject {
public:
    explicit BindingHolder(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("BindingHolder")); }
    // Destroying a QPropertyNotifier unregisters its callback, so keeping them here is what keeps
    // the bindings alive, and deleting the widget ends them.
    std::vector<QPropertyNotifier> notifiers;
};

// The enabled conditions of one widget: it is enabled while every one of them holds.
class EnabledConditions final : public QObject {
public:
    explicit EnabledConditions(QWidget* widget) : QObject(widget), widget_(widget)
    {
        setObjectName(QStringLiteral("EnabledConditions"));
    }

    void Add(QBindable<bool> source, bool expected)
    {
        conditions_.push_back({source, expected});
        notifiers_.push_back(source.addNotifier([this] { Apply(); }));
        // A notifier reports later changes only, so the current value has to be applied by hand.
        Apply();
    }

private:
    struct Condition {
        QBindable<bool> source;
        bool expected;
    };

    void Apply()
    {
        // With a property that is false and expected false, and a command condition that is false
        // but expected true, the result is true && false, so the widget is disabled.
        bool enabled = true;
        for (const Condition& condition : conditions_)
            enabled = enabled && condition.source.value() == condition.expected;
        widget_->setEnabled(enabled);
    }

    QWidget* widget_;
    std::vector<Condition> conditions_;
    // Declared after conditions_ and so destroyed first: no callback can run Apply on a destroyed
    // list.
    std::vector<QPropertyNotifier> notifiers_;
};

} // namespace

void Bind::Keep(QObject* owner, QPropertyNotifier notifier)
{
    // The class has no Q_OBJECT, so findChild tells it apart by object name alone, which must
    // match the one set in the constructor. Searching direct children only avoids picking up the
    // holder of a nested widget, which could die earlier than the owner.
    auto* holder = owner->findChild<BindingHolder*>(QStringLiteral("BindingHolder"), Qt::FindDirectChildrenOnly);
    if (holder == nullptr)
        holder = new BindingHolder(owner);
    holder->notifiers.push_back(std::move(notifier));
}

void Bind::Text(QLabel* label, QBindable<QString> source)
{
    // The type is spelled out because a lambda can't be used to deduce the std::function
    // parameter.
    OneWay<QString>(label, source, [label](const QString& text) { label->setText(text); });
}

void Bind::Text(QAbstractButton* button, QBindable<QString> source)
{
    OneWay<QString>(button, source, [button](const QString& text) { button->setText(text); });
}

void Bind::Text(QLabel* label, const QString& constant)
{
    label->setText(constant);
}

void Bind::Image(QLabel* label, QBindable<QImage> source)
{
    OneWay<QImage>(label, source, [label](const QImage& image) { label->setPixmap(QPixmap::fromImage(image)); });
}

void Bind::Visible(QWidget* widget, QBindable<bool> source)
{
    OneWay<bool>(widget, source, [widget](const bool& visible) { widget->setVisible(visible); });
}

void Bind::VisibleUnless(QWidget* widget, QBindable<bool> source)
{
    OneWay<bool>(widget, source, [widget](const bool& hidden) { widget->setVisible(!hidden); });
}

void Bind::TwoWayText(QLineEdit* edit, QBindable<QString> source)
{
    OneWay<QString>(edit, source, [edit](const QString& text) {
        // Skipping equal text matters while typing: the edit comes back through the source, and
        // setText would move the cursor to the end.
        if (edit->text() != text)
            edit->setText(text);
    });
    // textEdited fires for user input but not for setText, so updates from the source aren't
    // written back. The lambda refers to the property without owning it, so the view model must
    // outlive editing in the field.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [source](const QString& text) mutable { source.setValue(text); });
}

void Bind::Errors(DataValidationErrors* field, Reactive::ReactiveValidationObject* source, const QString& propertyName)
{
    // Shows errors that already exist, since the signal reports later changes only.
    field->SetErrors(source->GetErrors(propertyName));
    QObject::connect(source, &Reactive::ReactiveValidationObject::ErrorsChanged, field,
                     [field, source, propertyName](const QString& changed) {
                         if (changed == propertyName)
                             field->SetErrors(source->GetErrors(propertyName));
                     });
}

void Bind::TwoWayValue(QWidget* widget, QBindable<double> target, QBindable<Decimal> source,
                       std::function<void(const Decimal&)> write)
{
    if (!write)
        write = [source](const Decimal& value) mutable { source.setValue(value); };
    // Each side is written only when it differs, so an update never echoes back.
    OneWay<Decimal>(widget, source, [target](const Decimal& value) mutable {
        // If source goes from 0 to 0.5, target still reads 0 and is set; its notifier then finds
        // 0.5 on both sides and doesn't write. This relies on the value surviving the trip through
        // double.
        if (Reactive::DecimalFromDouble(target.value()) != value)
            target.setValue(Reactive::DecimalToDouble(value));
    });
    // Registered after OneWay has set the initial value, so binding alone doesn't call write.
    Keep(widget, target.addNotifier([target, source, write = std::move(write)]() mutable {
        const Decimal value = Reactive::DecimalFromDouble(target.value());
        if (source.value() != value)
            write(value);
    }));
}

void Bind::AddEnabledCondition(QWidget* widget, QBindable<bool> source, bool expected)
{
    // One collector per widget is reused, so Enabled, EnabledUnless and Command on the same button
    // add up.
    auto* conditions = widget->findChild<EnabledConditions*>(QStringLiteral("EnabledConditions"), Qt::FindDirectChildrenOnly);
    if (conditions == nullptr)
        conditions = new EnabledConditions(widget);
    conditions->Add(source, expected);
}

void Bind::Enabled(QWidget* widget, QBindable<bool> source)
{
    AddEnabledCondition(widget, source, true);
}

void Bind::EnabledUnless(QWidget* widget, QBindable<bool> source)
{
    AddEnabledCondition(widget, source, false);
}

void Bind::Command(QAbstractButton* button, Reactive::ReactiveCommandBase* command)
{
    AddEnabledCondition(button, command->bindableCanExecute(), true);
    // The command is the connection's context, so destroying it disconnects the click before the
    // captured pointer can dangle.
    QObject::connect(button, &QAbstractButton::clicked, command, [command] { command->ExecuteFromView(); });
}

} // namespace Launcher::Zelm::Views
