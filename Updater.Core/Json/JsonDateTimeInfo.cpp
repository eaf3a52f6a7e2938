/*
 * Turns ISO 8601 text into a QDateTime and back. Read takes one string token and passes its text
 * to Parse, which walks it once from left to right with a Cursor and gives no value at the first
 * mismatch. Write stores the text that Format builds.
 */
#include "Updater.Core/Json/JsonDateTimeInfo.h"

#include "Updater.Core/Json/JsonException.h"

#include <QTimeZone>

#include <cstdio>

namespace Updater::Core::Json {

namespace {

// A forward-only reader over text it does not own, so the characters must outlive it. A failed
// Digits may already have consumed some characters, so the caller has to give up rather than try
// another form.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }
    // The '\0' at the end is neither a digit nor a character Parse asks for, so Take and Digits
    // fail there without a bounds check of their own.
    char PeekChar() const { return AtEnd() ? '\0' : text_[pos_]; }
    bool Take(char c)
    {
        if (PeekChar() != c)
            return false;
        ++pos_;
        return true;
    }
    // Exactly count decimal digits.
    bool Digits(int count, int& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = PeekChar();
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
            ++pos_;
        }
        return true;
    }
    bool IsDigit() const { return PeekChar() >= '0' && PeekChar() <= '9'; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

std::optional<QDateTime> JsonDateTimeInfo::Parse(std::string_view text)
{
    Cursor c(text);
    int year = 0, month = 0, day = 0;
    if (!c.Digits(4, year) || !c.Take('-') || !c.Digits(2, month) || !c.Take('-') || !c.Digits(2, day))
        return std::nullopt;
    // Four digits can still spell year 0000, and the day must exist in its month: 2023-02-29 is
    // refused.
    if (year < 1 || !QDate::isValid(year, month, day))
        return std::nullopt;
    const QDate date(year, month, day);
    if (c.AtEnd())
        return QDateTime(date, QTime(0, 0), Qt::UTC);

    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!c.Take('T') || !c.Digits(2, hour) || !c.Take(':') || !c.Digits(2, minute))
        return std::nullopt;
    if (c.Take(':')) {
        if (!c.Digits(2, second))
            return std::nullopt;
        if (c.Take('.')) {
            int digits = 0;
            while (c.IsDigit()) {
                int d = 0;
                c.Digits(1, d);
                // Digits past the third are counted but dropped, so ".1239" gives 123 without
                // rounding.
                if (++digits <= 3)
                    msec = msec * 10 + d;
            }
            if (digits < 1 || digits > 7)
                return std::nullopt;
            // Scales short fractions to milliseconds: ".5" becomes 500 and ".12" becomes 120.
            for (int i = digits; i < 3; ++i)
                msec *= 10;
        }
    }
    // Hour 24 and a leap second of 60 are refused.
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(hour, minute, second, msec);

    if (c.AtEnd())
        return QDateTime(date, time, Qt::UTC);
    if (c.Take('Z'))
        return c.AtEnd() ? std::optional(QDateTime(date, time, Qt::UTC)) : std::nullopt;

    const char sign = c.PeekChar();
    if (sign != '+' && sign != '-')
        return std::nullopt;
    c.Take(sign);
    int offsetHours = 0, offsetMinutes = 0;
    if (!c.Digits(2, offsetHours))
        return std::nullopt;
    // Without a colon the minutes stay 0, so "+02" passes, while "+0530" fails the AtEnd check
    // below because "30" is left over.
    if (c.Take(':') && !c.Digits(2, offsetMinutes))
        return std::nullopt;
    if (!c.AtEnd() || offsetMinutes > 59 || offsetHours * 60 + offsetMinutes > 14 * 60)
        return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800 seconds.
    const int offsetSeconds = (sign == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    return QDateTime(date, time, QTimeZone(offsetSeconds));
}

std::string JsonDateTimeInfo::Format(const QDateTime& value)
{
    if (!value.isValid())
        throw JsonException("An invalid date cannot be written as JSON.");
    const QDate date = value.date();
    const QTime time = value.time();
    if (date.year() < 1 || date.year() > 9999)
        throw JsonException("A date outside the years 1 to 9999 cannot be written as JSON.");

    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", date.year(), date.month(),
                               date.day(), time.hour(), time.minute(), time.second());
    std::string text(buffer, static_cast<std::size_t>(length));
    if (const int ms = time.msec(); ms != 0) {
        std::snprintf(buffer, sizeof buffer, ".%03d", ms);
        std::string fraction(buffer);
        // Stops before the dot, since a nonzero ms has a nonzero digit: 120 gives ".120", then
        // ".12".
        while (fraction.back() == '0')
            fraction.pop_back();
        text += fraction;
    }
    if (value.timeSpec() == Qt::UTC) {
        text += 'Z';
    } else {
        const int offset = value.offsetFromUtc();
        // The absolute value is taken first so that the sign appears once: -19800 gives 330
        // minutes, written "-05:30".
        const int minutes = (offset < 0 ? -offset : offset) / 60;
        std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
        text += buffer;
    }
    return text;
}

void JsonDateTimeInfo::Read(JsonReader& reader, QDateTime& out) const
{
    const JsonToken& t = reader.Next();
    if (t.TokenKind != JsonToken::Kind::String)
        reader.FailConvert(Name(), JsonReader::Describe(t) + " is not a date string");
    auto parsed = Parse(t.Text);
    if (!parsed)
        reader.FailConvert(Name(), "the text is not an ISO 8601 date or date and time");
    out = std::move(*parsed);
}

void JsonDateTimeInfo::Write(const QDateTime& value, nlohmann::ordered_json& out) const
{
    out = Format(value);
}

} // namespace Updater::Core::Json
