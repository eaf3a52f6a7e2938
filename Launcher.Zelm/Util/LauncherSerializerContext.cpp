/*
 * Fills the serializer context while it is constructed: plain value types first, then the user and
 * the request and reply records of the web API, each with a table that ties a C++ field to its
 * JSON key. Default hands out one shared read-only instance, so its callers do not repeat the
 * registration.
 */
#include "Launcher.Zelm/Util/LauncherSerializerContext.h"

#include "Launcher.Zelm/Models/Auth/AuthRequestModel.h"
#include "Launcher.Zelm/Models/Auth/AuthResultModel.h"
#include "Launcher.Zelm/Models/Auth/CheckSessionRequestModel.h"
#include "Launcher.Zelm/Models/Auth/CheckSessionResultModel.h"
#include "Launcher.Zelm/Models/Auth/GetTokenRequestModel.h"
#include "Launcher.Zelm/Models/Auth/GetTokenResultModel.h"
#include "Launcher.Zelm/Models/Auth/SignOutRequestModel.h"
#include "Launcher.Zelm/Models/Auth/SignOutResultModel.h"
#include "Launcher.Zelm/Models/User.h"

namespace Launcher::Zelm::Util {

using namespace Models::Auth;
using Models::User;

LauncherSerializerContext::LauncherSerializerContext()
{
    // No member is required: missing members keep their defaults (false, none, 0).
    Add<bool>();
    Add<std::int64_t>();
    Add<std::optional<std::int64_t>>();
    Add<std::string>();
    Add<nlohmann::ordered_json>();
    Add<std::map<std::string, nlohmann::ordered_json>>();

    // The string is the JSON key and stands apart from the C++ member: renaming the field leaves
    // the JSON as it is, while changing the string changes what is read and written.
    Add<User>("User", {
        Member<User>(&User::Id, "Id"),
        Member<User>(&User::Name, "Name"),
        Member<User>(&User::Email, "Email"),
        Member<User>(&User::Token, "Token"),
    });

    // Request keys start with a capital letter, reply keys with a small one: an identifier is sent
    // as "UserId" and comes back as "userId".
    Add<AuthRequestModel>("AuthRequestModel", {
        Member<AuthRequestModel>(&AuthRequestModel::Email, "Email"),
        Member<AuthRequestModel>(&AuthRequestModel::Password, "Password"),
        Member<AuthRequestModel>(&AuthRequestModel::MachineId, "MachineId"),
    });
    Add<AuthResultModel>("AuthResultModel", {
        Member<AuthResultModel>(&AuthResultModel::Success, "success"),
        Member<AuthResultModel>(&AuthResultModel::Error, "error"),
        Member<AuthResultModel>(&AuthResultModel::UserId, "userId"),
        Member<AuthResultModel>(&AuthResultModel::UserName, "userName"),
        Member<AuthResultModel>(&AuthResultModel::Token, "token"),
    });

    // The key here is "Hwid", where the sign-in request has "MachineId"; the two are not
    // interchangeable.
    Add<CheckSessionRequestModel>("CheckSessionRequestModel", {
        Member<CheckSessionRequestModel>(&CheckSessionRequestModel::UserId, "UserId"),
        Member<CheckSessionRequestModel>(&CheckSessionRequestModel::Token, "Token"),
        Member<CheckSessionRequestModel>(&CheckSessionRequestModel::Hwid, "Hwid"),
    });
    // Maps a user name but no token; the reply to the token request below is the other way round.
    Add<CheckSessionResultModel>("CheckSessionResultModel", {
        Member<CheckSessionResultModel>(&CheckSessionResultModel::Success, "success"),
        Member<CheckSessionResultModel>(&CheckSessionResultModel::Error, "error"),
        Member<CheckSessionResultModel>(&CheckSessionResultModel::UserName, "userName"),
    });

    // Has the same three keys as the session check, but is a type of its own and so needs its own
    // table.
    Add<GetTokenRequestModel>("GetTokenRequestModel", {
        Member<GetTokenRequestModel>(&GetTokenRequestModel::UserId, "UserId"),
        Member<GetTokenRequestModel>(&GetTokenRequestModel::Token, "Token"),
        Member<GetTokenRequestModel>(&GetTokenRequestModel::Hwid, "Hwid"),
    });
    Add<GetTokenResultModel>("GetTokenResultModel", {
        Member<GetTokenResultModel>(&GetTokenResultModel::Success, "success"),
        Member<GetTokenResultModel>(&GetTokenResultModel::Error, "error"),
        Member<GetTokenResultModel>(&GetTokenResultModel::Token, "token"),
    });

    Add<SignOutRequestModel>("SignOutRequestModel", {
        Member<SignOutRequestModel>(&SignOutRequestModel::UserId, "UserId"),
        Member<SignOutRequestModel>(&SignOutRequestModel::Token, "Token"),
    });
    // Only the flag is mapped: unlike the other replies, this one has no error text.
    Add<SignOutResultModel>("SignOutResultModel", {
        Member<SignOutResultModel>(&SignOutResultModel::Success, "success"),
    });
}

std::shared_ptr<const LauncherSerializerContext> LauncherSerializerContext::Default()
{
    // The language makes the first initialization of a local static thread-safe, so concurrent
    // first calls still build one context. Later calls only copy the pointer, and the const type
    // keeps callers from changing the registrations they share.
    static const auto instance = std::make_shared<const LauncherSerializerContext>();
    return instance;
}

} // namespace Launcher::Zelm::Util
