#pragma once

namespace Updater::Core::Dataflow {

// A target's answer to an offered message.
enum class DataflowMessageStatus {
    Accepted,             // the target took the message (and moved it out)
    Declined,             // not this one; the message stays with the source
    DecliningPermanently, // the target takes nothing more (it is completing or has completed)
};

} // namespace Updater::Core::Dataflow
