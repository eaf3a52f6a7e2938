#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Launcher::Zelm::Models {

// The signed-in player with the session token. Made once and shared as
// std::shared_ptr<const User>, so it is never changed afterwards. No value equality and no text
// form (the token must not end up in a log).
struct User {
    std::int64_t Id = 0;
    std::optional<std::string> Name{std::in_place};
    std::optional<std::string> Email{std::in_place};
    std::optional<std::string> Token{std::in_place};
};

} // namespace Launcher::Zelm::Models
