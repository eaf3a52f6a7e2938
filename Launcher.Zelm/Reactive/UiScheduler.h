#pragma once

#include <functional>

namespace Launcher::Zelm::Reactive {

// Hands work to the UI thread (the thread of the application object). Calls run one at a time, in
// the order they were posted; a post from the UI thread itself also waits for the event loop.
class UiScheduler {
public:
    static void Post(std::function<void()> work);
    static bool IsUiThread();
};

} // namespace Launcher::Zelm::Reactive
