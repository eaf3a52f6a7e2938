#pragma once

// A transfer a test holds open until it stops it. The server holds the answer for HoldTime
// (ServerBehaviour::Delayed(HoldTime)) and, while a LongStallLimit lives, the HTTP stall limit is
// HoldTime too: within the test's WaitLimit only the stop request can end the transfer, so code
// that ignores the stop fails the wait instead of passing on the stall limit.

#include "Updater.Core/Http/HttpClientSettings.h"

#include <chrono>

namespace TestSupport {

inline constexpr std::chrono::hours HoldTime{1};

// Set before the test's first request and kept until its last one has ended (requests read the
// limit when they start).
class LongStallLimit {
public:
    LongStallLimit() : saved_(Updater::Core::Http::HttpClientSettings::Current().StallTimeout)
    {
        Updater::Core::Http::HttpClientSettings::Current().StallTimeout = HoldTime;
    }
    ~LongStallLimit() { Updater::Core::Http::HttpClientSettings::Current().StallTimeout = saved_; }
    LongStallLimit(const LongStallLimit&) = delete;
    LongStallLimit& operator=(const LongStallLimit&) = delete;

private:
    std::chrono::seconds saved_;
};

} // namespace TestSupport
