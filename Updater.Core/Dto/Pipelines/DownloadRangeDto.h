/*
 * An immutable item for one slice of a download, with the slice's bounds and the number of slices
 * stored beside the common item data. It implements IDownloadDto directly instead of extending
 * DownloadDto, so a cast to DownloadDto does not match it.
 */
#pragma once

// One byte range of a large download: bytes Start to End (inclusive) of the download. Its part
// key is the range's 0-based number.

#include "Updater.Core/Dto/Pipelines/IDownloadDto.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Updater::Core::Dto::Pipelines {

class DownloadRangeDto : public IDownloadDto {
public:
    DownloadRangeDto(std::string server, std::shared_ptr<const Models::Patches::PatchFile> file,
                     std::string targetPath, std::int64_t start, std::int64_t end, std::int32_t index,
                     std::int32_t rangesCount);

    const Models::Patches::PatchFile& File() const override { return *file_; }
    const std::shared_ptr<const Models::Patches::PatchFile>& FilePtr() const override { return file_; }
    std::int32_t Index() const override { return index_; }
    const std::string& Server() const override { return server_; }
    const std::string& TargetPath() const override { return targetPath_; }

    // Both bounds are offsets in the whole download, and the length is End - Start + 1: Start 100
    // and End 199 cover 100 bytes.
    std::int64_t Start() const noexcept { return start_; }
    std::int64_t End() const noexcept { return end_; }
    std::int32_t RangesCount() const noexcept { return rangesCount_; }

private:
    std::string server_;
    std::shared_ptr<const Models::Patches::PatchFile> file_;
    std::string targetPath_;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    std::int32_t index_ = 0;
    std::int32_t rangesCount_ = 0;
};

} // namespace Updater::Core::Dto::Pipelines
