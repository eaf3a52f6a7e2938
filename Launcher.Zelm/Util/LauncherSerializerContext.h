#pragma once

// The JSON metadata of the launcher: the web API's request and reply records, the signed-in
// user, and exactly the value types they and the secure store's map are made of; nothing else.

#include "Updater.Core/Json/JsonSerializerContext.h"

#include <memory>

namespace Launcher::Zelm::Util {

class LauncherSerializerContext final : public Updater::Core::Json::JsonSerializerContext {
public:
    LauncherSerializerContext();

    // The process's shared instance, built on first use.
    static std::shared_ptr<const LauncherSerializerContext> Default();
};

} // namespace Launcher::Zelm::Util
