#pragma once

// An exact base-10 number: a 96-bit magnitude with a sign and a power-of-ten scale of 0 to 28.
// The scale is kept as the arithmetic gives it, so 40960 / 81920 * 100 is 50.0, and comparison is
// by value (0 == 0.0).

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace Updater::Core::Common {

__extension__ using Int128 = __int128;

class Decimal {
public:
    static constexpr int MaxScale = 28;

    constexpr Decimal() = default;
    Decimal(std::int64_t value); // NOLINT(google-explicit-constructor): integers convert as in arithmetic
    Decimal(int value) : Decimal(static_cast<std::int64_t>(value)) {}

    // mantissa * 10^-scale; throws OverflowException when the mantissa needs more than 96 bits.
    static Decimal FromParts(Int128 mantissa, int scale);
    // Invariant text: optional "-", digits, optional "." and digits.
    static Decimal Parse(std::string_view text);

    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // Quotient to the precision the 96 bits allow (at most 28 decimals), ties rounded to even.
    friend Decimal operator/(const Decimal& a, const Decimal& b);

    // Rounded to the given number of decimals, ties to even (12.25 -> 12.2).
    Decimal Round(int decimals) const;
    // The greatest integer not above the value.
    Decimal Floor() const;

    friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) { return Compare(a, b) <=> 0; }

    // Invariant text with the value's own scale: "50.0", "-0.25", "100".
    std::string ToString() const;
    double ToDouble() const;

    int Scale() const noexcept { return scale_; }
    Int128 Mantissa() const noexcept { return mantissa_; }

private:
    static int Compare(const Decimal& a, const Decimal& b);

    Int128 mantissa_ = 0; // signed, |mantissa| < 2^96
    int scale_ = 0;
};

} // namespace Updater::Core::Common
