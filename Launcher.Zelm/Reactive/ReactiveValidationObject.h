#pragma once

#include <QBindable>
#include <QObject>
#include <QProperty>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace Launcher::Zelm::Reactive {

// A reactive object with validation rules. A rule is a live binding over the properties it reads:
// it is evaluated when added and again on every change of them. Failing rules give their error
// texts per property name; ErrorsChanged announces each change, IsValid holds while every rule
// holds. UI thread only.
class ReactiveValidationObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool IsValid READ IsValid NOTIFY IsValidChanged BINDABLE bindableIsValid)

public:
    explicit ReactiveValidationObject(QObject* parent = nullptr);
    ~ReactiveValidationObject() override;

    void AddValidationRule(const QString& propertyName, std::function<bool()> holds, const QString& errorText);

    // The error texts of the failing rules of one property, in the order the rules were added.
    QStringList GetErrors(const QString& propertyName) const;
    bool HasErrors() const { return !IsValid(); }

    bool IsValid() const { return isValid_.value(); }
    QBindable<bool> bindableIsValid() { return &isValid_; }

signals:
    void ErrorsChanged(const QString& propertyName);
    void IsValidChanged();

private:
    struct Rule;

    std::vector<std::unique_ptr<Rule>> rules_;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ReactiveValidationObject, bool, isValid_, true,
        &ReactiveValidationObject::IsValidChanged)
};

} // namespace Launcher::Zelm::Reactive
