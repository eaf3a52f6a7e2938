/*
 * Provides the shared bus, built on first use.
 */
#include "Launcher.Zelm/Reactive/MessageBus.h"

namespace Launcher::Zelm::Reactive {

MessageBus& MessageBus::Current()
{
    static MessageBus bus;
    return bus;
}

} // namespace Launcher::Zelm::Reactive
