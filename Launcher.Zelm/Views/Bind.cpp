#include "Launcher.Zelm/Views/Bind.h"

#include "Launcher.Zelm/Reactive/DecimalMetaType.h"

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
    std::vector<QPropertyNotifier> notifiers;
};

} // namespace

void Bind::Keep(QObject* owner, QPropertyNotifier notifier)
{
    auto* holder = owner->findChild<BindingHolder*>(QStringLiteral("BindingHolder"), Qt::FindDirectChildrenOnly);
    if (holder == nullptr)
        holder = new BindingHolder(owner);
    holder->notifiers.push_back(std::move(notifier));
}

void Bind::Text(QLabel* label, QBindable<QString> source)
{
    OneWay<QString>(label, source, [label](const QString& text) { label->setText(text); });
}

void Bind::Text(QAbstractButton* button, QBindable<QString> source)
{
    OneWay<QString>(button, source, [button](const QString& text) { button->setText(text); });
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
        if (edit->text() != text)
            edit->setText(text);
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [source](const QString& text) mutable { source.setValue(text); });
}

void Bind::TwoWayValue(QWidget* widget, QBindable<double> target, QBindable<Decimal> source)
{
    // Each side is written only when it differs, so an update never echoes back.
    OneWay<Decimal>(widget, source, [target](const Decimal& value) mutable {
        if (Reactive::DecimalFromDouble(target.value()) != value)
            target.setValue(Reactive::DecimalToDouble(value));
    });
    Keep(widget, target.addNotifier([target, source]() mutable {
        const Decimal value = Reactive::DecimalFromDouble(target.value());
        if (source.value() != value)
            source.setValue(value);
    }));
}

void Bind::Command(QAbstractButton* button, Reactive::ReactiveCommandBase* command)
{
    OneWay<bool>(button, command->bindableCanExecute(), [button](const bool& enabled) { button->setEnabled(enabled); });
    QObject::connect(button, &QAbstractButton::clicked, command, [command] { command->ExecuteFromView(); });
}

} // namespace Launcher::Zelm::Views
