#pragma once

// The computer's network interfaces in the order the system lists them.
// Windows: GetAdaptersAddresses; up means the operational status IfOperStatusUp; the hardware
// address is the adapter's physical address as given (empty when it has none).
// Elsewhere (stand-in): getifaddrs; up means administratively up and running; the hardware
// address is the link-layer address, and an all-zero one (the loopback interface's) counts as none.

#include <cstdint>
#include <string>
#include <vector>

namespace Updater::Core::Platform {

struct NetworkInterface {
    std::string Name; // UTF-8
    bool IsUp = false;
    std::vector<std::uint8_t> HardwareAddress;
};

class NetworkInterfaces {
public:
    NetworkInterfaces() = delete;

    // Throws Win32Exception when the system cannot list them.
    static std::vector<NetworkInterface> List();
};

} // namespace Updater::Core::Platform
