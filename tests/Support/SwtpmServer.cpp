/*
 * Runs swtpm as a child process on two neighbouring ports and puts a pair of relays, also on
 * neighbouring ports, in front of it. Start retries until the child listens and both relays are
 * bound. From then on, client bytes pass through the command relay, where a parser picks out the
 * command codes and Record stores them under a mutex for the query methods. Teardown runs the
 * other way: relays first, then the process, and the state folder last.
 */
#include "Support/SwtpmServer.h"

#include "Support/Deadline.h"
#include "Support/Loopback.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace TestSupport {

namespace {

// Tests the port by binding and closing again at once. The answer holds only for that moment,
// which is why Start copes with a port being taken later.
bool CanBind(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback::Address(port);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// A port P such that P and P + 1 are both free on 127.0.0.1 right now.
std::uint16_t FreePortPair()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint16_t port = 0;
        try {
            port = Loopback::FreePort();
        } catch (const std::system_error&) {
            continue;
        }
        // Port 65535 is refused before the addition: 65536 would wrap to 0, and binding port 0
        // succeeds on some port the kernel picks, so the check would say nothing about a
        // neighbour.
        if (port < 65535 && CanBind(port) && CanBind(static_cast<std::uint16_t>(port + 1)))
            return port;
    }
    throw std::runtime_error("no pair of free ports on 127.0.0.1");
}

// Splits the client's byte stream into TPM commands (tag, 32-bit size, 32-bit command code, all
// big-endian) and reports each command code.
class CommandParser {
public:
    explicit CommandParser(std::function<void(std::uint32_t)> report) : report_(std::move(report)) {}

    // State is kept between calls, because TCP may cut a command anywhere or deliver several at
    // once. For the header 80 01 00 00 00 0C 00 00 01 44 the size is 12 and the code 0x144: the
    // code is reported after ten bytes and the two remaining bytes are skipped, even when they
    // arrive in the next call.
    void operator()(const std::uint8_t* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size;) {
            if (skip_ > 0) {
                const std::size_t n = std::min<std::size_t>(skip_, size - i);
                skip_ -= n;
                i += n;
                continue;
            }
            header_.push_back(data[i++]);
            if (header_.size() < 10)
                continue;
            const std::uint32_t commandSize = Be32(&header_[2]);
            report_(Be32(&header_[6]));
            // The size counts the ten header bytes as well. A size of ten or less leaves nothing
            // to skip; without the check the unsigned subtraction would wrap to a huge count.
            skip_ = commandSize > 10 ? commandSize - 10 : 0;
            header_.clear();
        }
    }

private:
    static std::uint32_t Be32(const std::uint8_t* p)
    {
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }

    std::function<void(std::uint32_t)> report_;
    std::vector<std::uint8_t> header_;
    std::size_t skip_ = 0;
};

// Walks PATH by its colons and skips empty entries. For "/a::/b" it tries "/a/name", passes over
// the empty part and tries "/b/name". When find meets no further colon, min turns npos into the
// length of the string, which makes the last entry end there.
std::string FindExecutable(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    throw std::runtime_error(name + " is not installed (scripts/install-deps.sh installs it)");
}

// Starts the program with stdin from /dev/null and stdout and stderr appended to logFile. The
// child gets SIGTERM when the thread that started it ends, so a crashed test leaves no swtpm behind.
pid_t Spawn(const std::string& executable, std::vector<char*>& argv, const std::string& logFile)
{
    // Read before the fork, so the child can compare it with its own parent later.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("swtpm cannot be started: ") + std::strerror(errno));
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that ends after prctl. If the parent ended between
        // fork and prctl, the child already has another parent, and it leaves here instead of
        // running on unattended. _exit is used so that the exit handlers copied from the test
        // process do not run.
        if (::getppid() != parent)
            ::_exit(126);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(out, STDERR_FILENO) < 0)
            ::_exit(126);
        ::execv(executable.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

} // namespace

SwtpmServer::SwtpmServer()
{
    Start();
}

// The relays go first because their observer calls Record. Members are destroyed in reverse order
// of declaration, so without the resets commands_ and mutex_ would be gone while a relay still
// existed. state_ is declared first and removed last, after Stop has ended the process that writes
// there.
SwtpmServer::~SwtpmServer()
{
    commandRelay_.reset();
    controlRelay_.reset();
    Stop();
}

void SwtpmServer::Start()
{
    const std::string executable = FindExecutable("swtpm");
    const std::string stateDir = state_.Path().string();
    const std::string logFile = (state_.Path() / "swtpm.out").string();

    // Between finding a port pair and swtpm binding it, another process can take a port. swtpm
    // then exits, and the next round tries a new pair.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePortPair();
        const std::string server = "type=tcp,port=" + std::to_string(port_) + ",bindaddr=127.0.0.1";
        const std::string control = "type=tcp,port=" + std::to_string(port_ + 1) + ",bindaddr=127.0.0.1";
        const std::string tpmState = "dir=" + stateDir;
        std::vector<std::string> args = {"swtpm", "socket", "--tpm2", "--server", server, "--ctrl", control,
                                         "--tpmstate", tpmState, "--flags", "not-need-init,startup-clear"};
        std::vector<char*> argv;
        // The pointers refer to the strings in args, so args must be complete before this loop and
        // stay unchanged until Spawn returns.
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        pid_ = Spawn(executable, argv, logFile);

        // Wait until both ports accept connections, or swtpm has ended (a port was taken meanwhile).
        bool exited = false;
        bool ready = false;
        // Sleeps 5 ms after each failed poll, so a child that neither exits nor listens is given
        // about five seconds.
        for (int poll = 0; poll < 1000 && !exited && !ready; ++poll) {
            int status = 0;
            exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
            ready = !exited && Loopback::Accepts(port_) && Loopback::Accepts(static_cast<std::uint16_t>(port_ + 1));
            if (!exited && !ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (exited) {
            // waitpid has already reaped the child, so its pid may be reused; clearing it keeps
            // Stop from signalling an unrelated process.
            pid_ = -1;
            continue;
        }
        if (!ready) {
            // The destructor does not run when the constructor throws, so the child has to be
            // stopped here.
            Stop();
            throw std::runtime_error("swtpm did not open its ports");
        }

        // The swtpm TCTI takes the control port to be the command port plus one, so the relays
        // need neighbouring ports too. commandRelay_ is assigned last and thus means that both are
        // up: if the control relay cannot bind, the local command relay is destroyed and another
        // pair is tried.
        for (int relayAttempt = 0; relayAttempt < 20 && !commandRelay_; ++relayAttempt) {
            const std::uint16_t relay = FreePortPair();
            try {
                auto commands = std::make_unique<TcpRelay>(relay, port_, [this] {
                    return TcpRelay::Observer(CommandParser([this](std::uint32_t code) { Record(code); }));
                });
                controlRelay_ = std::make_unique<TcpRelay>(static_cast<std::uint16_t>(relay + 1),
                                                           static_cast<std::uint16_t>(port_ + 1));
                commandRelay_ = std::move(commands);
            } catch (const std::runtime_error&) {
                // taken meanwhile: try another pair
            }
        }
        if (!commandRelay_) {
            Stop();
            throw std::runtime_error("no relay ports for swtpm");
        }
        return;
    }
    throw std::runtime_error("swtpm kept exiting at start; see " + logFile);
}

// Does nothing without a child. That check matters, since kill with pid -1 would signal every
// process the user may signal, and with 0 the whole process group.
void SwtpmServer::Stop() noexcept
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    // Killed when it has not ended within the wait limit.
    const auto deadline = WaitDeadline();
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        // Any waitpid error but an interruption means there is no child left to wait for, so the
        // loop ends instead of running to the deadline.
        if (ended == pid_ || (ended < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // between probes only
    }
    pid_ = -1;
}

// Names the relay's port, not port_: a client connecting to swtpm directly would leave no trace in
// Commands.
std::string SwtpmServer::Tcti() const
{
    return "swtpm:host=127.0.0.1,port=" + std::to_string(commandRelay_->Port());
}

void SwtpmServer::Record(std::uint32_t commandCode)
{
    std::lock_guard lock(mutex_);
    commands_.push_back(commandCode);
}

std::vector<std::uint32_t> SwtpmServer::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

// Counts since construction or the last ClearCommands.
int SwtpmServer::CommandCount(std::uint32_t commandCode) const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), commandCode));
}

void SwtpmServer::ClearCommands()
{
    std::lock_guard lock(mutex_);
    commands_.clear();
}

} // namespace TestSupport
