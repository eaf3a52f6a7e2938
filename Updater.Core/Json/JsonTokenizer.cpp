#include "Updater.Core/Json/JsonTokenizer.h"

#include "Updater.Core/Json/JsonException.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Updater::Core::Json {

namespace {

using Kind = JsonToken::Kind;

std::string DepthMessage()
{
    return "The JSON text is nested deeper than the maximum depth of " + std::to_string(JsonTokenizer::MaxDepth) +
           ".";
}

// The parser's message may quote raw input; keep it printable ASCII and short.
std::string Printable(std::string_view text)
{
    constexpr std::size_t limit = 300;
    std::string out;
    // Reading bytes as unsigned keeps values from 0x80 up out of the negative range. Each byte is
    // replaced on its own, so a two-byte UTF-8 character becomes two question marks.
    for (unsigned char c : text) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return out;
}

// Returning false from a callback stops the parse. Callbacks that do so set error first, and
// FromText puts that text into its exception.
class TokenSax final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<JsonToken> tokens;
    std::string error;

    bool null() override { return Push(Kind::Null); }
    bool boolean(bool value) override
    {
        JsonToken& t = Add(Kind::Boolean);
        t.Boolean = value;
        return true;
    }
    // The parser reports -5 here and 5 through number_unsigned, so the two kinds split by sign.
    bool number_integer(number_integer_t value) override
    {
        JsonToken& t = Add(Kind::Integer);
        t.Integer = value;
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        JsonToken& t = Add(Kind::Unsigned);
        t.Unsigned = value;
        return true;
    }
    bool number_float(number_float_t value, const string_t& text) override
    {
        JsonToken& t = Add(Kind::Float);
        t.Float = value;
        // Integers too big for 64 bits also arrive here. 18446744073709551617 is rounded as a
        // double, while the text keeps every digit.
        t.Text = text;
        return true;
    }
    bool string(string_t& value) override
    {
        Add(Kind::String).Text = std::move(value);
        return true;
    }
    bool binary(binary_t&) override
    {
        error = "The JSON text holds binary data.";
        return false;
    }
    bool start_object(std::size_t) override { return Open(Kind::ObjectStart); }
    bool key(string_t& name) override
    {
        Add(Kind::Key).Text = std::move(name);
        return true;
    }
    bool end_object() override { return Close(Kind::ObjectEnd); }
    bool start_array(std::size_t) override { return Open(Kind::ArrayStart); }
    bool end_array() override { return Close(Kind::ArrayEnd); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override
    {
        std::string_view what = ex.what();
        // Drops the library's own prefix, such as "[json.exception.parse_error.101] ", so that the
        // message starts with the readable part. The 2 covers the bracket and the space.
        if (const auto close = what.find("] "); what.starts_with("[json.exception.") && close != what.npos)
            what.remove_prefix(close + 2);
        error = "The JSON text is not valid: " + Printable(what);
        return false;
    }

private:
    // The reference is valid only until the next token is added, since the vector may reallocate.
    // Callers fill the token at once.
    JsonToken& Add(Kind kind)
    {
        JsonToken& t = tokens.emplace_back();
        t.TokenKind = kind;
        return t;
    }
    bool Push(Kind kind)
    {
        Add(kind);
        return true;
    }
    bool Open(Kind kind)
    {
        // The count includes the container being opened: the 64th nested opening gives 64 and
        // passes, the 65th gives 65 and stops the parse.
        if (++depth_ > JsonTokenizer::MaxDepth) {
            error = DepthMessage();
            return false;
        }
        return Push(kind);
    }
    bool Close(Kind kind)
    {
        // Leaving a container gives its level back, so siblings do not add up: [[],[]] never goes
        // past depth 2.
        --depth_;
        return Push(kind);
    }

    int depth_ = 0;
};

} // namespace

namespace {

// Room for the tokens of a text, so that a long list's token array is not copied as it grows:
// every key ends at a ':', every value but the last of its container before a ',', and each
// bracket is one token (and may close one last value); signs inside strings only add to it. At
// most one token per two bytes is reserved: only texts of many empty containers have more, and
// those grow the array as usual.
std::size_t TokenRoom(std::string_view text)
{
    std::size_t signs = 0;
    for (const char c : text)
        signs += (c == ',' || c == ':') ? 1 : (c == '[' || c == ']' || c == '{' || c == '}') ? 2 : 0;
    return std::min(signs + 1, text.size() / 2 + 2);
}

} // namespace

std::vector<JsonToken> JsonTokenizer::FromText(std::string_view utf8Text)
{
    TokenSax sax;
    sax.tokens.reserve(TokenRoom(utf8Text));
    const bool ok = nlohmann::json::sax_parse(utf8Text.begin(), utf8Text.end(), &sax,
                                              nlohmann::json::input_format_t::json, /*strict*/ true,
                                              /*ignore_comments*/ false);
    if (!ok)
        throw JsonException(sax.error.empty() ? std::string("The JSON text is not valid.") : sax.error);
    return std::move(sax.tokens);
}

std::vector<JsonToken> JsonTokenizer::FromValue(const nlohmann::ordered_json& value)
{
    // Iterative walk: a value built in code may be nested arbitrarily deep.
    struct Frame {
        // Frames point into the caller's value, which must not change during the walk. The tokens
        // hold copies and do not depend on it afterwards.
        const nlohmann::ordered_json* container;
        nlohmann::ordered_json::const_iterator next;
    };
    std::vector<JsonToken> tokens;
    std::vector<Frame> stack;

    auto emitScalar = [&tokens](const nlohmann::ordered_json& v) {
        JsonToken& t = tokens.emplace_back();
        switch (v.type()) {
        case nlohmann::ordered_json::value_t::null:
        case nlohmann::ordered_json::value_t::discarded: t.TokenKind = Kind::Null; break;
        case nlohmann::ordered_json::value_t::boolean:
            t.TokenKind = Kind::Boolean;
            t.Boolean = v.get<bool>();
            break;
        case nlohmann::ordered_json::value_t::number_integer:
            // A DOM value built from a signed int stores 5 as number_integer. Emitting it as
            // Unsigned gives the same token kind as parsing the text "5".
            if (const auto n = v.get<std::int64_t>(); n < 0) {
                t.TokenKind = Kind::Integer;
                t.Integer = n;
            } else {
                t.TokenKind = Kind::Unsigned;
                t.Unsigned = static_cast<std::uint64_t>(n);
            }
            break;
        case nlohmann::ordered_json::value_t::number_unsigned:
            t.TokenKind = Kind::Unsigned;
            t.Unsigned = v.get<std::uint64_t>();
            break;
        case nlohmann::ordered_json::value_t::number_float:
            t.TokenKind = Kind::Float;
            t.Float = v.get<double>();
            break;
        case nlohmann::ordered_json::value_t::string:
            t.TokenKind = Kind::String;
            t.Text = v.get_ref<const std::string&>();
            break;
        case nlohmann::ordered_json::value_t::binary:
            throw JsonException("The JSON value holds binary data.");
        case nlohmann::ordered_json::value_t::object:
        case nlohmann::ordered_json::value_t::array: break; // containers are handled by the walk
        }
    };
    auto open = [&](const nlohmann::ordered_json& v) {
        // The size is checked before the push, hence >= here where TokenSax uses > after counting.
        // With 64 containers open, the next one is refused.
        if (static_cast<int>(stack.size()) >= MaxDepth)
            throw JsonException(DepthMessage());
        tokens.emplace_back().TokenKind = v.is_object() ? Kind::ObjectStart : Kind::ArrayStart;
        stack.push_back({&v, v.cbegin()});
    };
    auto visit = [&](const nlohmann::ordered_json& v) {
        if (v.is_object() || v.is_array())
            open(v);
        else
            emitScalar(v);
    };

    // A scalar at the top leaves the stack empty, so the loop is skipped and the list holds one
    // token.
    visit(value);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.container->cend()) {
            tokens.emplace_back().TokenKind = top.container->is_object() ? Kind::ObjectEnd : Kind::ArrayEnd;
            stack.pop_back();
            continue;
        }
        // The iterator must advance before visit, because a push there can reallocate the stack
        // and leave top dangling. For {"a":[1]} the walk emits ObjectStart, Key, ArrayStart,
        // Unsigned, ArrayEnd, ObjectEnd.
        const auto it = top.next++;
        if (top.container->is_object()) {
            JsonToken& key = tokens.emplace_back();
            key.TokenKind = Kind::Key;
            key.Text = it.key();
        }
        visit(*it); // may grow the stack; top is not used afterwards
    }
    return tokens;
}

} // namespace Updater::Core::Json
