/*
 * Links dataflow stages into small networks and checks what comes out: order, completion, faults,
 * cancellation and which link takes a message. The usual path is to post items into the first
 * stage, call Complete on it and await a later one, since links made with Propagate carry the end
 * of a stage onward. Recording targets keep the messages that reached them, and gates hold chosen
 * items inside a delegate so that a stage can be examined half way. Outcome turns the end of a
 * stage into an error pointer, and MessageOf turns that pointer into text to compare.
 */
#include "Support/Deadline.h"
#include "Support/Gates.h"
#include "Support/Outcome.h"
#include "Support/RecordingTarget.h"

#include "Updater.Core/Common/Crc32.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Dataflow/ActionBlock.h"
#include "Updater.Core/Dataflow/BufferBlock.h"
#include "Updater.Core/Dataflow/DataflowBlock.h"
#include "Updater.Core/Dataflow/TransformBlock.h"
#include "Updater.Core/Dataflow/TransformManyBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <optional>
#include <source_location>
#include <stop_token>
#include <string>
#include <vector>

using namespace Updater::Core;
using namespace Updater::Core::Dataflow;
using TestSupport::Gates;
using TestSupport::RecordingTarget;

namespace {

const DataflowLinkOptions Propagate{.PropagateCompletion = true};

// Awaits the completion and gives the error it ended with (empty when it ended normally).
std::exception_ptr Outcome(const IDataflowBlock& block, const std::source_location& where = std::source_location::current())
{
    // The default argument is evaluated at the call, so where is the position in the test, not in
    // this helper. The error is returned instead of thrown, which lets a test write EXPECT_FALSE
    // for a normal end.
    return TestSupport::ErrorOf(block.Completion(), "the block's completion", where);
}

// Rethrows the error so that the catch clauses sort it by its real type: an E, or a type derived
// from it, gives its message, and anything else gives a marker text that fails the comparison. The
// pointer must hold an exception, because rethrowing an empty one is undefined.
template <class E>
std::string MessageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return e.Message();
    } catch (...) {
        return "<another error type>";
    }
}

// A default stop_token has no stop source, so a stage built without one cannot be cancelled this
// way.
ExecutionDataflowBlockOptions Parallel(int parallelism, bool ordered = true, std::stop_token token = {})
{
    ExecutionDataflowBlockOptions options;
    options.MaxDegreeOfParallelism = parallelism;
    options.EnsureOrdered = ordered;
    options.CancellationToken = std::move(token);
    return options;
}

} // namespace

// Items 0-3 are held while 4 workers run them; item 3 is let go first, and its worker then runs the
// quick items 4-9. Ordered, nothing may leave before item 0 has; unordered, item 3 leaves at once.
TEST(DataflowTransform, OrderOfResultsUnderParallelism)
{
    for (const bool ordered : {true, false}) {
        SCOPED_TRACE(ordered ? "ordered" : "unordered");
        Gates gates({0, 1, 2, 3});
        auto transform = std::make_shared<TransformBlock<int, int>>(
            [&](int item) {
                gates.Enter(item);
                gates.Leave(item);
                return item * 10;
            },
            Parallel(4, ordered));
        auto sink = std::make_shared<RecordingTarget<int>>();
        transform->LinkTo(sink, Propagate);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(DataflowBlock::Post<int>(*transform, i));
        transform->Complete();

        // With all four workers held, items 4 to 9 have to wait for the worker that gate 3 frees,
        // which then runs them one after another.
        gates.WaitStarted({0, 1, 2, 3});
        gates.Open(3);
        // Item 9 has left its delegate, so the worker has handed on the results of 3 to 8.
        gates.WaitLeft({3, 4, 5, 6, 7, 8, 9});
        const auto early = sink->Messages();
        if (ordered) {
            EXPECT_TRUE(early.empty());
        } else {
            ASSERT_FALSE(early.empty());
            // Item 3 was the first to finish, so its result 30 leads; the results after it come
            // from the same worker.
            EXPECT_EQ(early.front(), 30);
        }

        // Opened in reverse, so items tend to finish against their input order, and the ordered
        // stage still has to give 0, 10, 20 first.
        gates.Open(2);
        gates.Open(1);
        gates.Open(0);
        EXPECT_FALSE(Outcome(*transform));
        EXPECT_FALSE(Outcome(*sink));
        const auto all = sink->Messages();
        ASSERT_EQ(all.size(), 10u);
        // Unordered, the places of 0, 10 and 20 depend on thread timing, so only the count of 10
        // is checked.
        if (ordered) {
            EXPECT_EQ(all, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
        }
    }
}

TEST(DataflowChain, CompletionFlowsToTheEnd)
{
    // An input n becomes the items 1 to n; 0 becomes an empty list, which sends nothing on and
    // must not end or block the stage.
    auto fanOut = std::make_shared<TransformManyBlock<int, int>>(
        [](int n) {
            std::vector<int> items(static_cast<std::size_t>(n));
            std::iota(items.begin(), items.end(), 1);
            return items;
        },
        Parallel(3));
    auto square = std::make_shared<TransformBlock<int, long>>([](int x) { return long{x} * x; }, Parallel(2));
    auto buffer = std::make_shared<BufferBlock<long>>();
    // Atomic because the action runs on up to two threads at once.
    std::atomic<long> sum = 0;
    auto action = std::make_shared<ActionBlock<long>>([&](long x) { sum += x; }, Parallel(2));
    fanOut->LinkTo(square, Propagate);
    square->LinkTo(buffer, Propagate);
    buffer->LinkTo(action, Propagate);

    for (int n : {0, 1, 2, 3})
        ASSERT_TRUE(DataflowBlock::Post<int>(*fanOut, n));
    fanOut->Complete();
    EXPECT_FALSE(DataflowBlock::Post<int>(*fanOut, 5)); // completing: declined

    EXPECT_FALSE(Outcome(*action));
    // Inputs 0, 1, 2 and 3 contribute 0, 1, 5 and 14, so the sum is 20.
    EXPECT_EQ(sum.load(), 1 + (1 + 4) + (1 + 4 + 9));
    // Completion reached the action through each of these stages in turn, so they must have
    // finished already and no wait is needed.
    for (const IDataflowBlock* block : std::initializer_list<const IDataflowBlock*>{fanOut.get(), square.get(), buffer.get()})
        EXPECT_TRUE(block->Completion().isFinished());
}

TEST(DataflowChain, FaultInTheMiddleReachesTheEnd)
{
    auto head = std::make_shared<BufferBlock<int>>();
    auto middle = std::make_shared<TransformBlock<int, int>>(
        [](int x) {
            if (x == 50)
                throw Common::IOException("item 50 failed");
            return x;
        },
        Parallel(3));
    auto buffer = std::make_shared<BufferBlock<int>>();
    auto tail = std::make_shared<ActionBlock<int>>([](int) {});
    head->LinkTo(middle, Propagate);
    middle->LinkTo(buffer, Propagate);
    buffer->LinkTo(tail, Propagate);
    for (int i = 0; i < 100; ++i)
        DataflowBlock::Post<int>(*head, i);
    head->Complete();

    // The head is not in this list: a fault travels from source to target, not back to the stage
    // before the one that failed.
    for (const IDataflowBlock* block : std::initializer_list<const IDataflowBlock*>{middle.get(), buffer.get(), tail.get()})
        EXPECT_EQ(MessageOf<Common::IOException>(Outcome(*block)), "item 50 failed");
}

TEST(DataflowChain, FaultKeepsTheErrorType)
{
    auto buffer = std::make_shared<BufferBlock<int>>();
    auto action = std::make_shared<ActionBlock<int>>([](int) {});
    buffer->LinkTo(action, Propagate);
    buffer->Fault(std::make_exception_ptr(Common::FormatException("bad hash")));
    // MessageOf is asked for FormatException at both stages, so an error wrapped in another type
    // on its way over the link would show up as the marker text.
    EXPECT_EQ(MessageOf<Common::FormatException>(Outcome(*buffer)), "bad hash");
    EXPECT_EQ(MessageOf<Common::FormatException>(Outcome(*action)), "bad hash");
}

// A stage that carries the token ends cancelled even while work is under way; a stage without the
// token that is linked with completion propagation completes normally.
TEST(DataflowChain, CancellationEndsEveryStageWithTheToken)
{
    std::stop_source cancel;
    // Only item 0 is held; it keeps one delegate of the work stage running across the stop
    // request.
    Gates gates({0});
    DataflowBlockOptions bufferOptions;
    bufferOptions.CancellationToken = cancel.get_token();
    auto head = std::make_shared<BufferBlock<int>>(bufferOptions);
    auto work = std::make_shared<TransformBlock<int, int>>(
        [&](int x) {
            gates.Enter(x);
            return x;
        },
        Parallel(2, true, cancel.get_token()));
    auto action = std::make_shared<ActionBlock<int>>([](int) {}, Parallel(1, true, cancel.get_token()));
    auto plain = std::make_shared<BufferBlock<int>>();
    head->LinkTo(work, Propagate);
    work->LinkTo(action, Propagate);
    work->LinkTo(plain, Propagate);
    for (int i = 0; i < 5; ++i)
        DataflowBlock::Post<int>(*head, i);

    // The stop must come while item 0 is inside its delegate; sent earlier, it could end the stage
    // before any work had begun.
    gates.WaitStarted({0});
    cancel.request_stop();
    EXPECT_TRUE(Outcome(*head));
    // The action ends although its source, the work stage, is still open, so its own token ended
    // it and not a completion passed over the link.
    EXPECT_TRUE(Outcome(*action));
    // A cancelled stage waits for delegates already running, so it cannot finish before gate 0
    // opens.
    EXPECT_FALSE(work->Completion().isFinished()); // item 0 still runs
    gates.Open(0);
    for (const IDataflowBlock* block : std::initializer_list<const IDataflowBlock*>{head.get(), work.get(), action.get()})
        EXPECT_EQ(MessageOf<Common::OperationCanceledException>(Outcome(*block)), "The operation was canceled.");
    EXPECT_FALSE(Outcome(*plain));
    EXPECT_FALSE(DataflowBlock::Post<int>(*work, 9));
}

TEST(DataflowTransform, CancelledDelegateDropsOnlyItsMessage)
{
    auto transform = std::make_shared<TransformBlock<int, int>>(
        [](int x) {
            // Items 0, 3, 6 and 9 are dropped and the other six pass. This error type costs only
            // the message, whereas the IOException in the fault test above ends the whole stage.
            if (x % 3 == 0)
                throw Common::OperationCanceledException();
            return x;
        },
        Parallel(4));
    auto sink = std::make_shared<RecordingTarget<int>>();
    transform->LinkTo(sink, Propagate);
    for (int i = 0; i < 10; ++i)
        DataflowBlock::Post<int>(*transform, i);
    transform->Complete();
    EXPECT_FALSE(Outcome(*transform));
    EXPECT_EQ(sink->Messages(), (std::vector<int>{1, 2, 4, 5, 7, 8}));
}

TEST(DataflowLinks, PredicateSendsEmptyResultsToTheDiscardingTarget)
{
    auto transform = std::make_shared<TransformBlock<int, std::optional<int>>>(
        [](int x) { return x % 2 == 0 ? std::optional<int>(x) : std::nullopt; }, Parallel(3));
    auto sink = std::make_shared<RecordingTarget<std::optional<int>>>();
    // Links are tried in the order they were made. The discarding target comes first and takes the
    // empty results of odd inputs; values fail its predicate and go on to the sink. With the links
    // swapped, the sink, which has no predicate, would take the empty results too.
    transform->LinkTo(DataflowBlock::NullTarget<std::optional<int>>(), {},
                      [](const std::optional<int>& x) { return !x.has_value(); });
    transform->LinkTo(sink, Propagate);
    for (int i = 0; i < 10; ++i)
        DataflowBlock::Post<int>(*transform, i);
    transform->Complete();
    EXPECT_FALSE(Outcome(*transform));
    EXPECT_FALSE(Outcome(*sink));
    EXPECT_EQ(sink->Messages(), (std::vector<std::optional<int>>{0, 2, 4, 6, 8}));
}

TEST(DataflowLinks, MessageLimitThenTheNextLink)
{
    auto buffer = std::make_shared<BufferBlock<int>>();
    auto first = std::make_shared<RecordingTarget<int>>();
    auto second = std::make_shared<RecordingTarget<int>>();
    // The link goes away after two messages, so 0 and 1 land here and 2, 3 and 4 fall through to
    // the second link. Being gone, it also passes no completion on, despite the option.
    buffer->LinkTo(first, {.PropagateCompletion = true, .MaxMessages = 2});
    buffer->LinkTo(second, Propagate);
    for (int i = 0; i < 5; ++i)
        DataflowBlock::Post<int>(*buffer, i);
    buffer->Complete();
    EXPECT_FALSE(Outcome(*buffer));
    EXPECT_EQ(first->Messages(), (std::vector<int>{0, 1}));
    EXPECT_EQ(second->Messages(), (std::vector<int>{2, 3, 4}));
    EXPECT_FALSE(Outcome(*second));   // completion reaches the links in order, so first has had its chance
    EXPECT_FALSE(first->Completed()); // unlinked after its two messages
}

TEST(DataflowLinks, MessageNoLinkTakesWaitsInTheSource)
{
    auto buffer = std::make_shared<BufferBlock<int>>();
    auto picky = std::make_shared<RecordingTarget<int>>();
    buffer->LinkTo(picky, Propagate, [](int x) { return x != 2; });
    for (int i : {1, 2, 3})
        DataflowBlock::Post<int>(*buffer, i);
    buffer->Complete();
    // Read with no wait, so this also relies on the buffer handing a message on before Post
    // returns.
    EXPECT_EQ(picky->Messages(), (std::vector<int>{1})); // 3 waits behind 2
    // Complete only stops new input: the buffer stays open while 2 and 3 are still inside.
    EXPECT_FALSE(buffer->Completion().isFinished());

    auto any = std::make_shared<RecordingTarget<int>>();
    // The new link has no predicate and takes 2, which frees the queue. Message 3 is then offered
    // to the older link first, so picky gets it and any does not.
    buffer->LinkTo(any);
    EXPECT_FALSE(Outcome(*buffer));
    EXPECT_EQ(any->Messages(), (std::vector<int>{2}));
    EXPECT_EQ(picky->Messages(), (std::vector<int>{1, 3}));
    EXPECT_FALSE(Outcome(*picky));
}

TEST(DataflowLinks, DisposedLinkCarriesNothing)
{
    auto buffer = std::make_shared<BufferBlock<int>>();
    auto first = std::make_shared<RecordingTarget<int>>();
    auto second = std::make_shared<RecordingTarget<int>>();
    // The handle is kept here to dispose of the link; the other tests ignore it, and their links
    // stay in place all the same.
    auto link = buffer->LinkTo(first, Propagate);
    buffer->LinkTo(second, Propagate);
    DataflowBlock::Post<int>(*buffer, 1);
    // From here the second link is the only one left, so 2 goes there, and first gets neither that
    // message nor the completion.
    link.Dispose();
    DataflowBlock::Post<int>(*buffer, 2);
    buffer->Complete();
    EXPECT_FALSE(Outcome(*buffer));
    EXPECT_FALSE(Outcome(*second));
    EXPECT_EQ(first->Messages(), (std::vector<int>{1}));
    EXPECT_FALSE(first->Completed());
    EXPECT_EQ(second->Messages(), (std::vector<int>{2}));
}

// An action stage as the input side and a buffer as the output side, joined by the action's work
// and a continuation on its completion.
TEST(DataflowEncapsulate, TargetAndSourceActAsOneStage)
{
    auto output = std::make_shared<BufferBlock<std::string>>();
    // The lambda holds its own shared pointer to the output, which keeps that stage alive as long
    // as the action may post to it.
    auto input = std::make_shared<ActionBlock<int>>(
        [output](int x) { DataflowBlock::Post<std::string>(*output, std::to_string(x * 10)); });
    // The output may be completed only after the last action has run; earlier, it would decline
    // the results still to come.
    input->OnCompletion([output](const std::exception_ptr&) { output->Complete(); });
    // Items posted to the stage enter the input, and what the output holds leaves over the links
    // of the stage.
    auto stage = DataflowBlock::Encapsulate<int, std::string>(input, output);
    auto sink = std::make_shared<RecordingTarget<std::string>>();
    stage->LinkTo(sink, Propagate);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(DataflowBlock::Post<int>(*stage, i));
    stage->Complete();
    EXPECT_FALSE(Outcome(*stage));
    EXPECT_EQ(sink->Messages(), (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_FALSE(Outcome(*sink));
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // template arguments.
    EXPECT_THROW((DataflowBlock::Encapsulate<int, std::string>(nullptr, output)), Common::ArgumentNullException);
}

TEST(DataflowBlocks, StageDroppedBeforeItCompletesEndsCancelled)
{
    auto buffer = std::make_shared<BufferBlock<int>>();
    // The future is taken before the reset, as the block cannot be asked for it afterwards.
    const auto completion = buffer->Completion();
    std::exception_ptr seen;
    buffer->OnCompletion([&seen](const std::exception_ptr& error) { seen = error; });
    buffer.reset();
    EXPECT_THROW(TestSupport::Await(completion, "the dropped stage's completion"), Common::OperationCanceledException);
    // Completion callbacks run for a dropped stage too, and they receive an error instead of the
    // empty pointer of a normal end.
    EXPECT_TRUE(seen);
}

TEST(DataflowBlocks, ArgumentsAndOptions)
{
    auto identity = [](int x) { return x; };
    EXPECT_THROW((TransformBlock<int, int>(identity, Parallel(0))), Common::ArgumentOutOfRangeException);
    EXPECT_NO_THROW((TransformBlock<int, int>(identity, Parallel(DataflowBlockOptions::Unbounded))));
    ExecutionDataflowBlockOptions bounded;
    bounded.BoundedCapacity = 10;
    // A bounded capacity is refused when the block is built instead of being silently ignored.
    EXPECT_THROW((ActionBlock<int>([](int) {}, bounded)), Common::NotSupportedException);
    EXPECT_THROW((TransformBlock<int, int>(nullptr)), Common::ArgumentNullException);

    auto buffer = std::make_shared<BufferBlock<int>>();
    // Caught by hand because EXPECT_THROW would check the type but not the parameter name.
    try {
        buffer->LinkTo(nullptr);
        ADD_FAILURE();
    } catch (const Common::ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "target");
    }
    DataflowLinkOptions noMessages;
    // A limit of 0 is an argument error, not a link that carries nothing.
    noMessages.MaxMessages = 0;
    EXPECT_THROW(buffer->LinkTo(std::make_shared<RecordingTarget<int>>(), noMessages),
                 Common::ArgumentOutOfRangeException);

    std::stop_source stopped;
    // Stopped before the send begins, so the send ends cancelled even though the buffer has room;
    // the next send, without a token, shows that the buffer still accepts.
    stopped.request_stop();
    auto sent = DataflowBlock::SendAsync<int>(*buffer, 1, stopped.get_token());
    EXPECT_THROW(TestSupport::Await(sent, "the stopped send"), Common::OperationCanceledException);
    EXPECT_TRUE(TestSupport::Await(DataflowBlock::SendAsync<int>(*buffer, 2), "the send"));
}

// Thousands of items through four stages with uneven work; this is the case ThreadSanitizer runs.
TEST(DataflowChain, ThousandsOfItemsArriveInOrder)
{
    constexpr int Inputs = 2000;
    constexpr int PerInput = 3;
    // Input n gives 3n, 3n + 1 and 3n + 2, so 5 becomes 15, 16 and 17. Joined in input order, the
    // lists count from 0 to 5999, and a lost, doubled or misplaced item breaks the sequence.
    auto fanOut = std::make_shared<TransformManyBlock<int, int>>(
        [](int n) { return std::vector<int>{n * PerInput, n * PerInput + 1, n * PerInput + 2}; }, Parallel(4));
    auto work = std::make_shared<TransformBlock<int, std::pair<int, std::uint32_t>>>(
        [](int x) {
            // Sizes run from 1 to 12289 bytes: item 12 has 12 * 1024 + 1 and item 13 only 1.
            // Neighbours thus take unequal time and tend to finish out of order, which the stage
            // has to put right.
            const std::vector<char> data(static_cast<std::size_t>(x % 13) * 1024 + 1, static_cast<char>(x));
            return std::pair{x, Common::Crc32::Compute(data.data(), data.size())};
        },
        Parallel(7));
    auto buffer = std::make_shared<BufferBlock<std::pair<int, std::uint32_t>>>();
    std::vector<int> seen; // one message at a time, so no lock
    auto action = std::make_shared<ActionBlock<std::pair<int, std::uint32_t>>>(
        [&seen](std::pair<int, std::uint32_t> item) { seen.push_back(item.first); });
    fanOut->LinkTo(work, Propagate);
    work->LinkTo(buffer, Propagate);
    buffer->LinkTo(action, Propagate);

    for (int i = 0; i < Inputs; ++i)
        DataflowBlock::Post<int>(*fanOut, i);
    fanOut->Complete();
    // The action completes after its last delegate, so the vector can be read below without a
    // lock.
    EXPECT_FALSE(Outcome(*action));

    std::vector<int> expected(Inputs * PerInput);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
}
