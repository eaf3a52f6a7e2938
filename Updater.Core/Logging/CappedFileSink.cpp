#include "Updater.Core/Logging/CappedFileSink.h"

namespace Updater::Core::Logging {

CappedFileSink::CappedFileSink(const std::filesystem::path& path, std::uintmax_t sizeLimit)
    : file_(path), size_(file_.InitialSize()), limit_(sizeLimit)
{
}

void CappedFileSink::sink_it_(const spdlog::details::log_msg& message)
{
    if (size_ >= limit_)
        return;
    // The payload is the finished line (see Log::Write). A line that cannot be written is lost;
    // the caller goes on.
    size_ += file_.Write(message.payload.data(), message.payload.size());
}

void CappedFileSink::flush_()
{
    file_.Flush();
}

} // namespace Updater::Core::Logging
