/*
 * Checks that lower-casing follows the locale passed in, with UTF-8 text converted to QString and
 * back for the comparison.
 */
#include "Launcher.Zelm/Util/CultureText.h"

#include <gtest/gtest.h>

using Launcher::Zelm::Util::CultureText;

TEST(CultureText, LowerCaseFollowsTheCulturesRulesForTheDottedAndDotlessI)
{
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QLocale azerbaijani(QLocale::Azerbaijani, QLocale::Azerbaijan);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const struct {
        const QLocale& locale;
        const char* text;
        const char* lower;
    } cases[] = {
        {turkish, "IŞIK@ÖRNEK.COM.TR", "ışık@örnek.com.tr"},
        {turkish, "İSTANBUL@MAIL.TR", "istanbul@maıl.tr"},
        {turkish, "ıi", "ıi"},
        {azerbaijani, "BAKI", "bakı"},
        {english, "IVAN@MAIL.COM", "ivan@mail.com"},
        {english, "İ", "i"},
        {russian, "ПЁТР.ИВАНОВ@ПОЧТА.РФ", "пётр.иванов@почта.рф"},
        {english, "ΣΟΦΙΑ 𐐀", "σοφια 𐐨"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CultureText::ToLower(QString::fromUtf8(c.text), c.locale).toStdString(), c.lower)
            << c.text << " in " << c.locale.name().toStdString();
}
