/*
 * Runs an nginx process on loopback over a given folder, with its configuration, logs and temp
 * folders in a temporary prefix directory. The constructor makes a limited number of attempts;
 * each picks a port, writes the configuration, spawns nginx and polls until a connection is
 * accepted or the process exits. Once the child is reaped pid_ goes back to -1, which tells Stop
 * that nothing is left to end. The prefix is removed after Stop, in the destructor and when the
 * constructor fails.
 */
#include "Support/NginxServer.h"

#include "Support/Loopback.h"

#include <fcntl.h>
#include <pwd.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace TestSupport {

namespace {

constexpr int StartAttempts = 5;          // a port taken between probe and bind gives another try
// With the 5 ms pause, 2000 attempts give nginx at least 10 seconds to start.
constexpr int ConnectAttempts = 2000;     // each attempt ends at once on a refused connection
constexpr auto ConnectPause = std::chrono::milliseconds(5);
constexpr int StopAttempts = 2000;

// A file that cannot be opened gives an empty string, so ErrorLog works before nginx has written
// anything.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quoted(const std::filesystem::path& path)
{
    std::string text = "\"";
    for (const char c : path.string()) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

std::filesystem::path MakePrefix()
{
    // mkdtemp replaces the six X in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "launcher-nginx-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return pattern;
}

} // namespace

bool NginxServer::Available(const std::filesystem::path& binary)
{
    return ::access(binary.c_str(), X_OK) == 0;
}

// The root is made absolute because nginx resolves a relative one against its prefix.
NginxServer::NginxServer(std::filesystem::path root, NginxOptions options)
    : root_(std::filesystem::absolute(std::move(root))), options_(std::move(options)), prefix_(MakePrefix())
{
    try {
        // nginx does not create the log folder, and makes client_body and the like only inside an
        // existing parent.
        for (const char* folder : {"logs", "temp"})
            std::filesystem::create_directories(prefix_ / folder);
        // TryStart returns false only when the port was taken; other failures throw and end the
        // loop.
        for (int attempt = 0; attempt < StartAttempts; ++attempt)
            if (TryStart())
                return;
        throw std::runtime_error("NginxServer: nginx did not start: " + ErrorLog());
    } catch (...) {
        // The destructor does not run when a constructor throws, so the process and the prefix
        // must go here.
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(prefix_, ignored);
        throw;
    }
}

NginxServer::~NginxServer()
{
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(prefix_, ignored);
}

std::string NginxServer::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string NginxServer::Url(std::string_view path) const
{
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return BaseUrl() + std::string(path);
}

std::string NginxServer::ErrorLog() const
{
    return ReadText(prefix_ / "logs" / "error.log") + ReadText(prefix_ / "logs" / "stderr.log");
}

std::vector<std::string> NginxServer::AccessLogLines() const
{
    std::vector<std::string> lines;
    std::ifstream in(prefix_ / "logs" / "access.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Reads port_, so TryStart sets that first and writes the file anew for each attempt.
void NginxServer::WriteConfig() const
{
    const auto temp = prefix_ / "temp";
    std::ofstream conf(prefix_ / "nginx.conf", std::ios::trunc);
    // In the foreground nginx stays the spawned child, so pid_ is the process that kill and
    // waitpid act on.
    conf << "daemon off;\n";
    if (options_.WorkerProcesses <= 0) {
        conf << "master_process off;\n";
    } else {
        conf << "master_process on;\nworker_processes " << options_.WorkerProcesses << ";\n";
        // Workers of a master started as root would drop to "nobody", who cannot read our folders.
        if (::geteuid() == 0) {
            const passwd* user = ::getpwuid(::geteuid());
            const group* grp = ::getgrgid(::getegid());
            conf << "user " << (user ? user->pw_name : "root") << " " << (grp ? grp->gr_name : "root") << ";\n";
        }
    }
    conf << "pid " << Quoted(prefix_ / "nginx.pid") << ";\n"
         << "error_log " << Quoted(prefix_ / "logs" / "error.log") << " warn;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  types { application/json json; }\n"
         << "  sendfile on;\n"
         << "  tcp_nopush on;\n"
         << "  keepalive_requests 100000;\n"
         << "  client_body_temp_path " << Quoted(temp / "client_body") << ";\n"
         << "  proxy_temp_path " << Quoted(temp / "proxy") << ";\n"
         << "  fastcgi_temp_path " << Quoted(temp / "fastcgi") << ";\n"
         << "  uwsgi_temp_path " << Quoted(temp / "uwsgi") << ";\n"
         << "  scgi_temp_path " << Quoted(temp / "scgi") << ";\n";
    if (options_.AccessLog)
        conf << "  log_format plain '$request_method $uri $status $body_bytes_sent \"$http_range\"';\n"
             << "  access_log " << Quoted(prefix_ / "logs" / "access.log") << " plain;\n";
    else
        conf << "  access_log off;\n";
    conf << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << ";\n"
         << "    server_name localhost;\n"
         << "    root " << Quoted(root_) << ";\n"
         << "    location / { " << (options_.LimitRate.empty() ? "" : "limit_rate " + options_.LimitRate + "; ") << "}\n"
         << "  }\n"
         << "}\n";
    if (!conf)
        throw std::runtime_error("NginxServer: cannot write " + (prefix_ / "nginx.conf").string());
}

bool NginxServer::TryStart()
{
    port_ = options_.Port != 0 ? options_.Port : Loopback::FreePort();
    WriteConfig();

    const std::string binary = options_.Binary.string();
    const std::string prefix = prefix_.string() + "/";
    const std::string conf = (prefix_ / "nginx.conf").string();
    const std::string errorLog = (prefix_ / "logs" / "error.log").string();
    const std::string output = (prefix_ / "logs" / "stderr.log").string();
    std::vector<std::string> args = {binary, "-p", prefix, "-c", conf, "-e", errorLog};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order: stdout is opened on the file before stderr is
    // duplicated from it, so both reach stderr.log. O_APPEND keeps the output of earlier attempts.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Sockets and files of the test process stay out of the server.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // posix_spawn returns its error code instead of setting errno.
    const int error = ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        throw std::system_error(error, std::generic_category(), "posix_spawn " + binary);
    }
    return WaitUntilListening();
}

bool NginxServer::WaitUntilListening()
{
    for (int attempt = 0; attempt < ConnectAttempts; ++attempt) {
        if (Loopback::Accepts(static_cast<std::uint16_t>(port_)))
            return true;
        int status = 0;
        // With WNOHANG this gives 0 while nginx runs. After an exit it reaps the child, so pid_ is
        // cleared to keep Stop from signalling a number the system may reuse.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // Someone took the port in the meantime: another port, another try. Anything else
            // (a bad configuration) will not heal.
            if (ErrorLog().find("Address already in use") != std::string::npos)
                return false;
            throw std::runtime_error("NginxServer: nginx exited: " + ErrorLog());
        }
        std::this_thread::sleep_for(ConnectPause);
    }
    throw std::runtime_error("NginxServer: nothing listens on port " + std::to_string(port_));
}

// Asks with SIGTERM and polls for at least 10 seconds before it kills by force. Each way out
// leaves no positive pid_, so a second call returns at once.
void NginxServer::Stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);  // fast shutdown; a master passes it on to its workers
    for (int attempt = 0; attempt < StopAttempts; ++attempt) {
        int status = 0;
        const pid_t result = ::waitpid(pid_, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so further polling would be
        // pointless.
        if (result == pid_ || (result < 0 && errno == ECHILD)) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(ConnectPause);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

} // namespace TestSupport
