#pragma once

// A record: a JSON object read member by member into a freshly created instance. Member names
// match exactly; unknown members are skipped with their values; a repeated member takes its last
// value (every occurrence must still have the member's form); after the object, every required
// member must have appeared. Written as an object with every member in table order.

#include "Updater.Core/Json/JsonMember.h"
#include "Updater.Core/Json/JsonTypeInfo.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Updater::Core::Json {

template <class T>
class JsonRecordInfo final : public JsonTypeInfo<T> {
public:
    JsonRecordInfo(std::string name, std::vector<JsonMember<T>> members, std::function<T()> create)
        : JsonTypeInfo<T>(std::move(name), /*isReference*/ true), members_(std::move(members)),
          create_(create ? std::move(create) : [] { return T{}; })
    {
    }

    void Read(JsonReader& reader, T& out) const override
    {
        const JsonToken& first = reader.Next();
        if (first.TokenKind != JsonToken::Kind::ObjectStart)
            reader.FailConvert(this->Name(), JsonReader::Describe(first) + " is not a JSON object");

        T value = create_();
        std::vector<bool> seen(members_.size(), false);
        while (reader.Peek().TokenKind != JsonToken::Kind::ObjectEnd) {
            const std::string& key = reader.Next().Text;
            const std::size_t index = Find(key);
            if (index == members_.size()) {
                reader.SkipValue();
                continue;
            }
            const JsonMember<T>& member = members_[index];
            reader.PushMember(member.Name);
            member.Read(reader, value);
            reader.Pop();
            seen[index] = true;
        }
        reader.Next();

        std::string missing;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i].Required && !seen[i])
                missing += (missing.empty() ? "'" : ", '") + members_[i].Name + "'";
        }
        if (!missing.empty())
            reader.Fail("JSON deserialization for type '" + this->Name() +
                        "' was missing required properties including: " + missing + ".");
        out = std::move(value);
    }

    void Write(const T& value, nlohmann::ordered_json& out) const override
    {
        out = nlohmann::ordered_json::object();
        for (const JsonMember<T>& member : members_)
            member.Write(value, out[member.Name]);
    }

    const std::vector<JsonMember<T>>& Members() const noexcept { return members_; }

private:
    std::size_t Find(const std::string& key) const noexcept
    {
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (members_[i].Name == key)
                return i;
        }
        return members_.size();
    }

    std::vector<JsonMember<T>> members_;
    std::function<T()> create_;
};

} // namespace Updater::Core::Json
