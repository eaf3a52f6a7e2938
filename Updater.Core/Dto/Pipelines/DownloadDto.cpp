/*
 * Takes over the item's values and rejects a null file, so that File() can dereference without a
 * check.
 */
#include "Updater.Core/Dto/Pipelines/DownloadDto.h"

#include "Updater.Core/Common/Exceptions.h"

#include <utility>

namespace Updater::Core::Dto::Pipelines {

DownloadDto::DownloadDto(std::string server, std::shared_ptr<const Models::Patches::PatchFile> file,
                         std::string targetPath)
    : server_(std::move(server)), file_(std::move(file)), targetPath_(std::move(targetPath))
{
    // Tests the member, because the parameter was emptied by the move.
    if (!file_)
        throw Common::ArgumentNullException("file");
}

} // namespace Updater::Core::Dto::Pipelines
