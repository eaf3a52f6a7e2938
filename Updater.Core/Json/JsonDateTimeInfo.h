#pragma once

// A date or date and time in the extended ISO 8601 form, as a JSON string:
//   YYYY-MM-DD
//   YYYY-MM-DDThh:mm[:ss[.f]] with 1 to 7 fraction digits (kept to the millisecond)
//   either of the time forms followed by "Z", "+hh", "-hh", "+hh:mm" or "-hh:mm" (up to 14:00).
// Years 0001 to 9999. A text without offset is taken as UTC; an offset is kept. Written as
// "YYYY-MM-DDThh:mm:ss[.fff]" plus "Z" for UTC or the numeric offset.

#include "Updater.Core/Json/JsonTypeInfo.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>

namespace Updater::Core::Json {

class JsonDateTimeInfo final : public JsonTypeInfo<QDateTime> {
public:
    JsonDateTimeInfo() : JsonTypeInfo<QDateTime>("DateTime", /*isReference*/ false) {}

    void Read(JsonReader& reader, QDateTime& out) const override;
    void Write(const QDateTime& value, nlohmann::ordered_json& out) const override;

    // The parse and the text form on their own; Parse gives none for a text of another form.
    static std::optional<QDateTime> Parse(std::string_view text);
    // Throws JsonException for an invalid date or a year outside 1 to 9999.
    static std::string Format(const QDateTime& value);
};

} // namespace Updater::Core::Json
