#pragma once

#include "Launcher.Zelm/Reactive/ReactiveCommandBase.h"

#include "Updater.Core/Common/Decimal.h"

#include <QBindable>
#include <QImage>
#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QObject;
class QWidget;

namespace Launcher::Zelm::Reactive {
class ReactiveValidationObject;
}

namespace Launcher::Zelm::Views {

class DataValidationErrors;

// The bindings of the views: a target follows a view-model property from its value at binding time
// on. The binding lives as long as the target widget.
class Bind {
public:
    static void Text(QLabel* label, QBindable<QString> source);
    static void Text(QAbstractButton* button, QBindable<QString> source);
    // A read-only member that never changes.
    static void Text(QLabel* label, const QString& constant);
    static void Image(QLabel* label, QBindable<QImage> source);

    // Shown while the property is true; VisibleUnless: while it is false.
    static void Visible(QWidget* widget, QBindable<bool> source);
    static void VisibleUnless(QWidget* widget, QBindable<bool> source);

    // Both ways: what the user types is written back on every edit.
    static void TwoWayText(QLineEdit* edit, QBindable<QString> source);

    // The field shows the validation errors the source reports for one of its properties.
    static void Errors(DataValidationErrors* field, Reactive::ReactiveValidationObject* source, const QString& propertyName);

    // Both ways between a double property of a widget and a decimal of the view model. A change of
    // the widget's value is written back through write when given (the view model's setter, with
    // its own logic), else straight into the property.
    static void TwoWayValue(QWidget* widget, QBindable<double> target, QBindable<Updater::Core::Common::Decimal> source,
                            std::function<void(const Updater::Core::Common::Decimal&)> write = {});

    // The button is enabled exactly while the command can execute; a click runs it.
    static void Command(QAbstractButton* button, Reactive::ReactiveCommandBase* command);

    // Enabled while the property is true (EnabledUnless: while it is false). A widget with several
    // enabled bindings, a command's among them, is enabled while all of them allow it.
    static void Enabled(QWidget* widget, QBindable<bool> source);
    static void EnabledUnless(QWidget* widget, QBindable<bool> source);

    // The general form: apply(value) now and on every change, while owner lives.
    template <class T>
    static void OneWay(QObject* owner, QBindable<T> source, std::function<void(const T&)> apply)
    {
        apply(source.value());
        Keep(owner, source.addNotifier([source, apply = std::move(apply)] { apply(source.value()); }));
    }

private:
    static void Keep(QObject* owner, QPropertyNotifier notifier);
    static void AddEnabledCondition(QWidget* widget, QBindable<bool> source, bool expected);
};

} // namespace Launcher::Zelm::Views
