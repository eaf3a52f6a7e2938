/*
 * Takes over the values of one range and rejects a null file, which File() relies on. The range
 * numbers are stored as given, so the caller must supply a consistent set.
 */
#include "Updater.Core/Dto/Pipelines/DownloadRangeDto.h"

#include "Updater.Core/Common/Exceptions.h"

#include <utility>

namespace Updater::Core::Dto::Pipelines {

DownloadRangeDto::DownloadRangeDto(std::string server, std::shared_ptr<const Models::Patches::PatchFile> file,
                                   std::string targetPath, std::int64_t start, std::int64_t end,
                                   std::int32_t index, std::int32_t rangesCount)
    : server_(std::move(server)), file_(std::move(file)), targetPath_(std::move(targetPath)), start_(start),
      end_(end), index_(index), rangesCount_(rangesCount)
{
    // Tests the member, because the parameter was emptied by the move.
    if (!file_)
        throw Common::ArgumentNullException("file");
}

} // namespace Updater::Core::Dto::Pipelines
