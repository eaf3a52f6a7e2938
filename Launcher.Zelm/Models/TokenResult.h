#pragma once

#include "Launcher.Zelm/Enums/GetTokenResultType.h"

#include <optional>
#include <string>
#include <utility>

namespace Launcher::Zelm::Models {

// Result of a game-token request; Token (the game token) is present only with Success. No text
// form, so the token cannot end up in a log.
struct TokenResult {
    Enums::GetTokenResultType Result = Enums::GetTokenResultType::Success;
    std::optional<std::string> Token;

    static TokenResult Success(std::optional<std::string> token)
    {
        return {Enums::GetTokenResultType::Success, std::move(token)};
    }
    static TokenResult Error(Enums::GetTokenResultType type) { return {type, std::nullopt}; }

    friend bool operator==(const TokenResult&, const TokenResult&) = default;
};

} // namespace Launcher::Zelm::Models
