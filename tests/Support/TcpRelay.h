#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace TestSupport {

// Listens on 127.0.0.1:listenPort and forwards every connection to 127.0.0.1:targetPort, both ways.
// A connection's observer (made per connection) sees the bytes from the client before they are
// forwarded, so whatever it records is there by the time the client gets its answer.
class TcpRelay {
public:
    using Observer = std::function<void(const std::uint8_t* data, std::size_t size)>;

    // std::runtime_error when listenPort cannot be bound.
    TcpRelay(std::uint16_t listenPort, std::uint16_t targetPort, std::function<Observer()> makeObserver = {});
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    std::uint16_t Port() const noexcept { return port_; }

private:
    void AcceptLoop();
    void Pump(int client, Observer observer);

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t target_ = 0;
    std::function<Observer()> makeObserver_;
    std::atomic<bool> stopping_ = false;
    std::mutex mutex_;
    std::vector<int> sockets_;          // open connections, shut down on stop
    std::vector<std::thread> pumps_;
    std::thread acceptThread_;
};

} // namespace TestSupport
