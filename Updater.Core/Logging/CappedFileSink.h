#pragma once

// spdlog sink writing each formatted line straight to the log file (no buffering), appending
// across runs. Once the file has reached the size limit, further lines are dropped; the line
// that crosses the limit is written whole. Other processes may read the file but, on Windows,
// not write it (Platform::AppendFile).

#include "Updater.Core/Platform/AppendFile.h"

#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <filesystem>
#include <mutex>

namespace Updater::Core::Logging {

class CappedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    CappedFileSink(const std::filesystem::path& path, std::uintmax_t sizeLimit);

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    Platform::AppendFile file_;
    std::uintmax_t size_ = 0;
    std::uintmax_t limit_;
};

} // namespace Updater::Core::Logging
