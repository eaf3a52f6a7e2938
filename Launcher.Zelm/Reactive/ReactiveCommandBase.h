#pragma once

#include <QBindable>
#include <QFuture>
#include <QObject>
#include <QProperty>

#include <functional>

namespace Launcher::Zelm::Reactive {

// The state every command shares: it can execute while its condition holds and no execution of it
// runs. The condition is a live binding: it follows every bindable property it reads, from their
// values at construction on. An error that escapes an execution goes to DefaultExceptionHandler.
// Commands live on the UI thread; an execution ends there, whatever thread its task finishes on.
class ReactiveCommandBase : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool CanExecute READ CanExecute NOTIFY CanExecuteChanged BINDABLE bindableCanExecute)
    Q_PROPERTY(bool IsExecuting READ IsExecuting NOTIFY IsExecutingChanged BINDABLE bindableIsExecuting)

public:
    using Condition = std::function<bool()>;

    bool CanExecute() const { return canExecute_.value(); }
    QBindable<bool> bindableCanExecute() { return &canExecute_; }
    bool IsExecuting() const { return isExecuting_.value(); }
    QBindable<bool> bindableIsExecuting() { return &isExecuting_; }

    // What a bound button does on a click: runs the command without a parameter when it can
    // execute. Gives whether it started.
    virtual bool ExecuteFromView() = 0;

signals:
    void CanExecuteChanged();
    void IsExecutingChanged();

protected:
    ReactiveCommandBase(Condition condition, QObject* parent);

    // Runs one execution: marks it running, starts the body and ends the execution when the
    // body's task has finished, reporting an error that escaped it.
    QFuture<void> Run(const std::function<QFuture<void>()>& body);

private:
    void EndExecution();

    QProperty<bool> condition_{true};
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ReactiveCommandBase, bool, isExecuting_, false,
        &ReactiveCommandBase::IsExecutingChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ReactiveCommandBase, bool, canExecute_, false,
        &ReactiveCommandBase::CanExecuteChanged)
};

} // namespace Launcher::Zelm::Reactive
