/*
 * Checks that the language block shows the code and flag of the launcher language held by the
 * version service, and that a press switches to the other language and saves it. The fixture's
 * Make puts a new block over a new service on the test's own folder, Click presses its command,
 * and StoredLauncherLanguage reads the result back through another service, so the saved file is
 * compared and not the first service's memory. Flag images come from resources registered for a
 * scope, which has to begin before Make is called.
 */
#include "Launcher.Zelm/ViewModels/Navigation/LanguageBlockViewModel.h"

#include "Launcher.Zelm/Services/Impl/VersionService.h"

#include "ViewModelTestSupport.h"

#include "Support/Deadline.h"
#include "Support/TempDir.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"

#include <QColor>
#include <QProcess>
#include <QResource>

#include <gtest/gtest.h>

using namespace Launcher::Zelm;
using namespace LauncherTests;
using Enums::Languages;
using Updater::Core::Common::Tasks;
using ViewModels::Navigation::LanguageBlockViewModel;

namespace {

// A plain colour is enough to tell the two flags apart. PNG loses nothing, so the image loaded
// back from the resources compares equal to this one.
QImage Flag(QColor colour)
{
    QImage image(16, 12, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Registers flag images under the asset paths for the test's life, built with rcc from images
// written here.
class FlagResources {
public:
    FlagResources(const std::filesystem::path& folder, const std::vector<std::pair<std::string, QImage>>& flags)
        : rccFile_(QString::fromStdString((folder / "flags.rcc").string()))
    {
        // The alias sets the resource's name whatever folder the file lies in: "flag-en.png"
        // becomes ":/Assets/Icons/Flags/flag-en.png".
        std::string qrc = "<RCC><qresource prefix=\"/Assets/Icons/Flags\">";
        for (const auto& [name, image] : flags) {
            const auto file = folder / name;
            EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
            qrc += "<file alias=\"" + name + "\">" + file.string() + "</file>";
        }
        qrc += "</qresource></RCC>";
        WriteFile(folder / "flags.qrc", qrc);
        QProcess rcc;
        rcc.start(QT_RCC_PATH, {"--binary", "-o", rccFile_, QString::fromStdString((folder / "flags.qrc").string())});
        EXPECT_TRUE(rcc.waitForFinished(static_cast<int>(std::chrono::milliseconds(TestSupport::WaitLimit).count())))
            << TestSupport::WaitTimedOut::Text("rcc's exit");
        EXPECT_EQ(rcc.exitCode(), 0) << rcc.readAllStandardError().toStdString();
        // Takes effect in the whole process, so the destructor undoes it. That lets one test
        // register first one set of flags and then another in separate blocks.
        registered_ = QResource::registerResource(rccFile_);
        EXPECT_TRUE(registered_);
    }
    ~FlagResources()
    {
        if (registered_)
            QResource::unregisterResource(rccFile_);
    }

private:
    // Unregistering needs the same file name as registering, so it is kept.
    QString rccFile_;
    bool registered_ = false;
};

// A missing resource loads as a null image. One real flag is enough to skip the tests, as it would
// stand beside the registered ones and upset the comparisons.
bool AssetsBuiltIn()
{
    return !QImage(LanguageBlockViewModel::EnglishFlagPath).isNull() ||
           !QImage(LanguageBlockViewModel::RussianFlagPath).isNull();
}

class LanguageBlockTest : public ::testing::Test {
protected:
    // With no value the setting stays unset. The new service isn't asked to read its file, so a
    // language saved by an earlier block in the same folder has no influence. The cast lets
    // through numbers such as 7 that name no language.
    std::unique_ptr<LanguageBlockViewModel> Make(std::optional<std::int32_t> stored)
    {
        versions = std::make_shared<Services::Impl::VersionService>(dir / "program");
        if (stored)
            versions->SetLauncherLanguage(static_cast<Languages>(*stored));
        return std::make_unique<LanguageBlockViewModel>(versions);
    }

    std::int32_t StoredLauncherLanguage()
    {
        auto reread = std::make_shared<Services::Impl::VersionService>(dir / "program");
        TestSupport::Await(reread->InitAsync());
        // -1 stands for nothing stored and can't be mistaken for 0 (Ru) or 1 (En).
        return static_cast<std::int32_t>(reread->LauncherLanguage().value_or(static_cast<Languages>(-1)));
    }

    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    std::shared_ptr<Services::Impl::VersionService> versions;
    const QImage english = Flag(Qt::blue);
    const QImage russian = Flag(Qt::red);
};

TEST_F(LanguageBlockTest, TheCodeIsEnOnlyForEnglish)
{
    EXPECT_EQ(LanguageBlockViewModel::GetLanguageCode(Languages::En), "EN");
    EXPECT_EQ(LanguageBlockViewModel::GetLanguageCode(Languages::Ru), "RU");
    // Numbers outside the enum get "RU" as well, so the code needs no valid language.
    EXPECT_EQ(LanguageBlockViewModel::GetLanguageCode(static_cast<Languages>(7)), "RU");
    EXPECT_EQ(LanguageBlockViewModel::GetLanguageCode(static_cast<Languages>(-1)), "RU");
}

TEST_F(LanguageBlockTest, TheStoredLanguageIsShownAndEachPressTogglesFromTheStoredValue)
{
#ifdef _WIN32
    GTEST_SKIP() << "the flag images are compiled by the build machine's rcc, which the Windows program cannot run";
#endif
    if (AssetsBuiltIn())
        GTEST_SKIP() << "the program carries the real flags";
    const FlagResources flags(dir.Path(), {{"flag-en.png", english}, {"flag-ru.png", russian}});

    // A null flag means that no image is shown. The stored 7 has the code "RU" but no flag of its
    // own, and a press turns it into 1, because anything other than En switches to En.
    const struct {
        const char* name;
        std::optional<std::int32_t> stored;
        const char* shown;
        const QImage* flag;
        std::int32_t savedAfterPress;
        const char* shownAfterPress;
        const QImage* flagAfterPress;
    } cases[] = {
        {"no value", std::nullopt, "RU", &russian, 1, "EN", &english},
        {"Ru", 0, "RU", &russian, 1, "EN", &english},
        {"En", 1, "EN", &english, 0, "RU", &russian},
        {"stored as 7", 7, "RU", nullptr, 1, "EN", &english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto vm = Make(c.stored);
        EXPECT_EQ(vm->CurrentLanguage(), c.shown);
        EXPECT_TRUE(c.flag ? vm->CurrentFlag() == *c.flag : vm->CurrentFlag().isNull());
        Click(*vm->ChangeLanguageCommand());
        EXPECT_EQ(StoredLauncherLanguage(), c.savedAfterPress);
        EXPECT_EQ(vm->CurrentLanguage(), c.shownAfterPress);
        EXPECT_TRUE(vm->CurrentFlag() == *c.flagAfterPress);
    }

    // The toggle reads the stored setting, not the text shown.
    const auto vm = Make(0);
    // Changed behind the block, which still shows "RU". Toggling from the shown text would end at
    // "EN"; toggling from the stored En ends at "RU".
    versions->SetLauncherLanguage(Languages::En);
    Click(*vm->ChangeLanguageCommand());
    EXPECT_EQ(vm->CurrentLanguage(), "RU");
    EXPECT_EQ(versions->LauncherLanguage(), Languages::Ru);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(LanguageBlockTest, MissingFlagsFallBackAndTheBlockStillWorks)
{
#ifdef _WIN32
    GTEST_SKIP() << "the flag images are compiled by the build machine's rcc, which the Windows program cannot run";
#endif
    if (AssetsBuiltIn())
        GTEST_SKIP() << "the program carries the real flags";
    {
        // No Russian flag: Russian shows the English one.
        const FlagResources flags(dir.Path(), {{"flag-en.png", english}});
        const auto vm = Make(0);
        // The fallback is already in the map of images, not just in the flag being shown.
        EXPECT_TRUE(vm->FlagImages().at(Languages::Ru) == english);
        EXPECT_TRUE(vm->CurrentFlag() == english);
    }
    {
        // No English flag: English has none and the press shows the Russian one instead.
        const FlagResources flags(dir.Path(), {{"flag-ru.png", russian}});
        const auto vm = Make(0);
        // The entry is there but null; at() would throw if it were absent. The fallback to the
        // Russian flag is made when the flag is shown.
        EXPECT_TRUE(vm->FlagImages().at(Languages::En).isNull());
        Click(*vm->ChangeLanguageCommand());
        EXPECT_EQ(vm->CurrentLanguage(), "EN");
        EXPECT_TRUE(vm->CurrentFlag() == russian);
    }
    // No flags at all.
    const auto vm = Make(std::nullopt);
    // Both languages keep an entry even without images, and the press still switches and saves.
    EXPECT_EQ(vm->FlagImages().size(), 2U);
    EXPECT_TRUE(vm->CurrentFlag().isNull());
    Click(*vm->ChangeLanguageCommand());
    EXPECT_EQ(vm->CurrentLanguage(), "EN");
    EXPECT_TRUE(vm->CurrentFlag().isNull());
    EXPECT_EQ(StoredLauncherLanguage(), 1);
}

TEST_F(LanguageBlockTest, AFailedSaveIsLoggedAndTheNewLanguageStaysShown)
{
    // A plain file stands where the service needs its folder, so the save can't succeed.
    WriteFile(dir / "program", "a file, not a folder");
    const auto vm = Make(0);
    Click(*vm->ChangeLanguageCommand());
    EXPECT_EQ(log.Messages(Updater::Core::Logging::LogLevel::Error), std::vector<std::string>{"Ошибка при переключении языка"});
    EXPECT_EQ(vm->CurrentLanguage(), "EN");
    // The new language stays in the service's memory although it didn't reach the disk, so text
    // and setting still agree and the next press would go back to Ru.
    EXPECT_EQ(versions->LauncherLanguage(), Languages::En);
}

TEST_F(LanguageBlockTest, TheVersionServiceIsRequired)
{
    EXPECT_EQ(ParamNameOf([] { LanguageBlockViewModel vm(nullptr); }), "versionService");
}

} // namespace
