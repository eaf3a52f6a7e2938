#pragma once

#include "Launcher.Zelm/Reactive/ReactiveCommandBase.h"

#include "Updater.Core/Common/Tasks.h"

#include <functional>
#include <type_traits>

namespace Launcher::Zelm::Reactive {

// A command with a parameter of type TParam, or none for void. Its body either runs to its end on
// the call (Create) or gives a task (CreateFromTask); the command reports itself not executable
// until the body or its task has finished.
//
//   UpdateCommand_ = ReactiveCommand<>::CreateFromTask([this] { return OnUpdateClicked(); },
//                                                      [this] { return IsUpdateButtonEnabled(); }, this);
template <class TParam = void>
class ReactiveCommand final : public ReactiveCommandBase {

    template <class R>
    using Signature = std::conditional_t<std::is_void_v<TParam>, R(), R(const std::conditional_t<std::is_void_v<TParam>, int, TParam>&)>;

public:
    using TaskBody = std::function<Signature<QFuture<void>>>;
    using Body = std::function<Signature<void>>;

    static ReactiveCommand* CreateFromTask(TaskBody body, Condition condition, QObject* parent)
    {
        return new ReactiveCommand(std::move(body), std::move(condition), parent);
    }

    static ReactiveCommand* CreateFromTask(TaskBody body, QObject* parent)
    {
        return CreateFromTask(std::move(body), {}, parent);
    }

    static ReactiveCommand* Create(Body body, Condition condition, QObject* parent)
    {
        TaskBody task;
        if constexpr (std::is_void_v<TParam>)
            task = [body = std::move(body)] {
                body();
                return Updater::Core::Common::Tasks::CompletedTask();
            };
        else
            task = [body = std::move(body)](const TParam& parameter) {
                body(parameter);
                return Updater::Core::Common::Tasks::CompletedTask();
            };
        return CreateFromTask(std::move(task), std::move(condition), parent);
    }

    static ReactiveCommand* Create(Body body, QObject* parent) { return Create(std::move(body), {}, parent); }

    // Runs the command without asking whether it can execute. The task ends when the execution
    // has ended; an escaped error went to the default handler, not to this task.
    QFuture<void> Execute()
        requires std::is_void_v<TParam>
    {
        return Run(body_);
    }

    template <class P = TParam>
        requires(!std::is_void_v<P>)
    QFuture<void> Execute(const P& parameter)
    {
        return Run([this, &parameter] { return body_(parameter); });
    }

    // Runs the command only when it can execute at this moment. Gives whether it started.
    bool TryExecute()
        requires std::is_void_v<TParam>
    {
        if (!CanExecute())
            return false;
        Execute();
        return true;
    }

    template <class P = TParam>
        requires(!std::is_void_v<P>)
    bool TryExecute(const P& parameter)
    {
        if (!CanExecute())
            return false;
        Execute(parameter);
        return true;
    }

    bool ExecuteFromView() override
    {
        if constexpr (std::is_void_v<TParam>)
            return TryExecute();
        else
            return false;
    }

private:
    ReactiveCommand(TaskBody body, Condition condition, QObject* parent)
        : ReactiveCommandBase(std::move(condition), parent), body_(std::move(body))
    {
    }

    TaskBody body_;
};

} // namespace Launcher::Zelm::Reactive
