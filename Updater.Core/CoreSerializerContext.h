#pragma once

// The JSON metadata of the three update documents ("config.json", the versions list and
// "patch.json") and of exactly the types they are made of; nothing else.

#include "Updater.Core/Json/JsonSerializerContext.h"

#include <memory>

namespace Updater::Core {

class CoreSerializerContext final : public Json::JsonSerializerContext {
public:
    CoreSerializerContext();

    // The process's shared instance, built on first use.
    static std::shared_ptr<const CoreSerializerContext> Default();
};

} // namespace Updater::Core
