/*
 * Evaluates validation rules as property bindings. Each rule's notifier announces changes for its
 * property name, while isValid_ combines all the rules and GetErrors reads their current values.
 */
#include "Launcher.Zelm/Reactive/ReactiveValidationObject.h"

namespace Launcher::Zelm::Reactive {

struct ReactiveValidationObject::Rule {
    QString propertyName;
    QString errorText;
    QProperty<bool> holds;
    QPropertyNotifier notifier;
};

ReactiveValidationObject::ReactiveValidationObject(QObject* parent) : QObject(parent) {}

// Defined here because destroying rules_ needs the complete Rule type.
ReactiveValidationObject::~ReactiveValidationObject() = default;

void ReactiveValidationObject::AddValidationRule(const QString& propertyName, std::function<bool()> holds,
    const QString& errorText)
{
    auto rule = std::make_unique<Rule>();
    rule->propertyName = propertyName;
    rule->errorText = errorText;
    rule->holds.setBinding(std::move(holds));
    // The notifier is stored in the rule because destroying it would end the notifications.
    rule->notifier = rule->holds.addNotifier([this, propertyName] { emit ErrorsChanged(propertyName); });
    const bool heldBefore = rule->holds.value();
    rules_.push_back(std::move(rule));

    // Set anew on each call, since the previous binding never read the rule just added.
    isValid_.setBinding([this] {
        bool valid = true;
        for (const auto& r : rules_)
            valid = r->holds.value() && valid; // read every rule so each one is a dependency
        return valid;
    });
    // The notifier reports later changes only, so a rule that fails from the start is announced
    // here, once GetErrors can find it.
    if (!heldBefore)
        emit ErrorsChanged(propertyName);
}

QStringList ReactiveValidationObject::GetErrors(const QString& propertyName) const
{
    QStringList errors;
    for (const auto& rule : rules_)
        if (rule->propertyName == propertyName && !rule->holds.value())
            errors.push_back(rule->errorText);
    return errors;
}

} // namespace Launcher::Zelm::Reactive
