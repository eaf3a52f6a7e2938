#pragma once

// Turns JSON text (or an already parsed value) into the token list that JsonReader walks.
// Enforces the text rules: UTF-8 with or without the EF BB BF signature, exactly one value with
// only white space after it, no comments, no trailing commas, and at most MaxDepth nested
// containers. Every array or object opening is one level: a top-level scalar is depth 0, "[]" is
// depth 1, and 64 nested arrays are the deepest text accepted.

#include "Updater.Core/Json/JsonToken.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace Updater::Core::Json {

class JsonTokenizer {
public:
    static constexpr int MaxDepth = 64;

    // Throws JsonException when the text breaks a rule.
    static std::vector<JsonToken> FromText(std::string_view utf8Text);
    // The same token list for a parsed value; object members come in the value's key order.
    // Throws JsonException when the value is nested deeper than MaxDepth.
    static std::vector<JsonToken> FromValue(const nlohmann::ordered_json& value);
};

} // namespace Updater::Core::Json
