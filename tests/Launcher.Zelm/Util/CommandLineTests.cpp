/*
 * Checks how single arguments are quoted and then joined with spaces into one Windows command
 * line.
 */
#include "Launcher.Zelm/Util/CommandLine.h"

#include <gtest/gtest.h>

using Launcher::Zelm::Util::CommandLine;

TEST(CommandLineTests, ArgumentsAreQuotedByTheWindowsRules)
{
    // Backslashes are doubled only before a quote: two before an inner quote become five, four for
    // the pair and one to escape the quote. Unquoted paths keep their trailing backslash single.
    const std::pair<const char*, const char*> cases[] = {
        {"-update", "-update"},
        {R"(C:\Games\Launcher\)", R"(C:\Games\Launcher\)"},
        // A trailing backslash before the closing quote is doubled, or it would escape the quote.
        {R"(C:\Program Files\Launcher\)", R"("C:\Program Files\Launcher\\")"},
        {"", R"("")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {R"(a\b c)", R"("a\b c")"},
        {"tab\there", "\"tab\there\""},
    };
    for (const auto& [argument, quoted] : cases)
        EXPECT_EQ(CommandLine::QuoteArgument(QString::fromUtf8(argument)).toStdString(), quoted) << argument;

    EXPECT_EQ(CommandLine::Join({"-update", R"(C:\Program Files\Launcher\)"}).toStdString(),
              R"(-update "C:\Program Files\Launcher\\")");
}
