#pragma once

// A JSON read or write that breaks the reading rules: malformed text, too deep, a value of the
// wrong form, a missing required member. The message says why and where ("Path: $.Files[2].Size").

#include "Updater.Core/Common/Exceptions.h"

#include <string>

namespace Updater::Core::Json {

class JsonException : public Common::Exception {
public:
    explicit JsonException(const std::string& message) : Common::Exception(message) {}
};

} // namespace Updater::Core::Json
