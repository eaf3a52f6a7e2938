#pragma once

// A cursor over the tokens of one JSON value, with the path of the value being read
// ("$.Files[2].Size") for error messages. Used by the type infos of a serializer context.

#include "Updater.Core/Json/JsonToken.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Updater::Core::Json {

class JsonReader {
public:
    explicit JsonReader(std::vector<JsonToken> tokens);

    // The current token; throws JsonException at the end of the tokens.
    const JsonToken& Peek() const;
    // The current token, then moves past it.
    JsonToken& Next();
    bool AtEnd() const noexcept { return position_ >= tokens_.size(); }

    // Moves past the value that starts at the current token, containers included.
    void SkipValue();
    // The value that starts at the current token as a DOM value, members in the order read; a
    // later duplicate member replaces the value of an earlier one.
    nlohmann::ordered_json ReadAny();

    // Path bookkeeping for messages. The name must outlive the push (member tables do).
    void PushMember(const std::string& name) { path_.push_back({&name, 0}); }
    void PushIndex(std::size_t index) { path_.push_back({nullptr, index}); }
    void Pop() noexcept { path_.pop_back(); }
    std::string Path() const;

    // "The JSON value could not be converted to Int32: <reason>. Path: $.VersionId."
    [[noreturn]] void FailConvert(std::string_view typeName, std::string_view reason) const;
    // "<message> Path: $.Files[0]."
    [[noreturn]] void Fail(const std::string& message) const;

    // How a token reads in a message: "a JSON string", "null", "a number with a fraction or exponent".
    static std::string Describe(const JsonToken& token);

private:
    struct Segment {
        const std::string* name; // null for an array index
        std::size_t index;
    };

    std::vector<JsonToken> tokens_;
    std::size_t position_ = 0;
    std::vector<Segment> path_;
};

} // namespace Updater::Core::Json
