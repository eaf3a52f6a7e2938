#pragma once

#include <QMetaType>

#include <cstdint>
#include <string_view>

namespace Launcher::Zelm::Enums {

// The phase the footer shows. Handlers compare phases by number: a later phase never gives way to
// an earlier one within a run.
enum class PipelineState : std::int32_t {
    Idle = 0,
    Checking = 1,
    Downloading = 2,
    Decompressing = 3,
    Finished = 4,
};

constexpr std::string_view ToString(PipelineState state)
{
    switch (state) {
    case PipelineState::Idle: return "Idle";
    case PipelineState::Checking: return "Checking";
    case PipelineState::Downloading: return "Downloading";
    case PipelineState::Decompressing: return "Decompressing";
    case PipelineState::Finished: return "Finished";
    }
    return "?";
}

} // namespace Launcher::Zelm::Enums

Q_DECLARE_METATYPE(Launcher::Zelm::Enums::PipelineState)
