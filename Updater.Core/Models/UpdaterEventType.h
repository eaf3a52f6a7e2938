/*
 * Defines the start, progress and finish kinds of updater event with their names as text; a value
 * outside the three gives "?" instead of failing.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace Updater::Core::Models {

enum class UpdaterEventType : std::int32_t { PipelineStart = 0, PipelineProgress = 1, PipelineFinish = 2 };

constexpr std::string_view ToString(UpdaterEventType type)
{
    switch (type) {
    case UpdaterEventType::PipelineStart: return "PipelineStart";
    case UpdaterEventType::PipelineProgress: return "PipelineProgress";
    case UpdaterEventType::PipelineFinish: return "PipelineFinish";
    }
    return "?";
}

} // namespace Updater::Core::Models
