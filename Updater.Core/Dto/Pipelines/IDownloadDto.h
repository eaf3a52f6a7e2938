#pragma once

// A download item: one part of a client file's compressed download. Items are made once by the
// download pipeline and never changed; they travel between stages as shared pointers to const,
// and a null pointer stands for "no item" (a failed transfer).

#include "Updater.Core/Models/Patches/PatchFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Updater::Core::Dto::Pipelines {

class IDownloadDto {
public:
    virtual ~IDownloadDto() = default;

    // The client file the item belongs to.
    virtual const Models::Patches::PatchFile& File() const = 0;
    // The same file, shared by every item of it.
    virtual const std::shared_ptr<const Models::Patches::PatchFile>& FilePtr() const = 0;
    // The item's part key within its file.
    virtual std::int32_t Index() const = 0;
    // The file-server entry chosen for the item, as the configuration lists it (untrimmed).
    virtual const std::string& Server() const = 0;
    // Full path of the part file the item is written to.
    virtual const std::string& TargetPath() const = 0;
};

} // namespace Updater::Core::Dto::Pipelines
