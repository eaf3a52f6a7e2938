#pragma once

// A JSON read or write that breaks the reading rules: malformed text, too deep, a value of the
// wrong form, a missing required member. The message says why and where ("Path: $.Files[2].Size").

#include "Updater.Core/Common/Exceptions.h"

#include <string>

namespace Updater::Core::Json {

class JsonException : public Common::Exception {
public:
    explicit JsonException(const std::string& message) : Common::Exception(message) {}

    // The message without the input the text parser quotes ("; last read: '...'" and what
    // follows it), for messages about text that must not be shown.
    static std::string WithoutQuotedInput(std::string message)
    {
        if (const auto at = message.find("; last read:"); at != std::string::npos)
            message.erase(at);
        return message;
    }
};

} // namespace Updater::Core::Json
