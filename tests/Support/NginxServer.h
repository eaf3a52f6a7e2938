#pragma once

// A real nginx (/usr/sbin/nginx) serving one folder on 127.0.0.1 with a free port of its own. The
// server is started by the constructor as a child of the test process, with a generated
// configuration whose pid file, logs and temporary folders all live in a folder of its own, and
// stopped by the destructor. It answers GET and HEAD, serves byte ranges and announces
// "Accept-Ranges: bytes", as a production file server does.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

struct NginxOptions {
    // 0: one process without a master (the simplest form for tests); otherwise a master with this
    // many worker processes.
    int WorkerProcesses = 0;
    bool AccessLog = true;
    // 0: a free port of its own; otherwise this one.
    int Port = 0;
    // nginx's limit_rate per connection, e.g. "2m" (bytes per second); empty: unlimited.
    std::string LimitRate{};
    std::filesystem::path Binary = "/usr/sbin/nginx";
};

class NginxServer {
public:
    explicit NginxServer(std::filesystem::path root, NginxOptions options = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // True when the nginx binary is present, so a test can skip on a machine without it.
    static bool Available(const std::filesystem::path& binary = "/usr/sbin/nginx");

    int Port() const noexcept { return port_; }
    const std::filesystem::path& Root() const noexcept { return root_; }
    // "http://127.0.0.1:<port>/"
    std::string BaseUrl() const;
    // BaseUrl() followed by path (a leading "/" of path is dropped).
    std::string Url(std::string_view path) const;

    std::string ErrorLog() const;
    // Lines of the access log: "<method> <uri> <status> <bytes sent> <range header>".
    std::vector<std::string> AccessLogLines() const;

    // Stops the server and waits for it; called by the destructor.
    void Stop();

private:
    bool TryStart();
    void WriteConfig() const;
    bool WaitUntilListening();

    std::filesystem::path root_;
    NginxOptions options_;
    std::filesystem::path prefix_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace TestSupport
