/*
 * Walks a token list once, from front to back, and skips or rebuilds the values in it. The cursor
 * moves only through Next, which checks for the end just as Peek does, so a list that stops early
 * raises an exception instead of an out-of-range read. Callers push and pop path segments around
 * nested values, and Fail adds the resulting path to every message thrown here.
 */
#include "Updater.Core/Json/JsonReader.h"

#include "Updater.Core/Json/JsonException.h"

#include <utility>

namespace Updater::Core::Json {

using Kind = JsonToken::Kind;

JsonReader::JsonReader(std::vector<JsonToken> tokens) : tokens_(std::move(tokens)) {}

const JsonToken& JsonReader::Peek() const
{
    if (AtEnd())
        Fail("The JSON text ended unexpectedly.");
    return tokens_[position_];
}

// The reference is non-const so that ReadAny can move the text out of the token. It stays valid
// after the cursor advances because tokens_ is not resized while reading.
JsonToken& JsonReader::Next()
{
    if (AtEnd())
        Fail("The JSON text ended unexpectedly.");
    return tokens_[position_++];
}

void JsonReader::SkipValue()
{
    // A scalar leaves depth at 0, so the loop ends after one token. For [1,{}] the depth runs 1,
    // 1, 2, 1, 0, and the closing bracket is the last token taken.
    int depth = 0;
    do {
        switch (Next().TokenKind) {
        case Kind::ObjectStart:
        case Kind::ArrayStart: ++depth; break;
        case Kind::ObjectEnd:
        case Kind::ArrayEnd: --depth; break;
        default: break;
        }
    } while (depth > 0);
}

nlohmann::ordered_json JsonReader::ReadAny()
{
    JsonToken& t = Next();
    switch (t.TokenKind) {
    case Kind::Null: return nullptr;
    case Kind::Boolean: return t.Boolean;
    case Kind::Integer: return t.Integer;
    case Kind::Unsigned: return t.Unsigned;
    case Kind::Float: return t.Float;
    case Kind::String: return std::move(t.Text);
    case Kind::ArrayStart: {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        while (Peek().TokenKind != Kind::ArrayEnd)
            array.push_back(ReadAny()); // nesting is bounded by the tokenizer's depth limit
        Next();
        return array;
    }
    case Kind::ObjectStart: {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        while (Peek().TokenKind != Kind::ObjectEnd) {
            std::string key = std::move(Next().Text);
            // A repeated key replaces the value but keeps the place of its first occurrence: keys
            // a, b, a come out as a, b.
            object[std::move(key)] = ReadAny();
        }
        Next();
        return object;
    }
    // None of these can start a value, so they drop out of the switch to the failure below.
    case Kind::Key:
    case Kind::ObjectEnd:
    case Kind::ArrayEnd: break;
    }
    Fail("The JSON tokens are out of order.");
}

std::string JsonReader::Path() const
{
    std::string path = "$";
    for (const Segment& s : path_) {
        if (s.name) {
            path += '.';
            path += *s.name;
        } else {
            path += '[' + std::to_string(s.index) + ']';
        }
    }
    return path;
}

void JsonReader::FailConvert(std::string_view typeName, std::string_view reason) const
{
    // The closing full stop is added here, so reason is passed without one.
    std::string message = "The JSON value could not be converted to ";
    message += typeName;
    message += ": ";
    message += reason;
    message += '.';
    Fail(message);
}

void JsonReader::Fail(const std::string& message) const
{
    throw JsonException(message + " Path: " + Path() + ".");
}

std::string JsonReader::Describe(const JsonToken& token)
{
    switch (token.TokenKind) {
    case Kind::ObjectStart: return "a JSON object";
    case Kind::ArrayStart: return "a JSON array";
    case Kind::String: return "a JSON string";
    case Kind::Integer:
    case Kind::Unsigned: return "a JSON integer";
    case Kind::Float: return "a number with a fraction or exponent";
    case Kind::Boolean: return "a JSON boolean";
    case Kind::Null: return "null";
    case Kind::Key:
    case Kind::ObjectEnd:
    case Kind::ArrayEnd: break;
    }
    return "a misplaced token";
}

} // namespace Updater::Core::Json
