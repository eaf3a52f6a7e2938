#pragma once

#include "Updater.Core/Logging/LogValue.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Updater::Core::Logging {

// Fills the holes of a message template: "{Name}" holes take the values in order of appearance,
// "{0}"-style holes by index; "{{" and "}}" stand for braces; a hole without a value stays as written.
// The values' control characters are escaped (LogText), the template's own text is not.
class MessageTemplate {
public:
    static std::string Render(std::string_view text, std::span<const LogValue> values,
                              std::vector<std::pair<std::string, std::string>>* properties = nullptr);
};

} // namespace Updater::Core::Logging
