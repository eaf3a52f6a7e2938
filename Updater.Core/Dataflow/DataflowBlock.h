#pragma once

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Dataflow/EncapsulatingPropagator.h"
#include "Updater.Core/Dataflow/IDataflowBlock.h"
#include "Updater.Core/Dataflow/NullTargetBlock.h"

#include <QFuture>
#include <QPromise>

#include <atomic>

#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <vector>

namespace Updater::Core::Dataflow {

class DataflowBlock {
public:
    // Offers the message once; true when the target took it.
    template <class T>
    static bool Post(ITargetBlock<T>& target, std::type_identity_t<T> message)
    {
        return target.OfferMessage(message) == DataflowMessageStatus::Accepted;
    }

    // Every stage here is unbounded, so a message is taken or refused at once; the future is
    // finished on return: true when taken, false when refused, cancelled (OperationCanceledException)
    // when the token was already stopped, in which case nothing is offered.
    template <class T>
    static QFuture<bool> SendAsync(ITargetBlock<T>& target, std::type_identity_t<T> message,
                                   const std::stop_token& cancellationToken = {})
    {
        if (cancellationToken.stop_requested())
            return Common::Tasks::FromException<bool>(std::make_exception_ptr(Common::OperationCanceledException()));
        return Common::Tasks::FromResult(Post(target, std::move(message)));
    }

    template <class TInput, class TOutput>
    static std::shared_ptr<IPropagatorBlock<TInput, TOutput>> Encapsulate(std::shared_ptr<ITargetBlock<TInput>> target,
                                                                          std::shared_ptr<ISourceBlock<TOutput>> source)
    {
        if (!target)
            throw Common::ArgumentNullException("target");
        if (!source)
            throw Common::ArgumentNullException("source");
        return std::make_shared<EncapsulatingPropagator<TInput, TOutput>>(std::move(target), std::move(source));
    }

    // Ends normally once every block has completed, however each of them completed; no delegate of
    // any of them runs any more then.
    static QFuture<void> WhenAllCompleted(const std::vector<std::shared_ptr<IDataflowBlock>>& blocks)
    {
        if (blocks.empty())
            return Common::Tasks::CompletedTask();
        auto promise = std::make_shared<QPromise<void>>();
        auto remaining = std::make_shared<std::atomic<std::size_t>>(blocks.size());
        QFuture<void> future = promise->future();
        promise->start();
        for (const auto& block : blocks) {
            block->OnCompletion([promise, remaining](const std::exception_ptr&) {
                if (remaining->fetch_sub(1) == 1) {
                    Common::Tasks::MarkOutcome();
                    promise->finish();
                }
            });
        }
        return future;
    }

    template <class T>
    static std::shared_ptr<ITargetBlock<T>> NullTarget()
    {
        return std::make_shared<NullTargetBlock<T>>();
    }
};

} // namespace Updater::Core::Dataflow
