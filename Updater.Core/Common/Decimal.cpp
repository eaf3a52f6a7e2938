/*
 * Does decimal arithmetic on a signed integer mantissa and a power-of-ten scale, with 128-bit
 * integers for the intermediate results. Parsing, multiplying, dividing and rounding compute a raw
 * mantissa and scale and pass them to FromParts, which enforces the 96-bit limit. Rounding works
 * on magnitudes, with the sign put back afterwards, so positive and negative values round alike.
 */
#include "Updater.Core/Common/Decimal.h"

#include "Updater.Core/Common/Exceptions.h"

#include <algorithm>
#include <cctype>

namespace Updater::Core::Common {

namespace {

using int128 = Int128;
// The 32 bits left above this limit give room for a multiplication by ten, which the digit loops
// below rely on.
constexpr int128 MaxMantissa = (int128(1) << 96) - 1;

// Gives 1 for n of zero or less. Callers stay at 28 or below; 10^38 is the last power that fits
// the type.
int128 Pow10(int n)
{
    int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

int128 Abs(int128 v) { return v < 0 ? -v : v; }

// q rounded by the remainder r of a division by d, ties to even (all non-negative).
int128 RoundHalfEven(int128 q, int128 r, int128 d)
{
    const int128 twice = r * 2;
    // A tie moves only an odd q: 122 remainder 5 of 10 stays 122, while 123 remainder 5 becomes
    // 124.
    if (twice > d || (twice == d && (q & 1) != 0))
        ++q;
    return q;
}

} // namespace

Decimal::Decimal(std::int64_t value) : mantissa_(value), scale_(0) {}

Decimal Decimal::FromParts(int128 mantissa, int scale)
{
    if (scale < 0 || scale > MaxScale)
        throw OverflowException("Decimal scale out of range.");
    // Too many digits for 96 bits: drop decimals, rounding ties to even.
    while (Abs(mantissa) > MaxMantissa && scale > 0) {
        // 2^96 with scale 1 ends in ...0336, one above the limit; it becomes ...034 with scale 0,
        // the dropped 6 rounding up.
        const int128 magnitude = Abs(mantissa);
        const int128 q = RoundHalfEven(magnitude / 10, magnitude % 10, 10);
        mantissa = mantissa < 0 ? -q : q;
        --scale;
    }
    // No decimals are left to drop here, so the integer part itself is too large.
    if (Abs(mantissa) > MaxMantissa)
        throw OverflowException("Value was either too large or too small for a Decimal.");
    Decimal d;
    d.mantissa_ = mantissa;
    d.scale_ = scale;
    return d;
}

// Collects all digits in one integer and counts those after the point: "-12.50" gives mantissa
// -1250 and scale 2. ".5" and "5." are accepted, a lone "." is not. More than 28 decimals,
// trailing zeros included, make FromParts throw OverflowException.
Decimal Decimal::Parse(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int128 mantissa = 0;
    int scale = 0;
    bool point = false;
    bool digits = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        // A second point also ends up here and is refused. The cast is needed because isdigit is
        // undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw FormatException("Input string was not in a correct format.");
        digits = true;
        mantissa = mantissa * 10 + (c - '0');
        if (point)
            ++scale;
        // Testing after each digit keeps the next multiplication by ten far inside 128 bits.
        if (mantissa > MaxMantissa)
            throw OverflowException("Value was either too large or too small for a Decimal.");
    }
    if (!digits)
        throw FormatException("Input string was not in a correct format.");
    return FromParts(negative ? -mantissa : mantissa, scale);
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    int128 product = 0;
    // Two 96-bit factors can need up to 192 bits, more than the type holds.
    if (__builtin_mul_overflow(a.mantissa_, b.mantissa_, &product))
        throw OverflowException("Value was either too large or too small for a Decimal.");
    int scale = a.scale_ + b.scale_;
    // FromParts refuses a scale above 28, so the surplus decimals have to go first.
    while (scale > Decimal::MaxScale) {
        const int128 magnitude = Abs(product);
        const int128 q = RoundHalfEven(magnitude / 10, magnitude % 10, 10);
        product = product < 0 ? -q : q;
        --scale;
    }
    return Decimal::FromParts(product, scale);
}

// Long division on the magnitudes: the integer quotient first, then one decimal per step. 40960 /
// 81920 starts with quotient 0 and remainder 40960; the next digit is 5 with remainder 0, giving
// 0.5 with scale 1.
Decimal operator/(const Decimal& a, const Decimal& b)
{
    if (b.mantissa_ == 0)
        throw ArgumentException("Attempted to divide by zero.");
    const bool negative = (a.mantissa_ < 0) != (b.mantissa_ < 0);
    int128 dividend = Abs(a.mantissa_);
    const int128 divisor = Abs(b.mantissa_);
    int scale = a.scale_ - b.scale_;
    // A divisor with more decimals than the dividend would leave a negative scale, so the dividend
    // is enlarged instead: 5 / 0.25 becomes 500 / 25 = 20 with scale 0.
    if (scale < 0) {
        int128 scaled = 0;
        if (__builtin_mul_overflow(dividend, Pow10(-scale), &scaled))
            throw OverflowException("Value was either too large or too small for a Decimal.");
        dividend = scaled;
        scale = 0;
    }
    int128 q = dividend / divisor;
    int128 r = dividend % divisor;
    if (q > MaxMantissa)
        throw OverflowException("Value was either too large or too small for a Decimal.");
    // One more decimal digit while the remainder is not zero and the digits still fit.
    while (r != 0 && scale < Decimal::MaxScale) {
        // Held in next until it is known to fit, so q stays within 96 bits and r still belongs to
        // q when the loop breaks.
        const int128 next = q * 10 + (r * 10) / divisor;
        if (next > MaxMantissa)
            break;
        q = next;
        r = (r * 10) % divisor;
        ++scale;
    }
    // Digits ran out before the division did: 2 / 3 ends in ...667. Should rounding carry q past
    // 96 bits, FromParts drops a decimal.
    if (r != 0)
        q = RoundHalfEven(q, r, divisor);
    return Decimal::FromParts(negative ? -q : q, scale);
}

Decimal Decimal::Round(int decimals) const
{
    decimals = std::clamp(decimals, 0, MaxScale);
    // Values with fewer decimals than asked come back unchanged; no zeros are appended.
    if (scale_ <= decimals)
        return *this;
    const int128 d = Pow10(scale_ - decimals);
    const int128 magnitude = Abs(mantissa_);
    // 2.675 to two decimals: 2675 / 10 is 267 remainder 5, a tie on an odd digit, so 2.68.
    const int128 q = RoundHalfEven(magnitude / d, magnitude % d, d);
    return FromParts(mantissa_ < 0 ? -q : q, decimals);
}

Decimal Decimal::Floor() const
{
    if (scale_ == 0)
        return *this;
    const int128 d = Pow10(scale_);
    int128 q = mantissa_ / d; // truncates toward zero
    // For -2.5 the division gives -2 with remainder -5, so one more is taken off to reach -3; -2.0
    // has no remainder and stays -2.
    if (mantissa_ < 0 && mantissa_ % d != 0)
        --q;
    return FromParts(q, 0);
}

// Scaling both mantissas fully to a common scale could overflow 128 bits, so integer parts are
// compared first and only equal ones go on to the fractions.
int Decimal::Compare(const Decimal& a, const Decimal& b)
{
    const auto sign = [](int128 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    const int sa = sign(a.mantissa_);
    const int sb = sign(b.mantissa_);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    // Same sign: compare magnitudes by integer part, then by the fraction on a common scale.
    const int128 da = Pow10(a.scale_);
    const int128 db = Pow10(b.scale_);
    const int128 ma = Abs(a.mantissa_);
    const int128 mb = Abs(b.mantissa_);
    int result = 0;
    if (ma / da != mb / db) {
        result = ma / da < mb / db ? -1 : 1;
    } else {
        const int common = std::max(a.scale_, b.scale_);
        // Each fraction is below 1, so on the common scale it stays below 10^28. For 1.5 and 1.50
        // both come to 50, hence equal.
        const int128 fa = (ma % da) * Pow10(common - a.scale_);
        const int128 fb = (mb % db) * Pow10(common - b.scale_);
        result = fa == fb ? 0 : (fa < fb ? -1 : 1);
    }
    // For two negative values the larger magnitude is the smaller number.
    return sa < 0 ? -result : result;
}

std::string Decimal::ToString() const
{
    int128 magnitude = Abs(mantissa_);
    std::string digits;
    // Digits are produced last first; the loop runs at least once so that zero gives "0".
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // Ensures a digit before the point: -0.25 yields "52", padded to "520", reversed to "025",
    // then "0.25" and the sign.
    while (static_cast<int>(digits.size()) <= scale_)
        digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    if (scale_ > 0)
        digits.insert(digits.size() - static_cast<std::size_t>(scale_), 1, '.');
    if (mantissa_ < 0)
        digits.insert(digits.begin(), '-');
    return digits;
}

// Approximate: the mantissa, the power of ten and the quotient may each be rounded to double
// precision.
double Decimal::ToDouble() const
{
    return static_cast<double>(mantissa_) / static_cast<double>(Pow10(scale_));
}

} // namespace Updater::Core::Common
