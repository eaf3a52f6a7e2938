/*
 * Checks which C++ types the launcher's shared JSON context knows and how it maps them to and from
 * JSON text. Reply models use names such as userId, while the stored User uses names such as Id.
 * The cases fix how null, missing, unknown and wrongly typed members behave, so a change in the
 * mapping shows up here.
 */
#include "Launcher.Zelm/Models/Auth/AuthResultModel.h"
#include "Launcher.Zelm/Models/Auth/CheckSessionRequestModel.h"
#include "Launcher.Zelm/Models/Auth/CheckSessionResultModel.h"
#include "Launcher.Zelm/Models/Auth/GetTokenRequestModel.h"
#include "Launcher.Zelm/Models/Auth/GetTokenResultModel.h"
#include "Launcher.Zelm/Models/Auth/AuthRequestModel.h"
#include "Launcher.Zelm/Models/Auth/SignOutRequestModel.h"
#include "Launcher.Zelm/Models/Auth/SignOutResultModel.h"
#include "Launcher.Zelm/Models/TokenResult.h"
#include "Launcher.Zelm/Models/User.h"
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Json/JsonException.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Launcher::Zelm::Models;
using namespace Launcher::Zelm::Models::Auth;
using Launcher::Zelm::Util::LauncherSerializerContext;

TEST(LauncherSerializerContext, DescribesExactlyTheFifteenTypes)
{
    const auto& c = *LauncherSerializerContext::Default();
    EXPECT_TRUE(c.HasTypeInfo<bool>());
    EXPECT_TRUE(c.HasTypeInfo<std::int64_t>());
    EXPECT_TRUE(c.HasTypeInfo<std::optional<std::int64_t>>());
    EXPECT_TRUE(c.HasTypeInfo<std::string>());
    EXPECT_TRUE(c.HasTypeInfo<nlohmann::ordered_json>());
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((c.HasTypeInfo<std::map<std::string, nlohmann::ordered_json>>()));
    EXPECT_TRUE(c.HasTypeInfo<User>());
    EXPECT_TRUE(c.HasTypeInfo<AuthRequestModel>());
    EXPECT_TRUE(c.HasTypeInfo<AuthResultModel>());
    EXPECT_TRUE(c.HasTypeInfo<CheckSessionRequestModel>());
    EXPECT_TRUE(c.HasTypeInfo<CheckSessionResultModel>());
    EXPECT_TRUE(c.HasTypeInfo<GetTokenRequestModel>());
    EXPECT_TRUE(c.HasTypeInfo<GetTokenResultModel>());
    EXPECT_TRUE(c.HasTypeInfo<SignOutRequestModel>());
    EXPECT_TRUE(c.HasTypeInfo<SignOutResultModel>());

    // Lookup is by exact type: 64-bit integers are described but 32-bit ones are not, and an
    // optional string is not covered by string.
    EXPECT_FALSE(c.HasTypeInfo<std::int32_t>());
    EXPECT_FALSE(c.HasTypeInfo<std::optional<std::string>>());
    EXPECT_FALSE(c.HasTypeInfo<std::vector<std::string>>());
    EXPECT_FALSE(c.HasTypeInfo<QDateTime>());
    EXPECT_FALSE(c.HasTypeInfo<TokenResult>());
    // Serializing a type that is not described throws instead of writing a partial result.
    EXPECT_THROW(c.Serialize(TokenResult::Success("x")), Updater::Core::Common::NotSupportedException);
}

TEST(LauncherSerializerContext, RepliesUseLowerCamelCaseNamesAndDefaults)
{
    const auto& c = *LauncherSerializerContext::Default();
    // The user id is 2^53 + 1, which a double cannot hold, so it would change if numbers passed
    // through floating point. The unknown member extra is ignored.
    EXPECT_EQ(c.Deserialize<AuthResultModel>(
                  R"({"success":true,"error":null,"userId":9007199254740993,"userName":"P","token":"t","extra":[1]})"),
              (AuthResultModel{true, std::nullopt, 9007199254740993LL, "P", "t"}));
    // Names are case-sensitive; missing members keep their defaults.
    EXPECT_EQ(c.Deserialize<GetTokenResultModel>(R"({"Success":true,"Token":"t"})"), GetTokenResultModel{});
    // A JSON null gives an empty optional, not a model filled with defaults.
    EXPECT_EQ(c.Deserialize<CheckSessionResultModel>("null"), std::nullopt);
    // The text "true" is not converted to a boolean; the mismatch is an error.
    EXPECT_THROW(c.Deserialize<CheckSessionResultModel>(R"({"success":"true"})"), Updater::Core::Json::JsonException);

    // A user as the store writes and reads it; a missing text member is the empty text.
    EXPECT_EQ(c.Serialize(User{.Id = 3, .Name = std::nullopt, .Email = "a@b.c", .Token = "t"}),
              R"({"Id":3,"Name":null,"Email":"a@b.c","Token":"t"})");
    // Name is missing and Token is an explicit null, two cases that must end differently: the
    // first becomes empty text, the second no value.
    const auto user = c.Deserialize<User>(R"({"Id":3,"Token":null})");
    // ASSERT ends the test here on an empty result, before user is dereferenced below.
    ASSERT_TRUE(user);
    EXPECT_EQ(user->Name, "");
    EXPECT_EQ(user->Token, std::nullopt);
}
