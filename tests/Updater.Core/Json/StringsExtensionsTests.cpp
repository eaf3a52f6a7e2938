// Wildcard patterns of the configuration as regular expressions.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Extensions/StringsExtensions.h"

#include <gtest/gtest.h>

namespace {

using Updater::Core::Extensions::StringsExtensions;

// One white-space rule for every configuration text: Unicode white space, not only ASCII.
TEST(StringsExtensions, TrimRemovesUnicodeWhiteSpace)
{
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {" \t http://h/ \r\n", "http://h/"},
        {"\u00A0http://h/\u3000", "http://h/"},
        {"\u2003\u2028http://h/ a\u0085", "http://h/ a"},
        {"\u00A0 \u2029", ""},
        {"x\u00A0y", "x\u00A0y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringsExtensions::Trim(c.text), c.trimmed) << c.text;
        // A text counts as white space exactly when nothing is left after trimming, which ties the
        // two functions together; here that is only the fourth case.
        EXPECT_EQ(StringsExtensions::IsWhiteSpace(c.text), std::string(c.trimmed).empty()) << c.text;
    }
}

struct WildcardCase {
    const char* pattern;
    const char* path;
    bool matches;
};

TEST(StringsExtensions, ToRegexMatchesWholePathsIgnoringCase)
{
    // The last case is Cyrillic and differs only in the case of its first letter, so ignoring case
    // must work beyond ASCII.
    const WildcardCase cases[] = {
        {"*.DLL", "bin/x64/engine.dll", true}, // star crosses separators, case ignored
        {"*.DLL", "bin/engine.dll.bak", false},
        {"*.dll", "engine_dll", false},         // the dot is literal
        {"a+b.txt", "aab.txt", true},           // "+" keeps its regex meaning
        {"a+b.txt", "a+b.txt", false},
        {"file?.txt", "file1.txt", true},       // "?" is one character
        {"file?.txt", "file.txt", false},
        {"file?.txt", "file12.txt", false},
        {"bin\\*.cfg", "bin\\user.cfg", true},  // a backslash stands for itself
        {"bin\\*.cfg", "bin/user.cfg", false},
        {"data/(a|b).pak", "data/B.PAK", true}, // groups and alternation keep their meaning
        {"logs/*", "logs/", true},
        {"readme.txt", "docs/readme.txt", false},
        {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0/*", "\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0/save.dat", true},
    };
    for (const auto& c : cases) {
        const QRegularExpression regex = StringsExtensions::ToRegex(c.pattern);
        // A match anywhere in the path would count here, so it is the anchors added by ToRegex
        // that keep "readme.txt" from matching "docs/readme.txt".
        EXPECT_EQ(regex.match(QString::fromUtf8(c.path)).hasMatch(), c.matches) << c.pattern << " vs " << c.path;
    }
    // Traced: "." becomes "[.]", "*" becomes ".*", "?" becomes "." and the single backslash is
    // doubled, all between "^" and "$".
    EXPECT_EQ(StringsExtensions::ToRegex("a.b*c?\\").pattern(), QStringLiteral("^a[.]b.*c.\\\\$"));
    EXPECT_EQ(StringsExtensions::ToRegex("x").patternOptions(), QRegularExpression::CaseInsensitiveOption);
}

TEST(StringsExtensions, InvalidLeftoverMetacharactersFailWhenBuilt)
{
    // What is not translated reaches the regex engine as it is: an open group or class, a range of
    // 2 down to 1, a "+" with nothing to repeat. In the last one "?" turns into ".", leaving "(.<"
    // unclosed.
    for (const char* pattern : {"data/(a.pak", "[abc", "a{2,1}", "+a", "(?<"}) {
        try {
            StringsExtensions::ToRegex(pattern);
            ADD_FAILURE() << "built: " << pattern;
        } catch (const Updater::Core::Common::ArgumentException& e) {
            EXPECT_EQ(e.ParamName(), "pattern");
            // The quote followed by "^" shows that the message cites the translated expression,
            // not the wildcard text.
            EXPECT_NE(e.Message().find("Invalid pattern '^"), std::string::npos) << e.Message();
        }
    }
}

} // namespace
