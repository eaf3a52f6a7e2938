#pragma once

// 127.0.0.1 addresses and port probes for the servers the tests start.

#include <netinet/in.h>

#include <cstdint>

namespace TestSupport {

class Loopback {
public:
    // 127.0.0.1:port.
    static sockaddr_in Address(std::uint16_t port);
    // A port the kernel hands out as free right now; std::system_error when none can be had.
    static std::uint16_t FreePort();
    // Whether a connection to 127.0.0.1:port is accepted right now.
    static bool Accepts(std::uint16_t port);
};

} // namespace TestSupport
