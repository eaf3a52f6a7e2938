#include "Updater.Core/Logging/CappedFileSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Updater::Core::Logging {

CappedFileSink::CappedFileSink(const std::filesystem::path& path, std::uintmax_t sizeLimit)
    : limit_(sizeLimit)
{
    // Other processes may read the file; POSIX has no share modes to keep them from writing.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw spdlog::spdlog_ex("cannot open log file " + path.string(), errno);
    struct stat info {};
    if (::fstat(fd_, &info) == 0)
        size_ = static_cast<std::uintmax_t>(info.st_size);
}

CappedFileSink::~CappedFileSink()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void CappedFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    if (size_ >= limit_)
        return;
    // The payload is the finished line (see Log::Write).
    const char* data = message.payload.data();
    std::size_t left = message.payload.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // a log line that cannot be written is lost; the caller goes on
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        size_ += static_cast<std::uintmax_t>(n);
    }
}

void CappedFileSink::flush_()
{
    ::fsync(fd_);
}

} // namespace Updater::Core::Logging
