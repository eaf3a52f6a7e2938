/*
 * Joins both sides of a stage, which share one virtually inherited IDataflowBlock and so one
 * completion.
 */
#pragma once

#include "Updater.Core/Dataflow/ISourceBlock.h"
#include "Updater.Core/Dataflow/ITargetBlock.h"

namespace Updater::Core::Dataflow {

template <class TInput, class TOutput>
class IPropagatorBlock : public ITargetBlock<TInput>, public ISourceBlock<TOutput> {};

} // namespace Updater::Core::Dataflow
