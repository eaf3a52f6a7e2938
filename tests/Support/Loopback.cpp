/*
 * Builds loopback addresses and uses short-lived sockets to find a free port or to test whether
 * something listens on one.
 */
#include "Support/Loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace TestSupport {

sockaddr_in Loopback::Address(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binding port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed before the return, so the port is not reserved and another process can take it before the
// caller binds.
std::uint16_t Loopback::FreePort()
{
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    sockaddr_in address = Address(0);
    socklen_t length = sizeof address;
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(sock);
        throw std::system_error(error, std::generic_category(), "bind");
    }
    ::close(sock);
    return ntohs(address.sin_port);
}

bool Loopback::Accepts(std::uint16_t port)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    const sockaddr_in address = Address(port);
    const bool connected = ::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(sock);
    return connected;
}

} // namespace TestSupport
