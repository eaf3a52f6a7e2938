#pragma once

// Time limits of every HTTP request the process sends. Set them once at start-up, before the
// first request; requests read them when they start.

#include <chrono>

namespace Updater::Core::Http {

struct HttpClientSettings {
    // Time allowed to establish the connection (TCP and TLS).
    std::chrono::seconds ConnectTimeout{30};
    // A transfer that receives nothing for this long fails. There is no limit on the total length.
    std::chrono::seconds StallTimeout{60};

    static HttpClientSettings& Current();
};

} // namespace Updater::Core::Http
