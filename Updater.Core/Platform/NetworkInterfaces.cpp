/*
 * Asks the operating system for its network interfaces and copies name, state and hardware address
 * of each into plain records. Windows fills a buffer owned by the code with a linked list;
 * elsewhere the system allocates the list and the code frees it after copying. The result keeps no
 * pointer into either.
 */
#include "Updater.Core/Platform/NetworkInterfaces.h"

#include "Updater.Core/Platform/Win32Exception.h"

#include <algorithm>

#ifdef _WIN32
#include "Updater.Core/Platform/Utf8.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#else
#include <cerrno>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#endif

namespace Updater::Core::Platform {

#ifdef _WIN32

std::vector<NetworkInterface> NetworkInterfaces::List()
{
    constexpr ULONG flags = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                            GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    // In bytes; the call raises it to the needed size when the buffer is too small, and the next
    // attempt allocates that much.
    ULONG size = 16 * 1024;
    std::vector<std::uint64_t> buffer; // 8-byte aligned, as the adapter records need
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between the size query and the read; try a few times.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        // The extra element covers the remainder of the division: 16384 bytes give 2049 elements,
        // so the buffer is not smaller than size.
        buffer.assign(size / sizeof(std::uint64_t) + 1, 0);
        result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    std::vector<NetworkInterface> interfaces;
    if (result == ERROR_NO_DATA)
        return interfaces;
    // Also reached with ERROR_BUFFER_OVERFLOW when the fourth attempt was still too small.
    if (result != NO_ERROR)
        throw Win32Exception(static_cast<int>(result));
    // The Next pointers lead into buffer, which must stay alive and unchanged during the walk.
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
        NetworkInterface entry;
        entry.Name = adapter->AdapterName != nullptr ? adapter->AdapterName : "";
        entry.IsUp = adapter->OperStatus == IfOperStatusUp;
        entry.HardwareAddress.assign(adapter->PhysicalAddress,
                                     adapter->PhysicalAddress +
                                         std::min<ULONG>(adapter->PhysicalAddressLength, MAX_ADAPTER_ADDRESS_LENGTH));
        interfaces.push_back(std::move(entry));
    }
    return interfaces;
}

#else

std::vector<NetworkInterface> NetworkInterfaces::List()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        throw Win32Exception(errno);
    std::vector<NetworkInterface> interfaces;
    // One AF_PACKET entry per interface, in interface-index order; it carries the link address.
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface can have several entries, one for each of its addresses; taking the
        // AF_PACKET one avoids duplicates. ifa_addr may be null and is tested first.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        NetworkInterface item;
        item.Name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        item.IsUp = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // sll_addr has room for 8 bytes, so a longer reported length is cut to that.
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
        if (std::any_of(link->sll_addr, link->sll_addr + length, [](unsigned char b) { return b != 0; }))
            item.HardwareAddress.assign(link->sll_addr, link->sll_addr + length);
        interfaces.push_back(std::move(item));
    }
    ::freeifaddrs(list);
    return interfaces;
}

#endif

} // namespace Updater::Core::Platform
