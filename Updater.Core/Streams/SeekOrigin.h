/*
 * Names the point from which a seek offset is counted.
 */
#pragma once

namespace Updater::Core::Streams {

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

} // namespace Updater::Core::Streams
