/*
 * Defines the three pipeline types and their display names, which UpdaterEvent::ToString prints
 * and LogValue picks up through argument-dependent lookup; other values give "?".
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace Updater::Core::Models {

enum class PipelineType : std::int32_t { Check = 0, Download = 1, Decompress = 2 };

constexpr std::string_view ToString(PipelineType type)
{
    switch (type) {
    case PipelineType::Check: return "Check";
    case PipelineType::Download: return "Download";
    case PipelineType::Decompress: return "Decompress";
    }
    return "?";
}

} // namespace Updater::Core::Models
