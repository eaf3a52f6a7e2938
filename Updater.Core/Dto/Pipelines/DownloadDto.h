/*
 * An immutable item that keeps its server, file and target path for its whole life and hands them
 * out by reference. DownloadChunkDto builds on it and replaces the part key.
 */
#pragma once

// The whole download of one file, written to one part file (part key 0).

#include "Updater.Core/Dto/Pipelines/IDownloadDto.h"

#include <memory>
#include <string>

namespace Updater::Core::Dto::Pipelines {

class DownloadDto : public IDownloadDto {
public:
    DownloadDto(std::string server, std::shared_ptr<const Models::Patches::PatchFile> file, std::string targetPath);

    // The reference is valid only while some owner keeps the file alive; hold FilePtr() to outlast
    // this item.
    const Models::Patches::PatchFile& File() const override { return *file_; }
    const std::shared_ptr<const Models::Patches::PatchFile>& FilePtr() const override { return file_; }
    std::int32_t Index() const override { return 0; }
    const std::string& Server() const override { return server_; }
    const std::string& TargetPath() const override { return targetPath_; }

private:
    std::string server_;
    std::shared_ptr<const Models::Patches::PatchFile> file_;
    std::string targetPath_;
};

} // namespace Updater::Core::Dto::Pipelines
