// Argument errors of the update runs are thrown by the call itself, before any task exists.

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Services/Implementations/ConfigurationService.h"
#include "Updater.Core/Services/Implementations/UpdaterService.h"

#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Updater::Core::Common::ArgumentException;
using Updater::Core::Common::ArgumentOutOfRangeException;
using Updater::Core::Common::DirectoryNotFoundException;
using Updater::Core::Services::Implementations::ConfigurationService;
using Updater::Core::Services::Implementations::UpdaterService;

namespace {

enum class Expected { Blank, Missing, Version };

struct ArgumentCase {
    const char* Name;
    std::optional<std::string> Directory;  // "<temp>" stands for an existing folder
    std::int32_t FromVersion;
    Expected Error;
};

} // namespace

TEST(UpdaterServiceTests, ArgumentErrorsAreThrownAtTheCall)
{
    TestSupport::TempDir temp;
    const std::string missing = (temp / "absent").string();
    const ArgumentCase cases[] = {
        {"no directory", std::nullopt, 0, Expected::Blank},
        {"empty directory", std::string(), 0, Expected::Blank},
        {"white space", std::string(" \t\n"), 0, Expected::Blank},
        {"blank and negative version", std::string("  "), -1, Expected::Blank},
        {"missing folder", missing, 0, Expected::Missing},
        {"missing folder and negative version", missing, -5, Expected::Missing},
        {"a file, not a folder", "<file>", 0, Expected::Missing},
        {"negative version", "<temp>", -1, Expected::Version},
    };
    { std::ofstream(temp / "file.txt") << "x"; }
    // Nothing is loaded: any use of the configuration would fail differently.
    UpdaterService service(std::make_shared<ConfigurationService>());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::optional<std::string> directory = c.Directory;
        if (directory == "<temp>")
            directory = temp.Path().string();
        if (directory == "<file>")
            directory = (temp / "file.txt").string();

        std::vector<std::function<void()>> calls = {
            [&] { (void)service.ExecuteUpdate(directory, c.FromVersion); }};
        if (c.Error != Expected::Version)
            calls.push_back([&] { (void)service.ExecuteStartupCheck(directory); });
        for (const auto& call : calls) {
            try {
                call();
                ADD_FAILURE() << "no error";
            } catch (const ArgumentOutOfRangeException& error) {
                EXPECT_EQ(c.Error, Expected::Version);
                EXPECT_EQ(error.ParamName(), "fromVersion");
                EXPECT_EQ(error.Message(), "From version must be a non-negative integer.");
            } catch (const ArgumentException& error) {
                EXPECT_EQ(c.Error, Expected::Blank);
                EXPECT_EQ(error.ParamName(), "directory");
                EXPECT_EQ(error.Message(), "Directory cannot be null or empty.");
            } catch (const DirectoryNotFoundException& error) {
                EXPECT_EQ(c.Error, Expected::Missing);
                EXPECT_EQ(error.Message(), "The directory '" + *directory + "' does not exist.");
            }
        }
    }
}
