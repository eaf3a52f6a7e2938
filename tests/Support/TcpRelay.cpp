/*
 * Forwards TCP connections with one accepting thread and one pump thread per connection. The
 * accept thread registers each client socket and its pump under the mutex, and the pump opens the
 * onward connection and copies bytes both ways until one side ends. To stop, the destructor sets
 * the flag and shuts the sockets down, which wakes blocked threads so that they can be joined.
 */
#include "Support/TcpRelay.h"

#include "Support/Loopback.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace TestSupport {

namespace {

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    // send may take only part of the data, so the rest is sent again. MSG_NOSIGNAL turns a closed
    // peer into an error return instead of a SIGPIPE that would end the test process.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

TcpRelay::TcpRelay(std::uint16_t listenPort, std::uint16_t targetPort, std::function<Observer()> makeObserver)
    : port_(listenPort), target_(targetPort), makeObserver_(std::move(makeObserver))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback::Address(listenPort);
    // A fixed port stays usable while connections of an earlier relay on it linger in TIME_WAIT.
    const int reuse = 1;
    if (listener_ >= 0)
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        // Read before close, which may change errno.
        const std::string error = std::strerror(errno);
        if (listener_ >= 0)
            ::close(listener_);
        throw std::runtime_error("relay cannot listen on port " + std::to_string(listenPort) + ": " + error);
    }
    // Started last, when the members the loop uses are set and the socket is listening.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TcpRelay::~TcpRelay()
{
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR); // wakes accept()
    // Once the accept thread has ended, no socket or pump can be added, so the sweep below sees
    // them all.
    acceptThread_.join();
    ::close(listener_);
    std::vector<std::thread> pumps;
    {
        std::lock_guard lock(mutex_);
        for (const int fd : sockets_)
            ::shutdown(fd, SHUT_RDWR);
        pumps.swap(pumps_);
    }
    // Joined without the lock, because each pump takes mutex_ itself before it ends.
    for (auto& pump : pumps)
        pump.join();
}

void TcpRelay::AcceptLoop()
{
    while (!stopping_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(client);
            return;
        }
        sockets_.push_back(client);
        pumps_.emplace_back([this, client, observer = makeObserver_ ? makeObserver_() : Observer()] {
            Pump(client, observer);
        });
    }
}

void TcpRelay::Pump(int client, Observer observer)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback::Address(target_);
    bool connected = server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    {
        std::lock_guard lock(mutex_);
        if (server >= 0)
            sockets_.push_back(server);
        // The destructor may have swept sockets_ before this one was added, and nothing would then
        // wake the poll. Checking the flag under the same lock closes that gap.
        if (stopping_)
            connected = false;
    }

    std::uint8_t buffer[16384];
    while (connected) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        bool open = true;
        for (int i = 0; i < 2 && open; ++i) {
            // Hang-ups and errors are read as well, so that recv reports the end.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const int from = i == 0 ? client : server;
            const int to = i == 0 ? server : client;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            // The end of either direction ends the whole connection; there is no half-closed
            // state.
            if (n <= 0) {
                open = false;
                break;
            }
            // Only client bytes are observed, and before they are forwarded.
            if (i == 0 && observer)
                observer(buffer, static_cast<std::size_t>(n));
            open = WriteAll(to, buffer, static_cast<std::size_t>(n));
        }
        if (!open)
            break;
    }

    std::lock_guard lock(mutex_);
    for (const int fd : {client, server}) {
        if (fd < 0)
            continue;
        // Removed under the lock before closing, so the destructor cannot shut down a descriptor
        // number that has since been reused.
        std::erase(sockets_, fd);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

} // namespace TestSupport
