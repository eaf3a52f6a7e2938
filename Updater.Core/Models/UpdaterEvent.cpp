/*
 * Renders an event as a single line of text, in the order in which the fields are declared.
 */
#include "Updater.Core/Models/UpdaterEvent.h"

namespace Updater::Core::Models {

std::string UpdaterEvent::ToString() const
{
    std::string text = "UpdaterEvent { EventType = ";
    // The qualification is needed: inside this member, a plain ToString would find only the member
    // itself.
    text += Models::ToString(EventType);
    text += ", PipelineType = ";
    text += Models::ToString(PipelineType);
    text += ", FileName = ";
    // A missing file name prints as nothing between "FileName = " and the next comma.
    text += FileName.value_or("");
    text += ", TotalSize = " + std::to_string(TotalSize);
    text += ", ProcessedSize = " + std::to_string(ProcessedSize);
    text += ", FilesCount = " + std::to_string(FilesCount);
    text += ", ProgressPercentage = " + ProgressPercentage.ToString() + " }";
    return text;
}

} // namespace Updater::Core::Models
