/*
 * How a stage ended; in SourceCore, Faulted replaces Canceled, never the reverse.
 */
#pragma once

namespace Updater::Core::Dataflow::Internal {

enum class CompletionStatus { RanToCompletion, Faulted, Canceled };

} // namespace Updater::Core::Dataflow::Internal
