/*
 * Tests decimal arithmetic mostly through its text form, so that the number of decimals kept is
 * checked along with the value.
 */
#include "Updater.Core/Common/Decimal.h"
#include "Updater.Core/Common/Exceptions.h"

#include <gtest/gtest.h>

using Updater::Core::Common::Decimal;

namespace {

struct DivisionCase {
    std::int64_t dividend;
    std::int64_t divisor;
    const char* quotient;
};

TEST(Decimal, DivisionKeepsTheDigitsThatFitAndRoundsTiesToEven)
{
    // 1 / 3 stops at 28 decimals. 100 / 3 stops at 27, because one more digit would exceed the
    // largest coefficient, 79228162514264337593543950335.
    const DivisionCase cases[] = {
        {40960, 81920, "0.5"},
        {10, 4, "2.5"},
        {100, 4, "25"},
        {1, 3, "0.3333333333333333333333333333"},
        {2, 3, "0.6666666666666666666666666667"},
        {100, 3, "33.333333333333333333333333333"},
        {-1, 8, "-0.125"},
        {0, 7, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((Decimal(c.dividend) / Decimal(c.divisor)).ToString(), c.quotient)
            << c.dividend << " / " << c.divisor;
}

TEST(Decimal, PercentageKeepsTheScaleOfTheArithmetic)
{
    // 0.5 has one decimal and keeps it when multiplied, giving "50.0", while the quotient 1 has
    // none and gives "100".
    EXPECT_EQ((Decimal(40960) / Decimal(81920) * 100).ToString(), "50.0");
    EXPECT_EQ((Decimal(81920) / Decimal(81920) * 100).ToString(), "100");
    EXPECT_EQ((Decimal(1) / Decimal(3) * 100).Round(2).ToString(), "33.33");
}

TEST(Decimal, RoundsTiesToEvenAndFloors)
{
    // 12.25 and 12.35 are ties and go to the even digit; 12.251 lies above the tie and goes up.
    // Rounding does not pad: "7" stays "7".
    const std::pair<const char*, const char*> round1[] = {
        {"12.25", "12.2"}, {"12.35", "12.4"}, {"12.251", "12.3"}, {"-12.25", "-12.2"}, {"7", "7"}, {"0.05", "0.0"},
    };
    for (const auto& [in, out] : round1)
        EXPECT_EQ(Decimal::Parse(in).Round(1).ToString(), out) << in;

    // Floor goes towards negative infinity, so -0.5 becomes -1 and not 0.
    const std::pair<const char*, const char*> floors[] = {
        {"37.9", "37"}, {"100", "100"}, {"103.5", "103"}, {"-0.5", "-1"}, {"0.0", "0"},
    };
    for (const auto& [in, out] : floors)
        EXPECT_EQ(Decimal::Parse(in).Floor().ToString(), out) << in;
}

TEST(Decimal, ComparesByValue)
{
    EXPECT_EQ(Decimal(0), Decimal::Parse("0.0"));
    EXPECT_EQ(Decimal::Parse("1.50"), Decimal::Parse("1.5"));
    EXPECT_LT(Decimal::Parse("12.2"), Decimal::Parse("12.25"));
    EXPECT_GT(Decimal::Parse("-0.1"), Decimal(-1));
    EXPECT_LT(Decimal::Parse("0.0000000000000000000000000001"), Decimal::Parse("0.000000000000000000000000001"));
    // Both have the same digits but different scales. Bringing them to one scale would need a
    // coefficient beyond the largest, and the comparison must still be right.
    EXPECT_GT(Decimal::Parse("79228162514264337593543950335"), Decimal::Parse("7922816251426433759354395033.5"));
}

TEST(Decimal, RejectsWhatDoesNotFit)
{
    using Updater::Core::Common::ArgumentException;
    using Updater::Core::Common::OverflowException;
    EXPECT_THROW(Decimal(1) / Decimal(0), ArgumentException);
    // This is 2^96, one more than the largest value.
    EXPECT_THROW(Decimal::Parse("79228162514264337593543950336"), OverflowException);
    EXPECT_NO_THROW(Decimal::Parse("79228162514264337593543950335"));
}

} // namespace
